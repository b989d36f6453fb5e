/*
 * Adds up what each voice of a bar holds and compares it with the length the time signature asks
 * for. reportBadTiming walks the item stream of each stave slot, collects the notes and rests of
 * one moment in a Run and flushes that into the running totals of a Voices. At a bar end the
 * totals are either counted through BarIsGood or drawn by drawbeatcount, then cleared for the next
 * bar. Lengths are in units where a 4/4 bar is 1024 and a crotchet 256.
 */
#include "rendering/BadTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/ItemCodec.h"
#include "export/MIDIWriter.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "platform/Fonts.h"
#include "platform/Msgs.h"
#include "rendering/Barlines.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PassDrawing.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"
#include "reading/rhythm/TimeSlots.h"

bool ShowBTWarning = true;
bool (*ShowBTWarningModalDlg)(const char16_t* text) = nullptr;
char16_t btwarning_str[256];

namespace {

constexpr int kTooLongMessage = 622;
constexpr int kTooShortMessage = 623;
constexpr int kPageSeparatorMessage = 1005;
constexpr int kMorePagesMessage = 602;

// Rounding each note of a tuplet can lose a little, so a voice with a tuplet gets twice the
// margin.
int Tolerance(bool tuplet) { return tuplet ? 16 : 8; }

std::u16string Message(int number) {
  char16_t text[128];
  Msgs_Lookup(int16_t(number), text, 128);
  return text;
}

std::u16string Number(int n) {
  std::u16string s;
  for (char c : std::to_string(n)) s += char16_t(c);
  return s;
}

}  // namespace

// Code 5 is the crotchet: 4 beats give 4 * 32 * 8 = 1024, and 3 beats of code 4 give 384. A beat
// count of -1 is taken as 1024 too; other negative counts give 0, which reportBadTiming does not
// judge.
int BarLength(int beats, int code) {
  if (beats == -1) return 1024;
  return std::max(0, beats) * (1 << std::clamp(code, 0, 7)) * 8;
}

// A total above the largest sane one is damaged: it is bad, never full.
bool BarIsGood(const int totals[4], const bool tuplet[4], int L) {
  int t[4];
  for (int v = 0; v < 4; ++v) {
    if (totals[v] > kMaxVoiceTotal) return false;
    t[v] = totals[v];
  }
  if (t[0] == L && (t[1] == 0 || t[1] == L) && (t[2] == 0 || t[2] == L) &&
      (t[3] == 0 || t[3] == L))
    return true;
  // A full voice 0 excuses the others for being short. With L 1024, totals of 1024 and 512 are
  // good, while 512 in voice 0 and 1024 in voice 1 are bad.
  const bool voice0Full = std::abs(t[0] - L) < Tolerance(tuplet[0]);
  for (int v = 0; v < 4; ++v) {
    const int tol = Tolerance(tuplet[v]);
    if (t[v] == 0 || std::abs(t[v] - L) < tol) continue;
    if (v > 0 && t[v] >= 0 && (t[v] < tol || (t[v] < L && voice0Full))) continue;
    return false;
  }
  return true;
}

// Judges one voice for drawing. With `checking` an empty voice 0 is bad; without it an empty voice
// passes as full. A damaged total also passes here, although BarIsGood rejects the bar, so no
// difference is drawn for it.
bool VoiceIsBad(int v, const int totals[4], const bool tuplet[4], int L, bool checking) {
  int t = totals[v];
  if (t == 0 && !checking) t = L;
  if (t > kMaxVoiceTotal) t = L;
  const int tol = Tolerance(tuplet[v]);
  if (std::abs(t - L) < tol) return false;
  if (v > 0 && t >= 0 && t < tol) return false;  // an empty voice 1-3 among them
  if (v > 0 && t < L && t > 0 && std::abs(totals[0] - L) < Tolerance(tuplet[0])) return false;
  return true;
}

int TupletScaled(int d, int actual, int written) {
  if (written <= 0) return d;
  // Doubling before the division rounds to the nearest unit. A triplet quaver of 128, with actual
  // 256 and written 384, gives 170 and then 85; three of them make 255, which the tuplet margin
  // accepts in place of 256.
  const long twice = 2L * d * actual / written;
  return int((twice + 1) / 2);
}

std::u16string BadTimingWarning(std::vector<int> pages) {
  std::sort(pages.begin(), pages.end());
  // unique drops only neighbours that are equal, hence the sort before it.
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::u16string s;
  for (size_t i = 0; i < pages.size() && i < size_t(kWarningPages); ++i) {
    if (i) s += Message(kPageSeparatorMessage);
    s += Number(pages[i]);
  }
  if (pages.size() > size_t(kWarningPages)) s += Message(kMorePagesMessage);
  return s;
}

