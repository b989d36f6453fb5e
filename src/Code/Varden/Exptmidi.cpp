// The engine's MIDI writer; see Exptmidi.h.
//
//   initialsilence           the rest of an opening upbeat bar
//   makelistoftempoevents    key and time signatures of the top staves,
//                            repeat barlines, the score's end time
//   upchannelfromstave ...   channels counted over the first system
//   makelistofstaveevents    notes, key signatures and lyrics of a slot
//   sortoutlistofevents      sort, tied notes joined, unisons merged
//   repeatsections           each repeated section copied behind itself
//   maketempotrackdata, makestavetrackdata   the track bytes
//
// Lists grow as they are filled, so the copies that repeats make always
// fit. A section's length is that of its bars, so later events shift by it.
#include "Code/Varden/Exptmidi.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Timevoic.h"

namespace {

// Zero marks an entry as removed; the next sortevents moves such entries to the end and cuts them
// off.
enum { EV_DELETED = 0, EV_NOTEON = 1, EV_NOTEOFF = 2, EV_KEYSIG = 3, EV_LYRIC = 4 };
enum { TK_KEYSIG = 3, TK_TIMESIG = 5, TK_REPEAT = 6 };
enum { MAXLYRIC = 31 };

const char kProducer[] = "Produced by Tallowmere";

// An entry of the tempo track. A time signature uses numerator to thirtyseconds, a key signature
// uses key; the fields of the other kind stay 0. power is the exponent of the denominator, 3 for
// x/8.
struct timekeysig {
  int time;
  int kind;
  int numerator, power, clocks, thirtyseconds, key;
};

// A back-to-back barline sets both flags.
struct repeatevent {
  int time;
  unsigned char startsrepeat, endsrepeat;
};

// An entry of a stave track. value is the note's key number, or the signature for EV_KEYSIG; text
// is filled for lyrics. direction is 1 for stem up and -1 for stem down, and stays 0 for
// signatures and lyrics, which therefore count as the upper voice.
struct midievent {
  unsigned char type;
  int time;
  int value;
  unsigned char tiestarts, tieends;
  signed char direction;
  char text[MAXLYRIC + 1];
};

// Working lists shared by the functions below. The two tempo lists are built once per file, while
// the track events and bytes are refilled for each stave, so a track must be written before the
// next is made.
std::vector<timekeysig> miditimekeysigs;
std::vector<repeatevent> midirepeatevents;
std::vector<midievent> miditrackevents;
std::vector<unsigned char> miditrackdata;
// In ticks, the initial silence included; repeattempolist lengthens it by each repeated section.
int totaltimeofscore = 0;
int midifileisformci = 0;
// Survives exptMIDI_tidyup so that it can be read after an export; the next export resets it.
int keysleftout = 0;
// -1 follows the configuration, 0 or 1 overrules it.
int repeatsoverride = -1;

// ------------------------------------------------------------- times

int rationaltimetomidi(int r) {
  if (niffratisimpossible(r)) return 0;
  return int((int64_t(getniffrattop(r)) * 384) / getniffratbottom(r));
}

// Multiplies everything before the single division, so a tuplet loses no ticks to an intermediate
// rounding: an eighth under a 2/3 transform is 2 * 384 / 24 = 32.
int durationtomidi(const MScriptChord* c) {
  if (niffratisimpossible(c->basicduration)) return 0;
  int64_t n = getniffrattop(c->basicduration), d = getniffratbottom(c->basicduration);
  if (!niffratisimpossible(c->tuplettransform)) {
    n *= getniffrattop(c->tuplettransform);
    d *= getniffratbottom(c->tuplettransform);
  }
  return int(n * 384 / d);
}

int miditempo() {
  const int t = config_miditempo();
  // The fallback also keeps the divisions by the tempo from meeting zero.
  return t > 0 ? t : 120;
}

// One quarter at tempo 120 is 1 / 120 * 60000 = 500 ms; fractions are rounded down.
int miditimetomillisecs(int ticks) {
  return int(std::floor(double(ticks) / EXPTMIDI_TICKSPERQUARTER / miditempo() * 60000.0));
}

// The file stores the denominator as a power of two: 8 gives 3. A value between two powers rounds
// down, so 6 gives 2.
int timesigbottomtomidi(int bottom) {
  tm_insist(bottom > 0);
  int power = 0;
  while ((bottom >> (power + 1)) > 0) ++power;
  return power;
}

// MIDI clocks run at 24 to the quarter. 4/4 gives 384 / 16 = 24, a click per quarter; a numerator
// divisible by 3 takes three units, so 6/8 gives 3 * 384 / 32 = 36, a dotted quarter.
int midiclocksperclick(int top, int bottom) {
  tm_insist(bottom > 0);
  return (top % 3 != 0 ? 1 : 3) * 384 / (4 * bottom);
}

const MScriptStave* firststave(const MScriptScore* score) {
  if (score->nofpages <= 0 || score->pages[0].nofsystems <= 0 || score->pages[0].systems[0].nofstaves <= 0)
    return nullptr;
  return &score->pages[0].systems[0].staves[0];
}

// Compares what the first bar holds with its nominal length: a quarter upbeat in 4/4 gives 384 -
// 96 = 288 ticks of silence, and a full bar gives 0. Note times are laid out from this value, so
// the first full bar begins on a bar line of the sequence.
int initialsilence(const MScriptScore* score) {
  const MScriptStave* st = firststave(score);
  if (st == nullptr || st->nofbars <= 0) return 0;
  const MScriptBar* bar = &st->bars[0];
  // An opening bar that takes no time says nothing about an upbeat, so the next one is measured
  // instead.
  if (rationaltimetomidi(mscrptio_actualbartime(bar)) == 0 && st->nofbars > 1) bar = &st->bars[1];
  const int a = rationaltimetomidi(mscrptio_actualbartime(bar));
  const int n = rationaltimetomidi(bar->bartime);
  return a <= n ? n - a : a;
}

// ------------------------------------------------------- the tempo list

void addtimesig(int time, int top, int bottom) {
  timekeysig e{};
  e.time = time;
  e.kind = TK_TIMESIG;
  e.numerator = top;
  e.power = timesigbottomtomidi(bottom);
  e.clocks = midiclocksperclick(top, bottom);
  e.thirtyseconds = 8;
  miditimekeysigs.push_back(e);
}

void addkeysig(int time, int key) {
  timekeysig e{};
  e.time = time;
  e.kind = TK_KEYSIG;
  e.key = key;
  miditimekeysigs.push_back(e);
}

// Walks the score as makelistoftempoevents does and must be changed with it: one key signature for
// each system, even one without staves or bars, plus the time and key signatures of the top stave.
// The check at the end of that function compares the two.
int counttempoevents(const MScriptScore* score, int initialentry) {
  int n = initialentry;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      ++n;
      if (sys.nofstaves <= 0) continue;
      const MScriptStave& st = sys.staves[0];
      for (int b = 0; b < st.nofbars; ++b)
        for (int i = 0; i < st.bars[b].nofitems; ++i)
          if (st.bars[b].items[i].kind == MSCRIPT_TIMESIG || st.bars[b].items[i].kind == MSCRIPT_KEYSIG) ++n;
    }
  return n;
}

