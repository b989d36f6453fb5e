// Finishing a read page: its slurs measured, those joining two equal chords
// made ties, the others dropped. Every item is rewritten in place through
// the item codec with its own length.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilder.h"
#include "document/pagebuild/PageBuilding.h"
#include "reading/rhythm/Rhythm.h"
#include "reading/rhythm/TimeSlots.h"

namespace {

constexpr int kOpenLength = 0x3FFF;  // with voice 3: bytes 0xff 0xff, the end never found

int Version() { return CurrentScoreVersion.load(); }

bool GroupAt(const uint8_t* stream, int32_t at, int32_t to, itemcodec::GroupFields* f) {
  return itemcodec::DecodeGroup(stream + at, to - at, f);
}

// Writes the group back over its own five bytes. An encoding that fails or has another size is
// dropped and the old item stays, since a different length would shift the items behind it and
// spoil the offsets the callers walk by.
void Rewrite(uint8_t* item, const itemcodec::GroupFields& f) {
  itemcodec::ItemEncoder e(Version());
  e.Group(f);
  if (e.Ok() && e.Bytes().size() == 5) std::copy(e.Bytes().begin(), e.Bytes().end(), item);
}

bool IsSlur(const itemcodec::GroupFields& f) {
  return f.type == kGroupSlur || f.type == kGroupSlurCandidate;
}

// Length in 128ths of a chord or rest item, or -1 for other items.
int LengthOf(const uint8_t* item, int32_t n, int* voice, bool* isChord,
             std::vector<uint8_t>* notes) {
  // Callers test the result for -1 before reading `voice` and `isChord`, which are set just for
  // chords and rests. A multi-bar rest of three bars gives 384.
  itemcodec::ChordFields c;
  if (itemcodec::DecodeChord(item, n, &c)) {
    *voice = c.voice;
    *isChord = true;
    if (notes) *notes = c.notes;
    return pagebuild::CalcshdsqUnits(c.duration, c.dots);
  }
  itemcodec::RestFields r;
  if (itemcodec::DecodeRest(item, n, &r)) {
    *voice = r.voice;
    *isChord = false;
    return r.multiBar ? r.bars * 128 : pagebuild::CalcshdsqUnits(r.duration, r.dots);
  }
  return -1;
}

}  // namespace