// Whole percentages, rounded down: 3 bad bars in 10 reach the limit, 5 in 17 come to 29 and do
// not. The test for 0 guards the division.
bool ExcessiveBadTiming(int examined, int bad) { return examined != 0 && bad * 100 / examined >= 30; }

// Writes, for each bad voice, whether it is too long or too short and by how much, then rules the
// bar off with dotted lines. Past the test for an exactly full bar it zeroes the caller's totals
// and tuplet flags, even if nothing was drawn.
void drawbeatcount(int totals[4], int beats, int code, int x, int y, bool tuplet[4],
                   bool checking, int barStartX, int height) {
  if (!DrawBeatCount || BlankDraw) return;
  const int L = BarLength(beats, code);
  if (totals[0] == L && (totals[1] == 0 || totals[1] == L) && (totals[2] == 0 || totals[2] == L) &&
      (totals[3] == 0 || totals[3] == L))
    return;
  bool any = false;
  // Rows start just above the stave and climb by 12 for each bad voice, with voice 3 lowest.
  int line = y + 5;
  const int saved = passdraw::Colour();
  for (int v = 3; v >= 0; --v) {
    if (!VoiceIsBad(v, totals, tuplet, L, checking)) continue;
    any = true;
    int t = totals[v] > kMaxVoiceTotal ? L : totals[v];
    passdraw::SetColour(56 + v);
    std::u16string m = Message(t > L ? kTooLongMessage : kTooShortMessage).substr(0, 8);
    SText(t > L ? x - 8 : x - 6, -(line + 1), m.c_str(), 56 + v, channelfont, true, false, true);
    int diff = std::abs(t - L);
    int w = x + 1;
    // Splits the difference into note values from 2048 down to 8: 384 is drawn as timecount5 for
    // 256 and timecount4 for 128. Only the largest value can repeat.
    for (int k = 8; k >= 0; --k) {
      const int unit = 8 << k;
      while (diff >= unit) {
        char name[16];
        std::snprintf(name, sizeof name, "timecount%d", k);
        passdraw::Symbol(name, w, line);
        w += k == 8 ? 11 : k == 7 ? 10 : 8;
        diff -= unit;
      }
    }
    w += 6;
    // What is left is below 8, the smallest value, and is shown as dots on it: 4 is one dot, 4 + 2
    // two and 4 + 2 + 1 three. A difference of 12 is thus timecount0 with one dot.
    const int dots = diff == 4 || diff == 5 ? 1 : diff == 6 ? 2 : diff == 7 ? 3 : 0;
    for (int d = 0; d < dots; ++d, w += 3) passdraw::Symbol("rdot", w - 6, line);
    passdraw::SetColour(saved);
    line += 12;
  }
  for (int v = 0; v < 4; ++v) {
    totals[v] = 0;
    tuplet[v] = false;
  }
  if (!any) return;
  passdraw::SetColour(passdraw::kWarningColour);
  const double a = CScoreRenderer::ScaleToStaff(4.0), b = CScoreRenderer::ScaleToStaff(2.0);
  const double p1 = CScoreRenderer::WindowDToDocD(1), p2 = CScoreRenderer::WindowDToDocD(2);
  // Each edge is two dotted lines, one unit apart both ways; only the top and bottom of the bar
  // are ruled.
  const double len = x - barStartX - p2;
  SDottedLine(barStartX + p2, y + a, len, 0, p1);
  SDottedLine(barStartX + p1, y + a + p1, len, 0, p1);
  SDottedLine(barStartX + p2, y - height + b - 6, len, 0, p1);
  SDottedLine(barStartX + p1, y - height + b - 6 - p1, len, 0, p1);
  passdraw::SetColour(saved);
}