void makelistoftempoevents(const MScriptScore* score, int silence) {
  miditimekeysigs.clear();
  midirepeatevents.clear();
  const timevoic_tsig initial = timevoic_getinitialtsig();
  const int initialentry = initial.found ? 0 : 1;
  // When no initial signature was found, the one reported is put at time 0, and initialentry tells
  // the count about it.
  if (!initial.found) addtimesig(0, initial.top, initial.bottom);
  int start = silence;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      bool systemstart = true;
      if (sys.nofstaves <= 0) {
        addkeysig(start == silence ? 0 : start, 0);
        continue;
      }
      const MScriptStave& st = sys.staves[0];
      if (st.nofbars == 0) addkeysig(start == silence ? 0 : start, 0);
      for (int b = 0; b < st.nofbars; ++b) {
        const MScriptBar& bar = st.bars[b];
        // Signatures at the very start go to 0 and not behind the silence, so they are in force
        // while the upbeat is being waited for.
        const int at = start == silence ? 0 : start;
        if (systemstart) {
          // Each system starts from key 0, so a key lasts into the next system when that restates
          // it. A signature inside the bar is added later at the same time and so prevails.
          addkeysig(at, 0);
          systemstart = false;
        }
        for (int i = 0; i < bar.nofitems; ++i) {
          const MScriptBarItem& it = bar.items[i];
          if (it.kind == MSCRIPT_TIMESIG) {
            addtimesig(at, it.timesig.top, it.timesig.bottom);
          } else if (it.kind == MSCRIPT_KEYSIG) {
            addkeysig(at, it.keysig.key);
          } else if (it.kind == MSCRIPT_BARLINE) {
            const int type = it.barline.type;
            if (type == Leftrepeat || type == Rightrepeat || type == Backtobackrepeat) {
              repeatevent r{};
              // Repeats use the real position, silence included and without the move to 0, because
              // the sections they bound are measured against note times.
              r.time = start + rationaltimetomidi(it.barline.timeslice);
              // A left repeat closes a section and a right repeat opens one; the type names the
              // side on which the repeated music lies.
              r.startsrepeat = type == Rightrepeat || type == Backtobackrepeat;
              r.endsrepeat = type == Leftrepeat || type == Backtobackrepeat;
              midirepeatevents.push_back(r);
            }
          }
        }
        // The top stave's bars set the clock of the tempo track.
        start += rationaltimetomidi(mscrptio_actualbartime(&bar));
      }
    }
  totaltimeofscore = start;
  tm_insist(int(miditimekeysigs.size()) == counttempoevents(score, initialentry));
  // forrepeatsections leaves out the last entry, so without this one the final real repeat would
  // be lost.
  midirepeatevents.push_back(repeatevent{});  // the spare entry
}

