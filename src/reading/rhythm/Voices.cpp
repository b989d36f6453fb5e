// Voice assignment: slot rules and the segment search.
#include "reading/rhythm/Voices.h"

#include <algorithm>
#include <memory>
#include <new>

#include "document/ManuscriptStore.h"

bool OneVoice = false;

namespace rhythm {

constexpr int kLevels = 16;

// A segment of the search: the slots [start, end] that move as one piece
// when the scan starts at a given slot. The scan reads no voice but the
// removal mark, and the search changes voices 0 and 1 only, so a search
// finds the same segment from a slot every time.
struct Segment {
  bool known = false;
  bool found = false;
  int start = -1, end = -1;
};

struct VoiceScratch {
  // The search moves the segments of one table in place and puts each
  // level's segment back as it leaves it. saved[d]: the voices of level d's
  // segment as it found them.
  SlotTable search;
  int16_t saved[kLevels][kSlots * kCells];
  Segment segment[kSlots];
  // timing[d][k]: the bar timing of the table after its first k slots, as
  // level d last measured it (from its segment's start on); root: the table
  // the search started from.
  BarTimingState timing[kLevels][kSlots + 1];
  BarTimingState root[kSlots + 1];
  SlotTable best;
  SlotTable work;
  SlotTable copy;
  int bestScore = 0;
  int bestSecond = 0;
  int calls = 0;
  int tsTop = -1;
  int tsBot = -1;
};

namespace {

// The scratch is made once and kept for the next bar (making and clearing
// it for every bar of a page cost more than most bars' search); g_scratch
// points at it while a scope holds it.
std::unique_ptr<VoiceScratch> g_kept;
VoiceScratch* g_scratch = nullptr;
int g_scopes = 0;

bool Stemmed(const noterestid& e) { return (e.flags & (kChord | kStemmed)) == (kChord | kStemmed); }
bool GraceChord(const noterestid& e) { return (e.flags & kChord) && (e.flags & kGrace); }
int Side(const noterestid& e) { return (e.flags & kStemSide) ? 1 : 0; }

int BarLength(int beats, int code) {
  if (beats < 0 || code < 0) return -1;
  return (beats << code) << 3;
}

// The difference measure of an assignment and its largest event count.
// `timing[from]` holds the timing after the table's first `from` slots; the
// timing after each later slot is written into `timing`.
int Measure(const SlotTable& t, int from, BarTimingState* timing, int barLength, int* largest) {
  for (int s = from; s < t.slots; ++s) {
    timing[s + 1] = timing[s];
    TimeSlot(t, s, timing[s + 1]);
  }
  int lengths[4];
  std::copy(timing[t.slots].lengths, timing[t.slots].lengths + 4, lengths);
  *largest = timing[t.slots].LargestCount();
  if (barLength != -1) {
    equaliseMissingRests(lengths, barLength);
    return differenceInVoiceTiming(lengths, barLength);
  }
  return differenceInVoiceTiming(lengths, -1);
}

void AssignSlot(noterestid* ev, int count, int voices) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool conflict = false;
    for (int i = 0; i < count; ++i) {
      noterestid& e = ev[i];
      if (e.voice == kRemoved) continue;
      int v = 0;
      if (voices == 1 || e.durCode == 15) {
        v = 0;
      } else if (GraceChord(e)) {
        v = Side(e);
      } else if (attempt == 0 && Stemmed(e)) {
        v = (e.flags & kStemAsWritten) ? 1 : 0;
        const int mid = (e.lowPos + e.highPos) / 2;
        for (int j = 0; j < count; ++j) {
          const noterestid& o = ev[j];
          if (j == i || o.voice == kRemoved || !Stemmed(o) || GraceChord(o)) continue;
          if ((o.flags & kStemAsWritten) != (e.flags & kStemAsWritten)) continue;
          const int om = (o.lowPos + o.highPos) / 2;
          if (om > mid || (om == mid && j < i)) {
            v += 2;
            break;
          }
        }
      } else {
        const int key = ((e.flags & kStemAsWritten) ? 1 : 0) + (e.top + e.bottom) / 2;
        for (int j = 0; j < count; ++j) {
          const noterestid& o = ev[j];
          if (j == i || o.voice == kRemoved || GraceChord(o)) continue;
          const int ok = ((o.flags & kStemAsWritten) ? 1 : 0) + (o.top + o.bottom) / 2;
          if (ok < key || (ok == key && j < i)) ++v;
        }
        if (v > 3) {
          conflict = true;
          v = 3;
        }
      }
      e.voice = int16_t(v);
    }
    if (attempt == 1 || voices <= 1) break;
    bool same = conflict;
    for (int i = 0; i < count && !same; ++i)
      for (int j = i + 1; j < count && !same; ++j)
        if (ev[i].voice != kRemoved && ev[j].voice == ev[i].voice && !GraceChord(ev[i]) &&
            !GraceChord(ev[j]))
          same = true;
    if (!same) break;
  }
  if (voices > 1)
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < count; ++j) {
        noterestid& a = ev[i];
        noterestid& b = ev[j];
        if (i == j || a.voice == kRemoved || b.voice == kRemoved) continue;
        if (!Stemmed(a) || !Stemmed(b) || GraceChord(a) || GraceChord(b)) continue;
        // a: stem flag clear, b: set; a must have the lower voice
        if ((a.flags & kStemAsWritten) || !(b.flags & kStemAsWritten)) continue;
        if (a.voice > b.voice) std::swap(a.voice, b.voice);
      }
  for (int i = 0; i < count; ++i)
    if (ev[i].voice == 2 || ev[i].voice == 3) ev[i].voice = int16_t(ev[i].voice - 2);
}