// Turns each slur's chord count into a length in 128ths and gives it the voice of the first chord
// behind it. setSlurs compares both with the chords that follow, so this pass has to come first.
// The search runs on over system ends to the end of the stream.
void setSTTiming(uint8_t* stream, int32_t from, int32_t& length) {
  const int version = Version();
  int32_t pageEndTieChord = -1;
  for (int32_t at = from; at < length;) {
    const int n = ItemLengthAt(stream, length, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields slur;
    if (!GroupAt(stream, at, length, &slur) || !IsSlur(slur)) {
      at += n;
      continue;
    }
    if (slur.length == kOpenLength && slur.voice == 3) {
      slur.type = kGroupDeleted;
      slur.length = 0;
      slur.voice = 0;
      Rewrite(stream + at, slur);
      at += n;
      continue;
    }
    const int span = slur.length & 0xFF;  // chords after the first
    int voice = -1, counted = 0, total = 0;
    int32_t firstChord = -1;
    bool done = false, ended = true;
    // The first chord fixes the voice and adds no length. Later chords of any voice are counted,
    // but the total takes just the items of the fixed voice. The end is the chord at which the
    // count passes `span`: with span 1 and three chords of 32 in one voice, the second gives count
    // 1 and total 32, the third count 2 and total 64, so the length is 64. Requiring a total above
    // 0 keeps chords of another voice from ending the slur too early.
    for (int32_t k = at + n; k < length;) {
      const int m = ItemLengthAt(stream, length, k, version);
      if (m <= 0) {
        // A walk broken off by an unreadable item has not reached the page's end, so the slur must
        // not become a page-end tie.
        ended = false;
        break;
      }
      int v = 0;
      bool chord = false;
      const int len = LengthOf(stream + k, m, &v, &chord, nullptr);
      if (len >= 0) {
        if (chord && voice < 0) {
          voice = v;
          firstChord = k;
        } else {
          if (chord) ++counted;
          if (v == voice) total += len;
          if (chord && counted > span && total > 0) {
            slur.length = total & 0x3FFF;
            slur.voice = voice & 3;
            done = true;
            break;
          }
        }
      }
      k += m;
    }
    if (!done && ended && slur.type == kGroupSlur && span == 0 && voice >= 0 && total == 0) {
      // A curve leaving the page's last chord of its voice: its end is on
      // the next page, which finishing cannot see. It is kept as a tie
      // (one a chord); the exporter writes it only when the next chord of
      // the voice holds the same note.
      slur.type = firstChord == pageEndTieChord ? kGroupDeleted : kGroupTie;
      slur.length = 1;
      slur.voice = voice & 3;
      pageEndTieChord = firstChord;
      done = true;
    }
    // Length 0 marks a slur whose end was not found. In setSlurs a next chord of positive length
    // cannot equal it, so no tie is made.
    if (!done) slur.length = 0, slur.voice = 0;
    Rewrite(stream + at, slur);
    at += n;
  }
}

// Needs the lengths and voices from setSTTiming. Candidates become slurs after the tie search is
// over, so they are not themselves tried as ties.
void setSlurs(uint8_t* stream, int32_t from, int32_t to, int slot) {
  const int version = Version();
  const bool tab = slot >= 0 && slot < kPageSlots && TabStave[slot] != 0;
  // Tells whether a tie has been met since the last chord item. A further slur that would also
  // make a tie is then deleted, including one that follows a page-end tie from setSTTiming.
  bool tieSinceChord = false;
  for (int32_t at = from; at < to;) {
    const int n = ItemLengthAt(stream, to, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields slur;
    itemcodec::ChordFields chord;
    if (itemcodec::DecodeChord(stream + at, n, &chord)) tieSinceChord = false;
    if (!GroupAt(stream, at, to, &slur)) {
      at += n;
      continue;
    }
    if (slur.type == kGroupTie) tieSinceChord = true;
    if (slur.type != kGroupSlur) {
      at += n;
      continue;
    }
    // The slur's first chord and the next chord or rest of its voice.
    std::vector<uint8_t> start, end;
    bool haveStart = false, tie = false;
    for (int32_t k = at + n; k < to;) {
      const int m = ItemLengthAt(stream, to, k, version);
      if (m <= 0) break;
      int v = 0;
      bool isChord = false;
      std::vector<uint8_t> notes;
      const int len = LengthOf(stream + k, m, &v, &isChord, &notes);
      k += m;
      if (len < 0 || v != slur.voice) continue;
      // A rest of the voice before or right after the first chord rules out a tie. So does a
      // length other than the second chord's: a slur of 64 over chords of 32 reaches past the next
      // chord.
      if (!haveStart) {
        if (!isChord) break;
        start = notes;
        haveStart = true;
        continue;
      }
      if (!isChord || len != slur.length) break;
      end = notes;
      const size_t a = start.size(), b = end.size();
      const size_t smaller = std::min(a, b);
      // The sizes may differ by at most half the smaller one, rounded down: 4 and 6 notes pass, 1
      // and 2 do not.
      if ((a > b ? a - b : b - a) > smaller / 2) break;
      size_t matched = 0;
      // Each starting note counts once at most. Tablature staves compare the top three bits of the
      // note bytes, others the low five.
      for (uint8_t x : start)
        for (uint8_t y : end)
          if (tab ? (x >> 5) == (y >> 5) : (x & 31) == (y & 31)) {
            ++matched;
            break;
          }
      // Two thirds of the first chord's notes, rounded down but at least one, have to match: 2 of
      // 4, 2 of 3, 1 of 1. Two empty lists fail.
      tie = matched >= std::max<size_t>(1, (2 * a) / 3);
      break;
    }
    if (tie) {
      if (tieSinceChord) {
        slur.type = kGroupDeleted;
      } else {
        slur.type = kGroupTie;
        slur.length = 1;
      }
      Rewrite(stream + at, slur);
      tieSinceChord = true;
    }
    at += n;
  }
  for (int32_t at = from; at < to;) {
    const int n = ItemLengthAt(stream, to, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields g;
    if (GroupAt(stream, at, to, &g) && g.type == kGroupSlurCandidate) {
      g.type = kGroupSlur;
      Rewrite(stream + at, g);
    }
    at += n;
  }
}

// Has to run after setSlurs, because it drops every group still typed as a slur, promoted
// candidates included. The items keep their place and size.
void invalidateSlurs(uint8_t* stream, int32_t from, int32_t to) {
  const int version = Version();
  for (int32_t at = from; at < to;) {
    const int n = ItemLengthAt(stream, to, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields g;
    if (GroupAt(stream, at, to, &g) && g.type == kGroupSlur) {
      g.type = kGroupDeleted;
      Rewrite(stream + at, g);
    }
    at += n;
  }
}

namespace {

bool IsMarker(uint8_t b) { return b == kEndOfLine || b == kEndOfPage || b == kEndOfScore; }

// Items of a stream that carry an object rectangle (all but the markers).
int RectItems(const std::vector<uint8_t>& bytes, int32_t from, int32_t to, int version) {
  int n = 0;
  for (int32_t at = from; at < to;) {
    const int len = ItemLengthAt(bytes.data(), to, at, version);
    if (len <= 0) break;
    if (!IsMarker(bytes[size_t(at)])) ++n;
    at += len;
  }
  return n;
}

// Ends of the systems of a stream: offset just after each 0x80.
std::vector<int32_t> SystemEnds(const std::vector<uint8_t>& bytes, int version) {
  std::vector<int32_t> ends;
  const int32_t length = int32_t(bytes.size());
  for (int32_t at = 0; at < length;) {
    const int len = ItemLengthAt(bytes.data(), length, at, version);
    if (len <= 0) break;
    at += len;
    if (bytes[size_t(at - len)] == kEndOfLine) ends.push_back(at);
  }
  return ends;
}

int ScoreSystems() {
  if (manuscriptArea[1] == nullptr) return 0;
  std::vector<uint8_t> bytes(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
  return int(SystemEnds(bytes, Version()).size());
}

struct TimeSig {
  int beats = -1, code = -1;
};

// Corrects the bars of system [from, to) of one slot's stream; `rect` is
// the rectangle index of its first item and moves past its items.
void CorrectSystem(std::vector<uint8_t>& bytes, int32_t from, int32_t& to, int& rect, TimeSig& ts,
                   int slot) {
  // `rect` advances by one for each item that is not a marker, because correctRhythm is given the
  // index of the bar's first rectangle.
  const int version = Version();
  int32_t barStart = from;
  int barRect = rect, barItems = 0;
  for (int32_t at = from; at < to;) {
    const int len = ItemLengthAt(bytes.data(), to, at, version);
    if (len <= 0) break;
    const uint8_t b0 = bytes[size_t(at)];
    const int kind = b0 & 7;
    // A set top bit in the second byte marks a placeholder, which does not change the signature in
    // force.
    if (kind == kItemTimeSig && len >= 2 && !(bytes[size_t(at) + 1] & 0x80)) {
      ts.beats = b0 >> 3;
      ts.code = bytes[size_t(at) + 1] & 7;
    }
    // The end-of-line marker 0x80 gives 16 when shifted, so it closes a bar as a barline does.
    if (kind == kItemBarline && (b0 >> 3) <= 16) {
      if (barItems > 1) {
        const int before = RectItems(bytes, barStart, at, version);
        const int32_t end = rhythm::correctRhythm(bytes, barStart, at, version, barRect, &readScan,
                                                  ts.beats, ts.code, slot, BracketTuplets,
                                                  bytes.size() * 2 + 512);
        // The correction can change the bar's size, so the barline now sits at `end` and the
        // system's end moves with it. The rectangle index moves by the change in items: with six
        // items from index 10 the barline is at 16, and if one item goes it is at 15, so the next
        // bar starts at 16.
        const int32_t delta = end - at;
        rect += RectItems(bytes, barStart, end, version) - before;
        at += delta;
        to += delta;
      }
      barStart = at + len;
      barItems = 0;
      barRect = rect + (IsMarker(b0) ? 0 : 1);
    } else if (!IsMarker(b0)) {
      ++barItems;
    }
    if (!IsMarker(b0)) ++rect;
    at += len;
  }
}

// Rhythm correction of every bar of the page, system by system so that
// the object rectangles are met in their own order: each system's slots
// 1 to N-1, then the page texts of slot 0 that its building wrote (as page
// building noted them; without a note that adds up, all after the first
// system).
void CorrectPage(int slots) {
  const int version = Version();
  std::vector<std::vector<uint8_t>> streams(static_cast<size_t>(slots));
  std::vector<std::vector<int32_t>> ends(static_cast<size_t>(slots));
  size_t systems = 0;
  // Slot 0 holds the page texts. They are not corrected here but own rectangles too, so they enter
  // the total and the index has to jump over them.
  int total = manuscriptAreaT[0] ? RectItems(std::vector<uint8_t>(manuscriptAreaT[0], manuscriptAreaT[0] + manuscriptPtrT[0]), 0, manuscriptPtrT[0], version) : 0;
  const int pageTexts = total;
  std::vector<int> textsAfter = pagebuild::PageTextRects();
  int noted = 0;
  for (int t : textsAfter) noted += t;
  if (noted != pageTexts) textsAfter.assign(1, pageTexts);
  for (int s = 1; s < slots; ++s) {
    if (manuscriptAreaT[s] == nullptr) continue;
    streams[size_t(s)].assign(manuscriptAreaT[s], manuscriptAreaT[s] + manuscriptPtrT[s]);
    ends[size_t(s)] = SystemEnds(streams[size_t(s)], version);
    systems = std::max(systems, ends[size_t(s)].size());
    total += RectItems(streams[size_t(s)], 0, int32_t(streams[size_t(s)].size()), version);
  }
  // Only with the rectangles in step with the items: a bar's removals and
  // insertions move rectangles, and a wrong index would move others'.
  if (total != readScan.nObjRects) {
    std::fprintf(stderr, "tallowmere: the page's object rectangles are not in step with its items: "
                         "its rhythm is left as read\n");
    return;
  }
  std::vector<TimeSig> ts(static_cast<size_t>(slots));
  const int scoreSystems = ScoreSystems();
  for (int s = 1; s < slots; ++s) {
    int beats = -1, code = -1, length = -1;
    if (rhythm::calcStaveTimeSig(scoreSystems + 1, &beats, &code, &length, false))
      ts[size_t(s)] = {beats, code};
  }
  int rect = 0;
  std::vector<int32_t> starts(static_cast<size_t>(slots), 0);
  for (size_t i = 0; i < systems; ++i) {
    for (int s = 1; s < slots; ++s) {
      std::vector<uint8_t>& bytes = streams[size_t(s)];
      if (i >= ends[size_t(s)].size()) continue;
      // From the second system on, a signature found by lookup replaces the one carried over from
      // the system before, which stays when the lookup fails.
      if (i > 0) {
        int beats = -1, code = -1, length = -1;
        if (rhythm::calcStaveTimeSig(int(i), &beats, &code, &length, true)) ts[size_t(s)] = {beats, code};
      }
      int32_t to = ends[size_t(s)][i];
      const int32_t from = starts[size_t(s)];
      const int32_t oldTo = to;
      CorrectSystem(bytes, from, to, rect, ts[size_t(s)], s);
      // This end and the slot's later ones shift by what the system gained: ends 100 and 220 with
      // four bytes gained become 104 and 224, and the next system starts at 104.
      for (size_t k = i; k < ends[size_t(s)].size(); ++k) ends[size_t(s)][k] += to - oldTo;
      starts[size_t(s)] = to;
    }
    if (i < textsAfter.size()) rect += textsAfter[i];
  }
  for (int s = 1; s < slots; ++s) {
    if (manuscriptAreaT[s] == nullptr) continue;
    const int32_t delta = int32_t(streams[size_t(s)].size()) - manuscriptPtrT[s];
    if (delta != 0 && !MoreManMemT(s, delta)) continue;  // the stream keeps its bars as read
    std::copy(streams[size_t(s)].begin(), streams[size_t(s)].end(), manuscriptAreaT[s]);
    manuscriptPtrT[s] = int32_t(streams[size_t(s)].size());
  }
}

// Bars past the 64th of a system, or in systems past the 13th, are not surveyed, so their
// signatures are left alone.
constexpr int kSurveySystems = 13;
constexpr int kSurveyBars = 64;

// Candidate time signatures: beats, beat code (bar length beats << code << 3).
const int kCandidates[][2] = {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {1, 4}, {2, 4}, {3, 4}, {4, 4},
                              {6, 4}, {9, 4}, {11, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}};

// Four beats of code 5 give (4 << 5) << 3 = 1024. Signatures can share a length: 1 beat of code 6,
// 4 of code 4 and 2 of code 5 all give 512, so the note values have to decide between them.
int CandidateLength(int k) { return (kCandidates[k][0] << kCandidates[k][1]) << 3; }
bool IsCandidateLength(int length) {
  for (int k = 0; k < 15; ++k)
    if (CandidateLength(k) == length) return true;
  return false;
}

// One bar across all slots, matched by its place in the system. `from` and `to` both 0 mean that
// nothing is recorded for the slot.
struct SurveyBar {
  int endType = 0;    // type of the closing barline, -1 an end marker
  int agreed = -1;    // -1 no such bar, 0 none agreed
  int agreeing = 0;
  int notes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int32_t from[kMaxScoreSlots] = {};  // per slot, the bar's items; -1 none
  int32_t to[kMaxScoreSlots] = {};
  int length[kMaxScoreSlots] = {};    // per slot, its measured length (-1 voices disagree)
};

void CountNoteValues(const rhythm::SlotTable& t, int notes[8]) {
  using namespace rhythm;
  for (int s = 0; s < t.slots; ++s)
    for (int c = 0; c < t.count[s]; ++c) {
      const noterestid& e = t.ev[s][c];
      if (e.durCode < 0 || e.durCode > 7 || (e.flags & kGrace)) continue;
      // Short chords that continue a beam are skipped here, because the beam's first chord gathers
      // them below.
      if (e.flags & kContinuation) {
        if (e.durCode > 4 || !(e.flags & kChord)) ++notes[e.durCode];
      } else if (e.durCode > 4 || !(e.flags & kBeamed) || !(e.flags & kChord)) {
        ++notes[e.durCode];
      } else {
        // The notes that follow a beam's first count together as the value
        // they add up to.
        int sum = 0;
        // Each following table slot has to hold a continuing chord of the same voice and stem
        // side, and the first without one ends the beam. The sum leaves out the first chord and is
        // rounded up to an undotted value: where values double from code to code, four equal notes
        // sum to three and count as the value of four.
        for (int x = s + 1; x < t.slots; ++x) {
          const noterestid* next = nullptr;
          for (int k = 0; k < t.count[x] && !next; ++k) {
            const noterestid& o = t.ev[x][k];
            if (o.voice == e.voice && (o.flags & kChord) && (o.flags & kContinuation) &&
                (o.flags & kStemSide) == (e.flags & kStemSide) && o.durCode <= 4)
              next = &o;
          }
          if (!next) break;
          sum += next->duration;
        }
        int code = 0;
        while (code < 7 && rhythm::calcDuration(code, 0) < sum) ++code;
        ++notes[code];
      }
    }
}

// Settles the page's time signatures from its bars: the bars are surveyed
// (each slot's length where its voices agree, the note values), and at the
// points where the bars' length changes a placeholder is written over with
// the time signature the bars call for.
void SettleTimeSignatures(int slots) {
  const int version = Version();
  std::unique_ptr<rhythm::SlotTable> table(new (std::nothrow) rhythm::SlotTable);
  std::unique_ptr<SurveyBar[]> bars(new (std::nothrow) SurveyBar[kSurveySystems * kSurveyBars]);
  if (!table || !bars) return;
  auto bar = [&](int k, int l) -> SurveyBar& { return bars[size_t(k * kSurveyBars + l)]; };
  for (int s = 1; s < slots; ++s) {
    if (manuscriptAreaT[s] == nullptr) continue;
    const uint8_t* data = manuscriptAreaT[s];
    const int32_t length = manuscriptPtrT[s];
    int k = 0, l = 0;
    int32_t start = 0;
    for (int32_t at = 0; at < length && k < kSurveySystems;) {
      const int len = ItemLengthAt(data, length, at, version);
      if (len <= 0) break;
      const uint8_t b0 = data[at];
      if ((b0 & 7) == kItemBarline && (b0 >> 3) <= 16) {
        if (l < kSurveyBars) {
          SurveyBar& b = bar(k, l);
          b.endType = (b0 & 0x80) ? -1 : b0 >> 3;
          if (b.agreed < 0) b.agreed = 0;
          for (int x = 1; x < kMaxScoreSlots; ++x)
            if (x != s && b.from[x] == 0 && b.to[x] == 0) b.from[x] = -1;
          b.from[s] = start;
          b.to[s] = at;
          rhythm::makeEasyMusic(data, start, at, version, -1, nullptr, *table);
          int V[4];
          rhythm::barTiming(*table, V, nullptr);
          b.length[s] = rhythm::equalVoiceTiming(V, -1);
          CountNoteValues(*table, b.notes);
        }
        start = at + len;
        if (b0 == kEndOfLine) ++k, l = 0;
        else ++l;
      }
      at += len;
    }
  }
  auto exists = [&](int k, int l) {
    return k < kSurveySystems && l < kSurveyBars && bar(k, l).agreed >= 0;
  };
  auto present = [&](const SurveyBar& b, int s) { return b.from[s] >= 0 && (b.from[s] || b.to[s]); };
  for (int k = 0; k < kSurveySystems; ++k)
    for (int l = 0; l < kSurveyBars; ++l) {
      if (!exists(k, l)) continue;
      SurveyBar& b = bar(k, l);
      // The agreed length is the candidate length shared by the most slots, and a tie goes to the
      // lower slot. Slots measuring 1024, 768 and 1024 give 1024 with two agreeing. With no
      // candidate length it is 0.
      int best = 0, bestCount = 0;
      for (int s = 1; s < slots; ++s) {
        if (!present(b, s) || !IsCandidateLength(b.length[s])) continue;
        int n = 0;
        for (int x = 1; x < slots; ++x)
          if (present(b, x) && b.length[x] == b.length[s]) ++n;
        if (n > bestCount) best = b.length[s], bestCount = n;
      }
      b.agreed = best;
      b.agreeing = bestCount;
    }

  TimeSig cur;
  {
    int beats = -1, code = -1, length = -1;
    if (rhythm::calcStaveTimeSig(ScoreSystems() + 1, &beats, &code, &length, false)) cur = {beats, code};
  }
  auto curLength = [&]() { return cur.beats < 0 ? -1 : (cur.beats << cur.code) << 3; };
  // While above 0, a signature may be written without the next bar's agreement. It is set to 2 and
  // lowered after each bar, so it covers the bar that set it and the one after.
  int countdown = 0;
  bool first = true;
  for (int k = 0; k < kSurveySystems; ++k)
    for (int l = 0; l < kSurveyBars; ++l) {
      if (!exists(k, l)) continue;
      SurveyBar& b = bar(k, l);
      const SurveyBar* next = exists(k, l + 1) ? &bar(k, l + 1) : exists(k + 1, 0) ? &bar(k + 1, 0) : nullptr;
      // True for the last bar before a new length and for the last bar surveyed.
      const bool change = b.agreed != 0 && (!next || (next->agreed != 0 && next->agreed != b.agreed));
      if (change) {
        // A change is accepted at the first bar, at a barline of non-zero type or while the
        // countdown runs. Elsewhere the bar's length is dropped, so it cannot call for a
        // signature.
        if (b.endType > 0 || first || countdown > 0) countdown = 2;
        else b.agreed = 0;
      } else if (b.endType > 0) {
        countdown = 2;
      }
      first = false;
      // A disputed length: the bars searched against the signature in force.
      if (b.agreed > 0 && curLength() > 0 && b.agreed != curLength()) {
        // Each slot is read again under the signature in force. If at least as many slots fit it
        // as agreed on the other length, the bar takes the length in force: with 1024 in force and
        // three slots agreed on 768, three that fit 1024 settle it.
        int agreeing = 0;
        for (int s = 1; s < slots; ++s) {
          if (!present(b, s) || manuscriptAreaT[s] == nullptr) continue;
          rhythm::makeEasyMusic(manuscriptAreaT[s], b.from[s], b.to[s], version, -1, nullptr, *table);
          int V[4], m = 0;
          rhythm::makenewRhythm(*table, cur.beats, cur.code, V, &m, s);
          if (rhythm::equalVoiceTiming(V, -1) == curLength()) ++agreeing;
        }
        if (agreeing >= b.agreeing) b.agreed = curLength();
      }
      const int Z = b.agreed;
      // Shared by the bar's slots and carried to the next bar, so the last slot to set it decides.
      TimeSig found = cur;
      for (int s = 1; s < slots; ++s) {
        if (!present(b, s) || manuscriptAreaT[s] == nullptr) continue;
        uint8_t* data = manuscriptAreaT[s];
        bool realSeen = false;
        for (int32_t at = b.from[s]; at < b.to[s];) {
          const int len = ItemLengthAt(data, b.to[s], at, version);
          if (len <= 0) break;
          const int kind = data[at] & 7;
          if (kind == kItemChord || kind == kItemRest) break;
          if (kind == kItemTimeSig && len == 2) {
            const bool placeholder = (data[at + 1] & 0x80) != 0;
            const int beats = data[at] >> 3, code = data[at + 1] & 7;
            // A real signature that already gives the agreed length is kept, and the slot is done.
            if (!placeholder && ((beats << code) << 3) == Z) {
              found = {beats, code};
              break;
            }
            if (!placeholder) found = {beats, code}, realSeen = true;
            const bool nextAgrees = next && next->agreed == Z;
            // Writing needs an agreed length other than the one in force, in a bar not closed by
            // an end marker. Outside the countdown the next bar has to agree as well, and a
            // placeholder behind a real signature is passed over.
            if (Z > 0 && b.endType != -1 && Z != curLength() &&
                (countdown > 0 || (nextAgrees && !(placeholder && realSeen)))) {
              int pick = -1, most = -1;
              // The candidate of length Z whose beat value occurs most in the bar wins, and a
              // later entry wins a tie. For Z 512 with notes[4] at 3, notes[5] at 5 and notes[6]
              // at 0, that is 2 beats of code 5.
              for (int c = 0; c < 15; ++c)
                if (CandidateLength(c) == Z && b.notes[kCandidates[c][1]] >= most)
                  pick = c, most = b.notes[kCandidates[c][1]];
              if (pick >= 0) {
                const int beats2 = kCandidates[pick][0], code2 = kCandidates[pick][1];
                // Two bytes replace two bytes, so the offsets taken in the survey still hold.
                // Three beats of code 5 become 27 and, within the countdown, 13. The top bit ends
                // up clear, so CorrectSystem reads a real signature here.
                data[at] = uint8_t((beats2 << 3) | 3);
                // The common-time symbol belongs to 4/4 only.
                data[at + 1] = uint8_t(code2 + (countdown > 0 ? 8 : 0x40) +
                                       (beats2 == 4 && code2 == 5 ? 0x20 : 0));
                found = {beats2, code2};
                if (placeholder) break;
              }
            }
          }
          at += len;
        }
      }
      cur = found;
      if (countdown > 0) --countdown;
    }
}

}  // namespace

int FinishPage() {
  const int slots = std::min(readScan.nScoreStaves, int(kMaxScoreSlots));
  if (AdvancedCorrection) {
    // Signatures are settled first because CorrectPage reads them from the streams while
    // correcting the bars.
    SettleTimeSignatures(slots);
    CorrectPage(slots);
  }
  for (int s = 1; s < slots; ++s) {
    if (manuscriptAreaT[s] == nullptr) continue;
    uint8_t* stream = manuscriptAreaT[s];
    // The length is read after the correction, which may have changed it. The passes depend on
    // their order: measure the slurs, turn some into ties, delete the rest.
    int32_t length = manuscriptPtrT[s];
    setSTTiming(stream, 0, length);
    setSlurs(stream, 0, length, s);
    invalidateSlurs(stream, 0, length);
  }
  // These counts describe the page just finished and must not be carried over to another.
  pagebuild::PageTextRects().clear();
  return 1;
}