// ------------------------------------------------------------ channels

int fixchannelnumformidi(int n) {
  if (n > 8) ++n;
  return std::min(n + 1, 16);
}

int usedchannelsbefore(const MScriptScore* score, int slot) {
  const MScriptSystem& sys = score->pages[0].systems[0];
  int used = 0;
  for (int k = 0; k < slot && k < sys.nofstaves; ++k) {
    const MScriptStave& st = sys.staves[k];
    // A stave joined to the one below uses up no channel, so both arrive at the same number.
    if (st.joinedtobelow) continue;
    used += st.voicessplit ? 2 : 1;
  }
  return used;
}

// A split stave takes two neighbouring channels, with stem-up on the higher unless configured
// otherwise: on the first stave down is 1 and up is 2. Near the limit both can end as 16; callers
// then see equal channels and treat the stave as unsplit.
void channelsfromstave(const MScriptScore* score, int slot, int* up, int* down) {
  const int used = usedchannelsbefore(score, slot);
  const MScriptStave& st = score->pages[0].systems[0].staves[slot];
  int u = used, d = used;
  if (st.voicessplit) {
    u = used + 1;
    if (config_midiupstemislowchannel()) std::swap(u, d);
  }
  *up = fixchannelnumformidi(u);
  *down = fixchannelnumformidi(d);
  tm_insist(*up >= 1 && *up <= 16 && *down >= 1 && *down <= 16);
}

// --------------------------------------------------------- stave events

void convertsyllabletomidi(const char* syllable, char* out) {
  size_t n = std::strlen(syllable);
  if (n > MAXLYRIC) n = MAXLYRIC;
  std::memcpy(out, syllable, n);
  out[n] = '\0';
  if (n > 0 && out[n - 1] == '-') {
    out[n - 1] = '\0';
  } else if (n < MAXLYRIC) {
    out[n] = ' ';
    out[n + 1] = '\0';
  }
}

void addnote(int type, int time, int key, int tiestarts, int tieends, int stemup) {
  midievent e{};
  e.type = (unsigned char)type;
  e.time = time;
  e.value = key;
  e.tiestarts = (unsigned char)tiestarts;
  e.tieends = (unsigned char)tieends;
  e.direction = stemup ? 1 : -1;
  miditrackevents.push_back(e);
}