void StartSearch(SlotTable& table, int a, int d, const BarTimingState* timing);
void Search(SlotTable& table, int a, int d, const BarTimingState* timing);

// The search's root measure: the timing of `t` from its first slot on.
int MeasureRoot(const SlotTable& t, BarTimingState* timing, int barLength, int* largest) {
  timing[0] = BarTimingState::Start();
  return Measure(t, 0, timing, barLength, largest);
}

// A marked chord `e` may sound with the events of the slot so far: it is a
// stemmed chord and none of them is a stemmed chord with its stem
// direction as written.
bool StemAsOther(const noterestid* events, int count, const noterestid& e) {
  if (!Stemmed(e) || GraceChord(e)) return false;
  for (int c = 0; c < count; ++c) {
    const noterestid& o = events[c];
    if (o.voice == kRemoved || !Stemmed(o) || GraceChord(o)) continue;
    if ((o.flags & kStemAsWritten) == (e.flags & kStemAsWritten)) return false;
  }
  return true;
}

int VoiceCount(const SlotTable& t) {
  int most = 1;
  for (int s = 0; s < t.slots; ++s) {
    int n = 0;
    for (int c = 0; c < t.count[s]; ++c)
      if (t.ev[s][c].voice != kRemoved && !GraceChord(t.ev[s][c])) ++n;
    most = std::max(most, n);
  }
  return most;
}

}  // namespace

VoiceScratchScope::VoiceScratchScope() {
  if (g_scratch == nullptr) {
    if (!g_kept) g_kept.reset(new (std::nothrow) VoiceScratch);
    if (!g_kept) return;
    g_scratch = g_kept.get();
  }
  ++g_scopes;
  m_Made = true;
}

VoiceScratchScope::~VoiceScratchScope() {
  if (!m_Made) return;
  if (--g_scopes == 0) g_scratch = nullptr;
}

int concurrentVoices(const noterestid* events, int count) {
  bool seen[4] = {false, false, false, false};
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const int v = events[k].voice;
    if (v >= 0 && v < 4 && !seen[v]) {
      seen[v] = true;
      ++n;
    }
  }
  return n;
}

bool isSingleVoiceNote(const noterestid* events, int count) {
  return concurrentVoices(events, count) == 1;
}

void CopyTable(SlotTable& to, const SlotTable& from) {
  for (int s = 0; s < from.slots; ++s) {
    to.count[s] = from.count[s];
    std::copy(from.ev[s], from.ev[s] + from.count[s], to.ev[s]);
  }
  for (int s = from.slots; s < to.slots; ++s) to.count[s] = 0;
  to.slots = from.slots;
}