namespace {

struct Voices {
  int total[4] = {};
  bool tuplet[4] = {};
  int actual[4] = {}, written[4] = {}, consumed[4] = {};
  // The tuplet counters are left alone, so a group still open at a barline goes on scaling the
  // notes after it.
  void Clear() {
    for (int v = 0; v < 4; ++v) {
      total[v] = 0;
      tuplet[v] = false;
    }
  }
};

// The notes and rests of one moment of a stave: per voice the longest of
// each.
struct Run {
  int note[4] = {}, rest[4] = {};
  bool has[4] = {};
  bool any = false;
  // Closes the moment and adds it to the totals. It must run before an item that belongs to a
  // later moment is taken in.
  void Flush(Voices& vs) {
    if (!any) return;
    int add[4] = {};
    for (int v = 0; v < 4; ++v) {
      if (!has[v]) continue;
      int d = std::max(note[v], rest[v]);
      // Written lengths are counted against the group as they pass. The first one that overruns it
      // ends the group and is itself added unscaled.
      if (vs.written[v] > 0) {
        vs.consumed[v] += d;
        if (vs.consumed[v] <= vs.written[v]) d = TupletScaled(d, vs.actual[v], vs.written[v]);
        else vs.written[v] = 0;
      }
      add[v] = d;
    }
    // A voice coming in after a gap starts where the voices it sounds with
    // have got to.
    equaliseBeatc(vs.total, note, rest, nullptr);
    for (int v = 0; v < 4; ++v)
      if (has[v]) vs.total[v] = std::min(vs.total[v] + add[v], kMaxVoiceTotal + 1);
    *this = Run{};
  }
};

int Dotted(int base, int dots) {
  int d = base;
  // Each dot adds half of what the one before it added: 256 with two dots is 256 + 128 + 64 = 448.
  for (int k = 1; k <= dots; ++k) d += base >> k;
  return d;
}

// The drawn entry of the item at `offset` of `slot`, or -1.
int DrawnEntryOf(int slot, int32_t offset) {
  for (int i = 0; i < ndrawn && i < kDrawnEntries; ++i)
    if (drawndata[i].stave == slot && drawndata[i].offset == offset) return i;
  return -1;
}

int Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Top (document y, upwards) and height of drawn stave `d` of `slot`: the
// scanned stave when the page has one, else from its drawn middle line.
void StaveTopAndHeight(int slot, int d, int* top, int* height) {
  const double sy = ScanScaleY();
  if (d >= 0 && d < pagenstaves && d < kPageRecordStaves) {
    *top = -int(pagestaves[d].top * sy);
    *height = int((pagestaves[d].bottom - pagestaves[d].top) * sy);
    return;
  }
  // Without a usable line count five lines are assumed. Up to three lines are spaced twice as
  // wide, so three lines with a gap of 8 are as high as five, 32, and the top lies 16 above the
  // middle in both.
  const int lines = StaveNumLines[slot] > 0 ? std::clamp(int(StaveNumLines[slot]), 1, 6) : 5;
  const int gap = passdraw::VLineGap(slot);
  const int spacing = TabStave[slot] ? int(1.5 * gap + 0.5) : gap;
  *height = (lines <= 3 ? 2 : 1) * spacing * (lines - 1);
  const int middle = dstavey[std::clamp(d, 0, kDrawnStaveEntries - 1)];
  *top = -(middle - (lines >= 4 ? (lines - 1) * spacing / 2 : (lines - 1) * spacing));
}

// The right end of drawn stave `d`: the scanned stave's, else the drawn one.
int StaveRightX(int d) {
  if (d >= 0 && d < pagenstaves && d < kPageRecordStaves)
    return int(pagestaves[d].right * ScanScaleX());
  return dstavexen[std::clamp(d, 0, kDrawnStaveEntries - 1)];
}

}  // namespace