void makelistofstaveevents(const MScriptScore* score, int slot, int silence) {
  static const int semitones[7] = {0, 2, 4, 5, 7, 9, 11};
  miditrackevents.clear();
  int start = silence;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      if (slot >= sys.nofstaves) continue;
      // The slot is a position in the output; outindex gives the stave that supplies it in this
      // system.
      const int k = sys.staves[slot].outindex;
      tm_insist(k >= 0 && k < sys.nofstaves);
      const MScriptStave& st = sys.staves[k];
      for (int b = 0; b < st.nofbars; ++b) {
        const MScriptBar& bar = st.bars[b];
        for (int i = 0; i < bar.nofitems; ++i) {
          const MScriptBarItem& it = bar.items[i];
          if (it.kind == MSCRIPT_KEYSIG) {
            midievent e{};
            e.type = EV_KEYSIG;
            e.time = start + rationaltimetomidi(it.keysig.timeslice);
            e.value = it.keysig.key;
            miditrackevents.push_back(e);
            continue;
          }
          if (it.kind != MSCRIPT_CHORD) continue;
          const MScriptChord& c = it.chord;
          // Rests, grace chords and chords without a usable time make no sound events.
          if (mscrptio_chordisarest(&c) || niffratisimpossible(c.time) || mscrptio_chordisgrace(&c)) continue;
          const int on = start + rationaltimetomidi(c.time);
          const int off = on + durationtomidi(&c);
          for (int n = 0; n < c.nofnotes && n < MSCRIPT_MAXNOTES; ++n) {
            const exptutil_pitch pt = exptutil_getnotepitch(&c, n);
            // Octave 5 with step 0 is key 60, middle C; step 3 raised by one is 60 + 5 + 1 = 66.
            const int key = 12 * pt.octave + semitones[pt.step] + pt.alteration;
            // The note is skipped before either event is added, so no start or end is left without
            // its partner.
            if (key < 0 || key > 127) {
              ++keysleftout;
              continue;
            }
            int tieend = -1, tiestart = -1;
            exptutil_gettiesatnote(score, p, y, k, b, i, n, &tieend, &tiestart);
            // Both events carry both tie flags: joining looks at tiestarts on the end of one note
            // and at tieends on the start of the next.
            addnote(EV_NOTEON, on, key, tiestart >= 0, tieend >= 0, c.stemup);
            addnote(EV_NOTEOFF, off, key, tiestart >= 0, tieend >= 0, c.stemup);
          }
        }
        if (config_midilyrics() && st.noflyriclines > 0) {
          // One lyric line is exported, the first.
          const MScriptLyricLine& line = st.lyriclines[0];
          for (int e = 0; e < line.nofelements; ++e) {
            const MScriptLyricElement& el = line.elements[e];
            // Elements are picked out bar by bar because their time is relative to the bar's
            // start; a negative item is attached to no chord.
            if (el.bar != b || el.item < 0) continue;
            tm_insist(el.item < bar.nofitems && bar.items[el.item].kind == MSCRIPT_CHORD);
            const MScriptChord& c = bar.items[el.item].chord;
            if (niffratisimpossible(c.time)) continue;
            midievent ev{};
            ev.type = EV_LYRIC;
            ev.time = start + rationaltimetomidi(c.time);
            convertsyllabletomidi(el.text$, ev.text);
            miditrackevents.push_back(ev);
          }
        }
        start += rationaltimetomidi(mscrptio_actualbartime(&bar));
      }
    }
}

// The order at equal times. An end comes before a start so that a key struck again at once is not
// silenced by the end of its predecessor; the tie search also relies on it, as it looks forward
// from the end.
int typerank(int type) {
  switch (type) {
    case EV_KEYSIG: return 0;
    case EV_NOTEOFF: return 1;
    case EV_NOTEON: return 2;
    default: return 3;
  }
}

bool cmp_midievents(const midievent& a, const midievent& b) {
  if ((a.type == EV_DELETED) != (b.type == EV_DELETED)) return b.type == EV_DELETED;
  if (a.time != b.time) return a.time < b.time;
  return typerank(a.type) < typerank(b.type);
}

// The stable sort keeps insertion order among events of equal time and rank. Deleted entries
// compare last, so cutting at the first of them removes them all.
void sortevents() {
  std::stable_sort(miditrackevents.begin(), miditrackevents.end(), cmp_midievents);
  size_t n = 0;
  while (n < miditrackevents.size() && miditrackevents[n].type != EV_DELETED) ++n;
  miditrackevents.resize(n);
}