bool setVoicesMeat(SlotTable& table, int beats, int beatCode, int stave) {
  VoiceScratchScope scope;
  if (!scope.Ok()) return false;
  VoiceScratch& g = *g_scratch;
  g.tsTop = beats;
  g.tsBot = beatCode;
  const int barLength = BarLength(beats, beatCode);
  // The rule passes' tables are the scratch's own: the caller's table is
  // never one of these.
  SlotTable& work = g.work;
  SlotTable& copy = g.copy;
  CopyTable(copy, table);
  const bool tab = stave >= 0 && stave < kPageSlots && TabStave[stave] != 0;
  // Pass 0 splits every marked chord off, pass 1 keeps every slot whole.
  // When neither gives voices that agree, pass 2 splits a marked stemmed
  // chord off only where a chord of its stem direction already stands in
  // the slot: a chord beside the head of the other voice may sound with it,
  // one beside its own voice's is the next time (an upper voice's quarter
  // either side of the lower voice's half, the half just clear of the
  // first).
  for (int pass = 0; pass < 3; ++pass) {
    work.slots = 0;
    int splits = 0, keptWhole = 0;
    for (int s = 0; s < copy.slots; ++s) {
      if (work.slots >= kSlots) break;
      int w = work.slots++;
      work.count[w] = 0;
      bool keptBefore = false;
      for (int c = 0; c < copy.count[s]; ++c) {
        const noterestid& e = copy.ev[s][c];
        bool split = pass != 1 && (e.flags2 & kSplitMark) && keptBefore && copy.slots + splits <= 255 &&
                     work.slots < kSlots;
        if (split && pass == 2 && StemAsOther(work.ev[w], work.count[w], e)) {
          split = false;
          ++keptWhole;
        }
        if (split) {
          ++splits;
          w = work.slots++;
          work.count[w] = 0;
        }
        work.ev[w][work.count[w]++] = e;
        if (e.voice < kRemoved) keptBefore = true;
      }
    }
    // Pass 2 with every split made again is pass 0 once more.
    if (pass == 2 && keptWhole == 0) break;
    const int voices = (OneVoice || tab) ? 1 : VoiceCount(work);
    for (int s = 0; s < work.slots; ++s) AssignSlot(work.ev[s], work.count[s], voices);
    if (pass == 0) CopyTable(table, work);
    int largest = 0;
    if (voices == 1) {
      // Split slots read as one voice that does not fill a bar of known
      // length: the slots kept whole may hold two voices sounding together
      // (heads a second apart, stems opposite), and the second pass tries
      // them; it replaces the split reading only when it fills the bar.
      if (pass == 0 && splits > 0 && beats > 0 && beatCode > 0 &&
          MeasureRoot(work, g.root, barLength, &largest) != 0)
        continue;
      break;
    }
    const int diff = MeasureRoot(work, g.root, barLength, &largest);
    CopyTable(g.best, work);
    g.bestScore = diff;
    g.bestSecond = largest;
    g.calls = 0;
    if (diff != 0 || (beats > 0 && beatCode > 0)) StartSearch(work, 0, 0, g.root);
    if (g.bestScore == 0) {
      CopyTable(table, g.best);
      break;
    }
  }
  return true;
}

void recurseVoices(const SlotTable& table, int a, int d) {
  if (g_scratch == nullptr) return;
  VoiceScratch& g = *g_scratch;
  CopyTable(g.search, table);
  int largest = 0;
  MeasureRoot(g.search, g.root, -1, &largest);
  StartSearch(g.search, a, d, g.root);
}