// Works in three ways. With `drawing` it marks the bad bars of one page; with `bad` given it
// counts them on one page; with neither it checks the whole score and puts up a warning. Only the
// warning can make it return false, when the dialogue answers so.
bool reportBadTiming(bool drawing, int* examined, int* bad, bool* timeKnown, int page) {
  if (!(drawing ? DrawBeatCount : ShowBTWarning)) return true;
  if (examined) *examined = 0;
  if (bad) *bad = 0;
  if (timeKnown) *timeKnown = false;
  if (page < 0) page = CurrentPage;
  const bool onePage = !drawing && bad;
  const bool whole = !drawing && !bad;
  const int slots = std::clamp(openScan.nScoreStaves, 0, kPageSlots);
  const int version = CurrentScoreVersion.load();
  std::vector<int> pages;
  bool stop = false;
  for (int s = 1; s < slots && !stop; ++s) {
    const uint8_t* stream = manuscriptArea[s];
    if (!stream) continue;
    int32_t from = 0, to = manuscriptPtr[s];
    int current = 1;
    if (!whole) {
      if (page < 1 || page > NumPages || page > kMaxPages) return true;
      // Drawing starts a page early, so that the time signature and bar state are right when the
      // wanted page begins; bars of the earlier page are passed over without drawing.
      const int first = drawing ? std::max(1, page - 1) : page;
      from = PagePtr[first - 1][s];
      to = page < NumPages ? PagePtr[page][s] : manuscriptPtr[s];
      current = first;
    }
    // Keeps the range inside the stream and in order, whatever the page table holds.
    from = std::clamp<int32_t>(from, 0, manuscriptPtr[s]);
    to = std::clamp<int32_t>(to, from, manuscriptPtr[s]);
    int L = 1024, beats = 4, code = 5;
    if (from > 0) {
      // A range that starts inside the stream takes the time signature in
      // force after the systems before it.
      int systems = 0;
      for (int32_t at = 0; at < from;) {
        // A length of 0 or less cannot be stepped over, so the count of systems ends there.
        const int n = ItemLengthAt(stream, from, at, version);
        if (n <= 0) break;
        if (stream[at] == kEndOfLine) ++systems;
        at += n;
      }
      int b = beats, c = code, l = L;
      if (systems > 0 && rhythm::calcStaveTimeSig(systems, &b, &c, &l, false)) {
        beats = b;
        code = c;
        L = BarLength(beats, code);
        if (timeKnown) *timeKnown = true;
      }
    }
    Voices vs;
    Run run;
    bool notes = false;          // notes or rests since the last bar end
    bool barSinceSystem = false; // a counted barline since the last system end
    bool atPageStart = true;     // the next bar end opens a page
    bool skipNext = false;       // the next bar end follows an empty system
    bool afterSystemEnd = false; // the last item was a system-end marker
    int32_t lastBarEnd = -1;     // offset just past the last bar end
    int32_t previous = -1;       // offset of the item before this one
    int barStartX = 0;
    int32_t pos = from;
    while (pos < to && !stop) {
      bool pageStart = false;
      // A loop, since several pages may begin at the same offset when the slot has nothing on some
      // of them.
      while (current < NumPages && current < kMaxPages && pos >= PagePtr[current][s]) {
        ++current;
        pageStart = true;
      }
      if (pageStart) atPageStart = true;
      const uint8_t* item = stream + pos;
      const int len = ItemLengthAt(stream, to, pos, version);
      if (len <= 0) break;
      const int32_t at = pos;
      const int32_t before = previous;
      previous = pos;
      pos += len;
      const int kind = item[0] & 7;
      // These bits mark a chord or rest that sounds with the item before it, so the moment stays
      // open.
      const bool continues = (kind == kItemChord && len > 1 && (item[1] & 1)) ||
                             (kind == kItemRest && (item[0] & 0x80) && !(item[0] & 0x08));
      bool takeGroup = false;
      if (kind == kItemGroup && run.any) {
        itemcodec::GroupFields g;
        // A group mark for a voice that has nothing in this moment yet does not end it; the
        // voice's first note may still follow in the same moment.
        takeGroup = itemcodec::DecodeGroup(item, len, &g) && !run.has[g.voice & 3];
      }
      // Flushed before the item is handled, so that a barline sees complete totals and a group
      // mark does not scale the notes before it.
      if (kind != kItemMisc && !continues && !takeGroup) run.Flush(vs);
      if (kind == kItemChord || kind == kItemRest || (kind == kItemBarline && item[0] < 0x80 && (item[0] >> 3) != 9))
        afterSystemEnd = false;
      if (kind == kItemTimeSig) {
        itemcodec::TimeSigFields f;
        if (itemcodec::DecodeTimeSig(item, len, &f) && !(f.flags & 0x80)) {
          beats = f.beats;
          code = f.beatCode;
          L = BarLength(beats, code);
          if (timeKnown) *timeKnown = true;
        }
      } else if (kind == kItemMisc) {
        const int head = version < 3 ? 2 : 3;
        if ((item[0] >> 3) == 16 && len >= head + 4)
          barStartX = int(Read16(item + head) * mm0_1topix);
      } else if (kind == kItemGroup) {
        itemcodec::GroupFields g;
        if (itemcodec::DecodeGroup(item, len, &g) && g.type == 0) {
          const int v = g.voice & 3;
          // For three quavers in the time of two, length 32 gives 256 and byte3 3 with byte4 15
          // gives 3 * 16 * 8 = 384. The flag also widens the margin for this bar.
          vs.actual[v] = g.length * 8;
          vs.written[v] = (g.byte3 & 0x7F) * (g.byte4 + 1) * 8;
          vs.consumed[v] = 0;
          vs.tuplet[v] = true;
        }
      } else if (kind == kItemChord) {
        itemcodec::ChordFields c;
        // Grace notes take no time in the bar.
        if (itemcodec::DecodeChord(item, len, &c) && !c.grace) {
          const int v = c.voice & 3;
          run.note[v] = std::max(run.note[v], Dotted(8 << std::clamp(c.duration, 0, 8), c.dots));
          run.has[v] = run.any = notes = true;
        }
      } else if (kind == kItemRest) {
        itemcodec::RestFields r;
        if (itemcodec::DecodeRest(item, len, &r)) {
          const int v = r.voice & 3;
          // A rest of several bars counts as one full bar; L may be -1 here, hence the max.
          const int d = r.multiBar ? std::max(L, 0) : Dotted(8 << std::clamp(r.duration, 0, 7), r.dots);
          run.rest[v] = std::max(run.rest[v], d);
          run.has[v] = run.any = notes = true;
        }
      } else if (kind != kItemBarline) {
        // Clefs and keys do not touch the timing.
      } else if (item[0] == kEndOfScore) {
        vs.Clear();
        notes = false;
      } else if (item[0] & 0x80) {
        // System and page ends.
        const bool system = item[0] == kEndOfLine;
        if (notes) {
          // Notes run up to the end without a closing barline: marked, not
          // counted.
          if (drawing && current == page) {
            // The entry is that of the item before this end, which tells on which drawn stave the
            // bar ran out.
            const int e = DrawnEntryOf(s, before);
            if (e >= 0) {
              int top = 0, height = 0;
              StaveTopAndHeight(s, drawndata[e].dstave, &top, &height);
              drawMissingBarlineWarning(StaveRightX(drawndata[e].dstave), top, height);
            }
          }
          vs.Clear();
          notes = false;
        } else if (system && (afterSystemEnd || atPageStart)) {
          // An empty system: the other staves of it say how long its bars are.
          int b = beats, c = code;
          getEmptyStaveTiming(s, at, false, &b, &c);
          beats = b;
          code = c;
          // No beats found gives -1, which switches judging off until a new time signature or
          // another empty system sets the length.
          L = b > 0 ? BarLength(b, c) : -1;
          skipNext = true;
        }
        if (system) {
          barSinceSystem = false;
          afterSystemEnd = true;
        } else {
          atPageStart = true;
        }
        lastBarEnd = pos;
      } else {
        const int type = item[0] >> 3;
        // A barline right before a system or page end is one bar end with
        // it; it is judged here, at the barline's own entry.
        const bool samePlace = lastBarEnd == at && !notes;
        // A repeat that opens a system closes no bar, so it is neither judged nor counted as a
        // barline of the system.
        const bool openingRepeat = type == 2 && !notes && !barSinceSystem;
        const bool skipped = type == 9 || openingRepeat || skipNext || samePlace;
        const int e = drawing ? DrawnEntryOf(s, at) : -1;
        if (!skipped && L > 0) {
          // Has to come before the judgement, since it may change the totals.
          rhythm::equaliseMissingRests(vs.total, L);
          const bool good = BarIsGood(vs.total, vs.tuplet, L);
          if (drawing) {
            if (current == page && e >= 0) {
              const DrawnEntry& d = drawndata[e];
              const bool beforeEnd = pos < to && (stream[pos] == kEndOfLine || stream[pos] == kEndOfPage);
              // At the end of a system or page the count goes to the right end of the stave rather
              // than to the barline.
              const int x = beforeEnd ? StaveRightX(d.dstave) : d.x2 - 1;
              drawbeatcount(vs.total, beats, code, x, -d.y1, vs.tuplet, true, barStartX,
                            d.y2 - d.y1);
            }
          } else {
            if (examined) ++*examined;
            if (!good) {
              if (onePage) ++*bad;
              // A page is listed once, however many bad bars it has; the whole check stops once
              // kBadPagesKept pages are found.
              if (std::find(pages.begin(), pages.end(), current) == pages.end()) {
                pages.push_back(current);
                if (whole && int(pages.size()) >= kBadPagesKept) stop = true;
              }
            }
          }
        }
        if (!openingRepeat) barSinceSystem = true;
        if (!samePlace) vs.Clear();
        // The next bar's dotted lines begin just right of this barline. Outside drawing e stays -1
        // and the start is not needed.
        if (e >= 0) barStartX = drawndata[e].x1 + 2;
        notes = false;
        skipNext = false;
        atPageStart = false;
        lastBarEnd = pos;
      }
    }
  }
  // Drawing and the one-page count end here; their results are on the page or in the counters.
  if (!whole || pages.empty()) return true;
  const std::u16string text = BadTimingWarning(pages);
  // The buffer holds 256 units, so longer text is cut at 255 to leave room for the terminator.
  const size_t n = std::min(text.size(), size_t(255));
  std::copy(text.begin(), text.begin() + long(n), btwarning_str);
  btwarning_str[n] = 0;
  return ShowBTWarningModalDlg ? ShowBTWarningModalDlg(btwarning_str) : true;
}