// Entries are marked here and not erased, which keeps n and the indices valid until the final
// sort. Ties must be joined first, so that unisons are matched against the ends that remain.
void sortoutlistofevents(int twochannels) {
  sortevents();
  std::vector<midievent>& ev = miditrackevents;
  const size_t n = ev.size();
  for (size_t i = 0; i < n; ++i) {
    if (ev[i].type != EV_NOTEOFF || !ev[i].tiestarts) continue;
    // Two tied quarters on key 60 meet at tick 96: the end and the new start both go, leaving one
    // note from 0 to 192. A chain of ties collapses link by link.
    for (size_t j = i + 1; j < n && ev[j].time == ev[i].time; ++j)
      if (ev[j].type == EV_NOTEON && ev[j].value == ev[i].value && ev[j].tieends) {
        ev[i].type = ev[j].type = EV_DELETED;
        break;
      }
  }
  // Two starts of one key at the same time on one channel would be cut short by the earlier end.
  // The later start and the first end after it are deleted: with ends at 96 and 192, a note from 0
  // to 192 remains.
  for (size_t i = 0; i < n; ++i) {
    if (ev[i].type != EV_NOTEON) continue;
    auto same = [&](const midievent& e) {
      // On two channels the voices sound independently, so notes of opposite stem direction are
      // not merged.
      return e.value == ev[i].value && (!twochannels || e.direction == ev[i].direction);
    };
    size_t last = n;
    for (size_t j = i + 1; j < n && ev[j].time == ev[i].time; ++j)
      if (ev[j].type == EV_NOTEON && same(ev[j])) last = j;
    if (last == n) continue;
    for (size_t j = last + 1; j < n; ++j)
      if (ev[j].type == EV_NOTEOFF && same(ev[j])) {
        ev[j].type = EV_DELETED;
        ev[last].type = EV_DELETED;
        break;
      }
  }
  sortevents();
}

// -------------------------------------------------------------- repeats

// Where an event at time t lies against the section [from, to): -1
// before, 0 inside, 1 after. Notes on and lyrics at the start are inside
// and at the end after; other events the other way round.
int cmpeventrepeat(const midievent& e, int from, int to) {
  // For a section from 0 to 384, a note ending at 384 is copied with it, while one starting at 384
  // moves behind the copy.
  const bool sounding = e.type == EV_NOTEON || e.type == EV_LYRIC;
  if (e.time < from || (e.time == from && !sounding)) return -1;
  if (e.time > to || (e.time == to && sounding)) return 1;
  return 0;
}

// The list must be in time order, so that what is inside the section precedes what lies after it.
// With a section from 0 to 384, an event at 96 also appears at 480 and one starting at 384 moves
// to 768.
template <class T, class Where>
void repeatsection(std::vector<T>* list, int from, int to, Where where) {
  const int length = to - from;
  std::vector<T> out, copies;
  out.reserve(list->size() * 2);
  for (const T& e : *list) {
    const int w = where(e, from, to);
    if (w == 0) {
      copies.push_back(e);
      copies.back().time += length;
    }
  }
  bool placed = false;
  for (const T& e : *list) {
    const int w = where(e, from, to);
    // The copies go in front of the first later event, which keeps the list sorted without another
    // sort.
    if (w > 0 && !placed) {
      out.insert(out.end(), copies.begin(), copies.end());
      placed = true;
    }
    out.push_back(e);
    if (w > 0) out.back().time += length;
  }
  // Nothing follows the section, so its copies end the list.
  if (!placed) out.insert(out.end(), copies.begin(), copies.end());
  list->swap(out);
}

// Each section from the previous repeat entry (or the initial silence) to
// an ending repeat, last first.
template <class F>
void forrepeatsections(int silence, F f) {
  const int n = int(midirepeatevents.size()) - 1;  // the spare entry
  // Going backwards, each insertion moves events behind its section alone, so the unshifted times
  // in midirepeatevents still hold for the sections yet to come.
  for (int r = n - 1; r >= 0; --r) {
    if (!midirepeatevents[size_t(r)].endsrepeat) continue;
    // The previous entry bounds the section whether it opens or closes a repeat, so an ending
    // repeat without an opening one goes back to the last repeat mark.
    const int from = r > 0 ? midirepeatevents[size_t(r - 1)].time : silence;
    const int to = midirepeatevents[size_t(r)].time;
    if (to > from) f(from, to);
  }
}

bool playsrepeats() {
  // A file for MCI plays straight through, whatever the override or configuration says.
  return (repeatsoverride >= 0 ? repeatsoverride : config_midirepeats()) && !midifileisformci;
}