namespace {

// The segment scan from slot a.
Segment FindSegment(const SlotTable& L, int a) {
  const int n = L.slots;
  bool open[2] = {false, false};
  int start = -1, end = -1;
  bool crowd = false;
  bool found = false;
  int guard = 0;
  for (int s = a; s < n && !found && guard < 4 * kSlots; ++guard) {
    int live = 0;
    for (int c = 0; c < L.count[s]; ++c)
      if (L.ev[s][c].voice != kRemoved) ++live;
    if (live == 0) {
      ++s;
      continue;
    }
    bool shortSide[2] = {false, false};
    bool closed = false;
    bool endBefore = false;
    for (int c = 0; c < L.count[s] && !endBefore; ++c) {
      const noterestid& e = L.ev[s][c];
      if (e.voice == kRemoved) continue;
      const int side = Side(e);
      if (e.flags & kChord) {
        if (e.durCode <= 5) shortSide[side] = true;
        if (open[0] || open[1]) {
          if ((e.flags & kContinuation) || e.durCode > 5) continue;
          open[side] = false;
          if (start != -1 && start < s && !open[0] && !open[1]) endBefore = true;
          else closed = true;
        } else if (e.flags & kContinuation) {
        } else if (!(e.flags & kBeamed)) {
          start = end = s;
        } else {
          start = s;
          open[side] = true;
          crowd = false;
        }
      } else {
        if (start >= s || (!open[0] && !open[1])) start = end = s;
        else endBefore = true;
      }
    }
    if (!endBefore) {
      if (live >= 2) crowd = true;
      if ((open[0] && shortSide[1]) || (open[1] && shortSide[0])) {
        if (start != -1 && start < s && live == 1 && closed) endBefore = true;
        else crowd = true;
      }
    }
    const bool rescan = endBefore;
    if (endBefore) {
      end = s - 1;
      open[0] = open[1] = false;
    }
    if (start != -1 && end != -1 && !open[0] && !open[1]) {
      if (!crowd) {
        found = true;
        break;
      }
      start = end = -1;
      crowd = false;
    }
    if (!rescan) ++s;
  }
  if (!found && start != -1 && (open[0] || open[1]) && !crowd) {
    end = n - 1;
    found = true;
  }
  Segment seg;
  seg.known = true;
  seg.found = found && start != -1 && end != -1 && end + 1 > a;
  seg.start = start;
  seg.end = end;
  return seg;
}

void StartSearch(SlotTable& table, int a, int d, const BarTimingState* timing) {
  if (g_scratch == nullptr) return;
  for (Segment& s : g_scratch->segment) s.known = false;
  Search(table, a, d, timing);
}

// `timing` holds the bar timing of `table` after each of its first k slots
// for every k from `a` on: the slots before the segment this call moves are
// the caller's, so only the rest of the bar is measured again. The table
// comes back as it came.
void Search(SlotTable& L, int a, int d, const BarTimingState* timing) {
  if (g_scratch == nullptr || a >= L.slots || d >= kLevels) return;
  VoiceScratch& g = *g_scratch;
  ++g.calls;
  if (g.calls > 2048 / std::max(1, d / 4)) return;
  if (!g.segment[a].known) g.segment[a] = FindSegment(L, a);
  const Segment seg = g.segment[a];
  if (!seg.found) return;
  const int start = seg.start, end = seg.end;
  Search(L, end + 1, d + 1, timing);
  int16_t* saved = g.saved[d];
  for (int s = start, i = 0; s <= end; ++s)
    for (int c = 0; c < L.count[s]; ++c) saved[i++] = L.ev[s][c].voice;
  const int barLength = BarLength(g.tsTop, g.tsBot);
  for (int v = 0; v < 2; ++v) {
    bool changed = false;
    for (int s = start; s <= end; ++s) {
      if (concurrentVoices(L.ev[s], L.count[s]) >= 2) continue;
      for (int c = 0; c < L.count[s]; ++c) {
        noterestid& e = L.ev[s][c];
        if (e.voice == kRemoved || e.voice == v) continue;
        e.voice = int16_t(v);
        changed = true;
      }
    }
    if (!changed) continue;
    int largest = 0;
    BarTimingState* own = g.timing[d];
    own[start] = timing[start];
    const int diff = Measure(L, start, own, g.tsTop != -1 ? barLength : -1, &largest);
    if (diff < g.bestScore || (diff == g.bestScore && largest - v > g.bestSecond)) {
      CopyTable(g.best, L);
      g.bestScore = diff;
      g.bestSecond = largest - v;
    }
    Search(L, end + 1, d + 1, own);
  }
  for (int s = start, i = 0; s <= end; ++s)
    for (int c = 0; c < L.count[s]; ++c) L.ev[s][c].voice = saved[i++];
}

}  // namespace

void setVoicesMeat_OLD(SlotTable& table, int beats, int beatCode, int stave) {
  VoiceScratchScope scope;
  if (!scope.Ok()) return;
  VoiceScratch& g = *g_scratch;
  g.tsTop = beats;
  g.tsBot = beatCode;
  table.slots = std::min(table.slots, kSlots);
  int voices = 0;
  for (int s = 0; s < table.slots; ++s) {
    int n = 0;
    for (int c = 0; c < table.count[s]; ++c)
      if (table.ev[s][c].voice != kRemoved) {
        table.ev[s][c].voice = 0;
        ++n;
      }
    voices = std::max(voices, n);
  }
  const bool tab = stave >= 0 && stave < kPageSlots && TabStave[stave] != 0;
  if (OneVoice || tab) voices = 1;
  for (int s = 0; s < table.slots; ++s) AssignSlot(table.ev[s], table.count[s], std::max(voices, 1));
  if (voices <= 1) return;
  int largest = 0;
  CopyTable(g.best, table);
  g.bestScore = MeasureRoot(table, g.root, BarLength(beats, beatCode), &largest);
  g.bestSecond = largest;
  g.calls = 0;
  StartSearch(table, 0, 0, g.root);
  if (g.bestScore == 0) CopyTable(table, g.best);
}

int32_t setVoices(std::vector<uint8_t>& stream, int32_t from, int32_t to, int version, int objIndex,
                  readscanattr* scan, int beats, int beatCode, int stave, size_t maxLength) {
  std::unique_ptr<SlotTable> table(new (std::nothrow) SlotTable);
  if (!table) return to;
  VoiceScratchScope scope;
  if (!scope.Ok()) return to;
  if (!makeEasyMusic(stream.data(), from, to, version, objIndex, scan, *table)) return to;
  if (!setVoicesMeat(*table, beats, beatCode, stave)) return to;
  const int32_t end = setEasyMusic(stream, from, to, version, *table, objIndex, scan, nullptr, maxLength);
  return end < 0 ? to : end;
}

}  // namespace rhythm