// Also lengthens totaltimeofscore, so it must run once per file and before the end time is taken;
// repeatstaveevents leaves the total alone. Signatures placed at 0 ahead of an initial silence lie
// outside the first section and are not copied.
void repeattempolist(int silence) {
  if (!playsrepeats()) return;
  forrepeatsections(silence, [](int from, int to) {
    repeatsection(&miditimekeysigs, from, to, [](const timekeysig& e, int a, int b) {
      return e.time < a ? -1 : e.time >= b ? 1 : 0;
    });
    totaltimeofscore += to - from;
  });
}

void repeatstaveevents(int silence) {
  if (!playsrepeats()) return;
  forrepeatsections(silence, [](int from, int to) { repeatsection(&miditrackevents, from, to, cmpeventrepeat); });
}

// ----------------------------------------------------------- the bytes

void putbyte(int v) {
  tm_insist(v >= 0 && v <= 255);
  miditrackdata.push_back((unsigned char)v);
}

// Variable-length number: seven bits a byte, highest group first, with the top bit set on each
// byte but the last. 200 is 1 * 128 + 72 and becomes 0x81 0x48. The groups are collected in
// reverse; five are enough for a 31-bit value.
void putdelta(int delta) {
  if (delta < 0) delta = 0;
  unsigned char bytes[5];
  int n = 0;
  bytes[n++] = (unsigned char)(delta & 0x7F);
  while ((delta >>= 7) > 0) bytes[n++] = (unsigned char)(0x80 | (delta & 0x7F));
  while (n > 0) miditrackdata.push_back(bytes[--n]);
}

void puttext(int type, const char* text) {
  const size_t n = std::strlen(text);
  putbyte(0xFF);
  putbyte(type);
  // The length of a text uses the same encoding as a time step.
  putdelta(int(n));
  for (size_t i = 0; i < n; ++i) miditrackdata.push_back((unsigned char)text[i]);
}

void putkeysig(int key) {
  tm_insist(key >= -7 && key <= 7);
  putbyte(0xFF);
  putbyte(0x59);
  putbyte(2);
  // Sharps are positive and flats negative in two's complement, so -3 is written as 0xFD. The 0
  // after it says major.
  putbyte(key & 0xFF);
  putbyte(0);
}

void maketempotrackdata(int endtime) {
  miditrackdata.clear();
  putdelta(0);
  puttext(0x01, kProducer);
  // Microseconds per quarter: tempo 120 gives 500000, written below as three bytes, 07 A1 20.
  const int micro = int(std::lround(60000000.0 / miditempo()));
  int last = 0;
  for (const timekeysig& e : miditimekeysigs) {
    putdelta(e.time - last);
    // putdelta writes a backward step as 0, so last must not go back either or the following steps
    // would come out too long.
    last = std::max(last, e.time);
    if (e.kind == TK_KEYSIG) {
      putkeysig(e.key);
    } else {
      // The tempo is written along with each time signature, so a list without one leaves the
      // tempo unstated.
      putbyte(0xFF);
      putbyte(0x51);
      putbyte(3);
      putbyte((micro >> 16) & 0xFF);
      putbyte((micro >> 8) & 0xFF);
      putbyte(micro & 0xFF);
      putdelta(0);
      putbyte(0xFF);
      putbyte(0x58);
      putbyte(4);
      putbyte(e.numerator & 0xFF);
      putbyte(e.power);
      putbyte(e.clocks & 0xFF);
      putbyte(e.thirtyseconds);
    }
  }
  // The end mark waits until endtime, which gives the track its full length even when its last
  // event is earlier.
  putdelta(endtime - last);
  putbyte(0xFF);
  putbyte(0x2F);
  putbyte(0);
}

void makestavetrackdata(const MScriptStave& st, int up, int down, int from, int endtime) {
  miditrackdata.clear();
  const int volume = 80;
  tm_insist(volume < 128);
  // Each channel used gets program 0 and its volume before any note. The low half of a status byte
  // holds the channel from 0, hence the - 1: channel 11 gives 0xCA.
  for (int k = 0; k < (down != up ? 2 : 1); ++k) {
    const int ch = k == 0 ? up : down;
    putdelta(0);
    putbyte(0xC0 + ch - 1);
    putbyte(0);
    putdelta(0);
    putbyte(0xB0 + ch - 1);
    putbyte(7);
    putbyte(volume);
  }
  const bool twochannels = up != down;
  int velocity = config_midivelocity();
  tm_insist(velocity >= 0 && velocity < 128);
  int last = 0;
  for (const midievent& e : miditrackevents) {
    // Leaves out what precedes the starting bar; the remaining times count from there.
    if (e.time < from) continue;
    const int t = e.time - from;
    const bool downvoice = twochannels && e.direction < 0;
    const int ch = downvoice ? down : up;
    int v = velocity;
    if (midifileisformci) {
      // A muted note is still written but with velocity 0, which makes no sound, so the timing of
      // the track is unchanged. On a single channel either mute flag silences the whole stave.
      if (!twochannels ? (st.muteup || st.mutedown) : downvoice ? st.mutedown : st.muteup) v = 0;
    }
    switch (e.type) {
      case EV_NOTEON:
        putdelta(t - last);
        putbyte(0x90 + ch - 1);
        putbyte(e.value);
        putbyte(v);
        break;
      case EV_NOTEOFF:
        putdelta(t - last);
        putbyte(0x80 + ch - 1);
        putbyte(e.value);
        putbyte(64);
        break;
      case EV_KEYSIG:
        putdelta(t - last);
        putkeysig(e.value);
        break;
      case EV_LYRIC:
        putdelta(t - last);
        puttext(0x05, e.text);
        break;
      // Skips the update of last, so the next event's step still counts from the last one written.
      default: continue;
    }
    last = t;
  }
  putdelta(endtime - last);
  putbyte(0xFF);
  putbyte(0x2F);
  putbyte(0);
}

// ---------------------------------------------------------- the file

bool writebytes(FILE* f, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, f) == n; }

// MIDI files are big-endian whatever the machine. Flushing after each field brings a failure out
// at the step that caused it.
bool write32(FILE* f, uint32_t v) {
  const unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                              (unsigned char)v};
  return writebytes(f, b, 4) && std::fflush(f) == 0;
}

bool write16(FILE* f, int v) {
  const unsigned char b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
  return writebytes(f, b, 2) && std::fflush(f) == 0;
}

// Null, or the tag of the failed write.
const char* writetrack(FILE* f) {
  if (!writebytes(f, "MTrk", 4) || std::fflush(f) != 0) return "Xwritmidi";
  // The length comes from the finished buffer, which is why a track is built in memory before any
  // of it is written.
  if (!write32(f, uint32_t(miditrackdata.size()))) return "Xputcmidi";
  if (!writebytes(f, miditrackdata.data(), miditrackdata.size()) || std::fflush(f) != 0) return "Xwritmidi";
  return nullptr;
}

// Writes a format 1 file: the tempo track, then a track for each stave of the first system. A
// score without staves gives the tempo track alone.
const char* writemidifile(FILE* f, MScriptScore* score, const exptmidi_barplace* from) {
  const MScriptStave* top = firststave(score);
  const int staves = top != nullptr ? score->pages[0].systems[0].nofstaves : 0;
  if (!writebytes(f, "MThd", 4) || std::fflush(f) != 0) return "Xwritmidi";
  if (!write32(f, 6) || !write16(f, 1) || !write16(f, staves + 1) || !write16(f, EXPTMIDI_TICKSPERQUARTER))
    return "Xputcmidi";

  const int silence = initialsilence(score);
  makelistoftempoevents(score, silence);
  repeattempolist(silence);
  int cut = 0;
  if (from != nullptr) {
    const MScriptBar& bar = score->pages[from->page].systems[from->system].staves[from->stave].bars[from->bar];
    // The bar's start is relative to the music, so the silence is added to put it on the same
    // scale as the events.
    cut = silence + rationaltimetomidi(bar.starttime);
    miditimekeysigs.clear();
    // The signatures collected from the beginning no longer fit the shortened time line; this
    // entry replaces them and also brings the tempo.
    if (!niffratisimpossible(bar.bartime)) addtimesig(0, getniffrattop(bar.bartime), getniffratbottom(bar.bartime));
  }
  const int endtime = std::max(0, totaltimeofscore - cut);
  maketempotrackdata(endtime);
  if (const char* tag = writetrack(f)) return tag;
  for (int slot = 0; slot < staves; ++slot) {
    int up = 1, down = 1;
    channelsfromstave(score, slot, &up, &down);
    makelistofstaveevents(score, slot, silence);
    // Joining comes before repeating, so each copied section already holds the merged notes.
    sortoutlistofevents(up != down);
    repeatstaveevents(silence);
    makestavetrackdata(score->pages[0].systems[0].staves[slot], up, down, cut, endtime);
    miditrackevents.clear();
    if (const char* tag = writetrack(f)) return tag;
  }
  return nullptr;
}

// A negative page is not tested here; callers must deal with it first.
bool validbar(const MScriptScore* score, const exptmidi_barplace* b) {
  return b->page < score->nofpages && b->system >= 0 && b->system < score->pages[b->page].nofsystems &&
         b->stave >= 0 && b->stave < score->pages[b->page].systems[b->system].nofstaves && b->bar >= 0 &&
         b->bar < score->pages[b->page].systems[b->system].staves[b->stave].nofbars;
}

}  // namespace

const char* exptMIDI_producedbymessage() { return kProducer; }
int exptMIDI_nofkeysleftout() { return keysleftout; }
int exptMIDI_initialsilence(const MScriptScore* score) { return initialsilence(score); }
void exptMIDI_overriderepeats(int on) { repeatsoverride = on < 0 ? -1 : on != 0; }

const char* exptMIDI_mscripttofile(MScriptScore* score, const char* path, int mci, const exptmidi_barplace* from) {
  keysleftout = 0;
  // A negative page stands for the whole score.
  if (from != nullptr && from->page < 0) from = nullptr;
  if (from != nullptr && !validbar(score, from)) return "Xmidibar";
  if (path == nullptr || path[0] == '\0') return "Xopenmidi";
  // The output is built beside the target and renamed when complete, so a failed export does not
  // leave a half-written file at path.
  const std::string temporary = std::string(path) + ".part";
  FILE* f = getfpath_fopen(temporary.c_str(), "wb");
  if (f == nullptr) return "Xopenmidi";
  midifileisformci = mci != 0;
  const char* tag = nullptr;
  try {
    tag = writemidifile(f, score, from);
  } catch (const std::bad_alloc&) {
    // Lack of memory becomes an ordinary error tag. Anything else, such as the unwinding of a
    // failed check, is passed on once the file is closed and removed and the lists are freed.
    tag = "Xmidimem";
  } catch (...) {
    std::fclose(f);
    std::remove(temporary.c_str());
    exptMIDI_tidyup();
    throw;
  }
  // Closing can itself fail to write, so its result counts before the file is renamed.
  const bool closed = std::fclose(f) == 0;
  if (tag == nullptr && !closed) tag = "Xwritmidi";
  if (tag == nullptr && std::rename(temporary.c_str(), path) != 0) tag = "Xwritmidi";
  if (tag != nullptr) std::remove(temporary.c_str());
  exptMIDI_tidyup();
  return tag;
}

int exptMIDI_millisecsinbar(const MScriptScore* score, int page, int system, int stave, int bar) {
  // A negative page asks for the first bar of the score.
  if (page < 0) page = system = stave = bar = 0;
  const exptmidi_barplace b{page, system, stave, bar};
  if (!validbar(score, &b)) return 0;
  return miditimetomillisecs(
      rationaltimetomidi(mscrptio_actualbartime(&score->pages[page].systems[system].staves[stave].bars[bar])));
}

int exptMIDI_millisecsuntil(const MScriptScore* score, int page, int system, int stave, int bar) {
  if (page < 0) return 0;
  const exptmidi_barplace b{page, system, stave, bar};
  if (!validbar(score, &b)) return 0;
  const MScriptBar& br = score->pages[page].systems[system].staves[stave].bars[bar];
  // The initial silence is part of the wait, so the first bar of an upbeat score does not begin at
  // 0.
  return miditimetomillisecs(rationaltimetomidi(br.starttime) + initialsilence(score));
}

// Swapping with an empty vector gives the memory back, which clear would not have to do. The
// repeat override stays set for later exports.
void exptMIDI_tidyup() {
  std::vector<timekeysig>().swap(miditimekeysigs);
  std::vector<repeatevent>().swap(midirepeatevents);
  std::vector<midievent>().swap(miditrackevents);
  std::vector<unsigned char>().swap(miditrackdata);
  totaltimeofscore = 0;
  midifileisformci = 0;
}
