// Rhythm change judgements and the correction search.
#include "reading/rhythm/Rhythm.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "reading/rhythm/Voices.h"

namespace rhythm {

// Both entry points set these three before the search starts. allowedTsig and VoiceAndMeasure read
// the first two, and each node takes its bar length from Gbarbeats.
int Gtsigtop = -1;
int Gtsigbot = -1;
int Gbarbeats = -1;
int nMNRCalls = 0;

namespace {

// Deepest level that has tables of its own. The root is level 0 and a node at level 4 returns
// unscored, so a scored variant combines at most three changes.
constexpr int kMaxDepth = 3;
// Calls past this count return at once, while nodes already open still finish their passes and
// score what they hold.
constexpr int kMaxNodes = 4096;

// A node's own table with its voices assigned, and its measure. Nearly
// every pass of a node leaves the node's table as it found it, and the voice
// assignment answers the same for the same table: it is done once a node.
struct VoicedTable {
  // Cleared when a node starts, because the level was last used for a different table.
  bool valid = false;
  SlotTable out;
  int lengths[4] = {0, 0, 0, 0};
  int largest = 0;
};

// One work table per level lets a child run its passes without disturbing its parent's table,
// which it reads as its input. The best fields are shared by all levels.
struct RhythmScratch {
  SlotTable work[kMaxDepth + 1];
  VoicedTable voiced[kMaxDepth + 1];
  SlotTable best;
  int bestVoice[4] = {0, 0, 0, 0};
  int bestScore = 0;
  // Largest voice's event count less the removals that were charged, so dropping events does not
  // pay by itself.
  int bestSingle = 0;
  bool bracket = false;
};

// Null while no correction runs; a node called then does nothing and answers 0.
RhythmScratch* g_r = nullptr;

bool IsChord(const noterestid& e) { return (e.flags & kChord) != 0; }
int Side(const noterestid& e) { return (e.flags & kStemSide) ? 1 : 0; }
bool Live(const noterestid& e) { return e.voice != kRemoved; }

// Each byte packs two digits: 0x35 matches 3 and 5. A value above 15 matches nothing, so a doubled
// count such as 18 is not found.
bool NibbleIs(const uint8_t bytes[5], int value) {
  for (int k = 0; k < 5; ++k)
    if ((bytes[k] & 15) == value || (bytes[k] >> 4) == value) return true;
  return false;
}

// In calcDuration's units: 4 beats of code 5 give (4 << 5) << 3 = 1024, four times the 256 of one
// code 5 event. -1 when either part is unknown.
int BarLength(int beats, int code) { return (beats < 0 || code < 0) ? -1 : (beats << code) << 3; }

bool SameTuplet(const noterestidTuplet& a, const noterestidTuplet& b) {
  return a.tupletLength == b.tupletLength && a.tupletEndSlot == b.tupletEndSlot &&
         a.tupletCount == b.tupletCount && a.tupletUnit == b.tupletUnit &&
         std::equal(a.tupletRect, a.tupletRect + 4, b.tupletRect) && a.tupletBracket == b.tupletBracket;
}

// Decides whether a kept answer may replace the table. A field changed by a pass but not compared
// here would be overwritten by the kept copy and the change lost.
bool SameEvent(const noterestid& a, const noterestid& b) {
  return a.voice == b.voice && a.duration == b.duration && a.top == b.top && a.bottom == b.bottom &&
         a.durCode == b.durCode && a.dots == b.dots && a.flags == b.flags && a.flags2 == b.flags2 &&
         a.lowPos == b.lowPos && a.highPos == b.highPos && a.stemForce == b.stemForce &&
         SameTuplet(a.tuplet, b.tuplet) && std::equal(a.fingering, a.fingering + 5, b.fingering) &&
         std::equal(a.fingeringRect, a.fingeringRect + 4, b.fingeringRect) &&
         a.fingeringFlags == b.fingeringFlags;
}

// The slots in use hold the same events.
bool SameTable(const SlotTable& a, const SlotTable& b) {
  if (a.slots != b.slots) return false;
  for (int s = 0; s < a.slots; ++s) {
    if (a.count[s] != b.count[s]) return false;
    for (int c = 0; c < a.count[s]; ++c)
      if (!SameEvent(a.ev[s][c], b.ev[s][c])) return false;
  }
  return true;
}

// The voices of `w` assigned as `setVoicesMeat` assigns them, and their
// lengths and largest event count as `barTiming` gives them; when `w` is
// the node's table `t` again, the answer kept for it at this depth.
void VoiceAndMeasure(RhythmScratch& g, int d, const SlotTable& t, SlotTable& w, int stave, int lengths[4],
                     int* largest) {
  VoicedTable& k = g.voiced[d];
  // Compared before setVoicesMeat runs, since that rewrites the voices in `w` and the two tables
  // could then differ.
  const bool same = SameTable(t, w);
  if (same && k.valid) {
    // The table is copied along with the lengths because a winning pass stores `w` itself as the
    // best variant.
    CopyTable(w, k.out);
    std::copy(k.lengths, k.lengths + 4, lengths);
    *largest = k.largest;
    return;
  }
  setVoicesMeat(w, Gtsigtop, Gtsigbot, stave);
  barTiming(w, lengths, largest);
  // The answer for a changed table belongs to that pass alone and is not kept.
  if (!same) return;
  CopyTable(k.out, w);
  std::copy(lengths, lengths + 4, k.lengths);
  k.largest = *largest;
  k.valid = true;
}

// Distance from a well filled bar, 0 being perfect. With a known length it is the worst voice's
// distance, after equaliseMissingRests has changed `v` in place; otherwise it is how far the
// voices disagree. For a bar of 1024, lengths 1024 and 768 become 1024 and 1024 and score 0.
int Timing(int v[4], int barLength) {
  if (barLength != -1) {
    equaliseMissingRests(v, barLength);
    return maxVoiceTimingDifference(v, barLength);
  }
  return differenceInVoiceTiming(v, -1);
}

}  // namespace

// Gates the dot judgements based on note proportions. An unknown signature (-1) fails, and so does
// one of 6 beats.
bool allowedTsig() { return Gtsigtop >= 2 && Gtsigtop <= 4 && (Gtsigbot == 5 || Gtsigbot == 6); }

// Starts at one event and takes at most one matching event of the same voice from each following
// slot, counting them in units of the start's length. The count, or a fingering digit, then gives
// the tuplet number. The outputs are written only on success.
bool canFitTuplet(SlotTable& t, int s, int cell, int* costOut, int* nOut, int* unitOut, int* lengthOut,
                  int* endOut, bool commit) {
  if (s < 0 || s >= t.slots || cell < 0 || cell >= t.count[s]) return false;
  const noterestid& st = t.ev[s][cell];
  if (st.dots || !Live(st) || (st.flags & kSmall)) return false;
  if ((st.flags & kContinuation) && !(st.flags & kBeamed)) return false;
  // A start that continues a run from the previous slot is refused: a beamed chord after one of
  // the same code, unless that one is beamed on the other side, or a rest after a beamed chord.
  if (s > 0) {
    for (int c = 0; c < t.count[s - 1]; ++c) {
      const noterestid& p = t.ev[s - 1][c];
      if (!Live(p) || p.voice != st.voice) continue;
      if (IsChord(st) && (st.flags & kContinuation) && p.durCode == st.durCode && !(p.flags & kSmall) &&
          !((p.flags & kBeamed) && p.durCode <= 4 && Side(p) != Side(st)))
        return false;
      if (!IsChord(st) && IsChord(p) && (p.flags & kBeamed)) return false;
    }
  }
  if (commit && tupletExistsAt(t, s, cell)) return false;
  // The first attempt also takes events of half or double length, the second only equal ones.
  // Three equal events followed by a double count 3 + 2 = 5 at first; without a digit to confirm
  // 5, the second attempt stops before the double and finds 3.
  for (int attempt = 1; attempt >= 0; --attempt) {
    int n = 1, end = s;
    const noterestid* prev = &st;
    bool rest = !IsChord(st);
    bool noBeam = rest || !(st.flags & kBeamed);
    // Two halves count as one unit, so the first sets pendingHalf and the second raises n. Start,
    // half, half, equal gives 1, 1, 2, 3. While one half is pending, nothing but another half is
    // taken.
    bool pendingHalf = false, halves = false, doubles = false;
    noterestid* fingered[32];
    int nFingered = 0;
    for (int x = s + 1; x < t.slots; ++x) {
      noterestid* taken = nullptr;
      for (int c = 0; c < t.count[x] && !taken; ++c) {
        noterestid& e = t.ev[x][c];
        if (!Live(e) || e.voice != st.voice) continue;
        if (IsChord(e) && IsChord(*prev)) {
          if ((e.flags & kBeamed) && e.durCode <= 4 && Side(e) != Side(*prev)) continue;
          if (!(e.flags & kContinuation) && (prev->flags & kBeamed)) continue;
        }
        // The start is undotted, so a dotted event cannot join.
        if (e.dots != st.dots) continue;
        const int dc = e.durCode - st.durCode;
        if (attempt == 0 && dc != 0) continue;
        if (attempt == 1 && (dc < -1 || dc > 1 || (pendingHalf && dc != -1))) continue;
        // Tested only when making a tuplet. validateTuplets passes `commit` clear, as the tuplet
        // it checks covers these very members and would refuse itself.
        if (commit && tupletExistsAt(t, x, c)) return false;
        if (IsChord(e) && (e.flags & (kGrace | kSmall))) continue;
        taken = &e;
      }
      // A slot without a match ends the run; gaps are not bridged.
      if (!taken) break;
      noterestid& e = *taken;
      if (!IsChord(e)) rest = true;
      else if (e.flags & kBeamed) noBeam = false;
      const int dc = e.durCode - st.durCode;
      if (dc == -1) {
        if (pendingHalf) {
          ++n;
          halves = true;
        }
        pendingHalf = !pendingHalf;
      } else if (dc == 1) {
        n += 2;
        doubles = true;
      } else {
        ++n;
      }
      if (IsChord(e) && (e.fingeringFlags & 1) && nFingered < 32) fingered[nFingered++] = &e;
      prev = &e;
      end = x;
    }
    if (IsChord(st) && (st.fingeringFlags & 1) && nFingered < 32) {
      // the start's own fingering counts with the others
      fingered[nFingered++] = &t.ev[s][cell];
    }
    const bool inSet = n == 3 || n == 5 || n == 6 || n == 7 || n == 9 || n == 10;
    if (!inSet) continue;
    // A digit equal to n confirms the count. A digit equal to 2n means the number is counted in
    // notes of half the length, so three events marked 6 become n = 6 with half the unit.
    int mult = 0;
    for (int k = 0; k < nFingered && !mult; ++k)
      if (NibbleIs(fingered[k]->fingering, n)) mult = 1;
    for (int k = 0; k < nFingered && !mult; ++k)
      if (NibbleIs(fingered[k]->fingering, 2 * n)) mult = 2;
    // Without a digit the evidence has to be stronger: equal lengths, a start code of at most 4,
    // at least one beamed chord, and no rest unless n is 3.
    if (!mult) {
      if (halves || doubles) continue;
      mult = 1;
      if ((rest && n > 3) || st.durCode > 4 || noBeam) return false;
    }
    n *= mult;
    // Costs 1 for 3, 2 for 5 and 3 for 6. A printed digit turns the cost into a gain of 1.
    int cost = std::max(1, n / 2);
    for (int k = 0; k < nFingered; ++k)
      if (NibbleIs(fingered[k]->fingering, n)) {
        cost = -1;
        // setEasyMusic writes a fingering back only with both low flag bits set, so clearing this
        // one keeps the tuplet number from also appearing as a fingering.
        if (commit) fingered[k]->fingeringFlags &= uint8_t(~2);
        break;
      }
    // For three events of code 4 the unit is 128 / 8 = 16, and TupletDuration(3, 48) gives 32:
    // three last as long as two.
    const int unit = (st.duration / 8) / mult;
    *costOut = cost;
    *nOut = n;
    *unitOut = unit;
    *lengthOut = TupletDuration(n, unit * n);
    *endOut = end;
    return true;
  }
  return false;
}

// Refits each marked tuplet from its first event after a change and drops it by zeroing its count
// when number, unit or length no longer agree. The stored unit is one less than the real one,
// hence the + 1.
void validateTuplets(SlotTable& t) {
  for (int s = 0; s < t.slots; ++s)
    for (int c = 0; c < t.count[s]; ++c) {
      noterestid& e = t.ev[s][c];
      if (!Live(e) || e.tuplet.tupletCount == 0) continue;
      int cost, n, unit, length, end;
      if (!canFitTuplet(t, s, c, &cost, &n, &unit, &length, &end, false) || n != e.tuplet.tupletCount ||
          unit != e.tuplet.tupletUnit + 1 || uint32_t(length) != e.tuplet.tupletLength)
        e.tuplet.tupletCount = 0;
    }
}

// Collects the codes of the chord's beam in both directions and proposes the nearest different
// one. In a beam of codes 4, 4, 3, 4 the 3 has own = 1 against three 4s, so 4 is proposed. The
// outputs are set even when the answer is false, so callers must test the answer first.
bool oddBeam(const SlotTable& t, int s, int cell, int* newCodeOut, int* costOut) {
  const noterestid& ch = t.ev[s][cell];
  if (!IsChord(ch) || ch.durCode > 4) return false;
  int own = 1, counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool lone = true;
  auto count = [&](const noterestid& e) {
    if (e.durCode == ch.durCode) ++own;
    else if (e.durCode >= 0 && e.durCode < 8) ++counts[e.durCode];
    lone = false;
  };
  // Walks back to the chord that opens the beam, or to the first slot without a beamed chord on
  // this side.
  if (ch.flags & kContinuation)
    for (int x = s - 1; x >= 0; --x) {
      const noterestid* found = nullptr;
      for (int c = 0; c < t.count[x] && !found; ++c) {
        const noterestid& e = t.ev[x][c];
        if (Live(e) && IsChord(e) && (e.flags & kBeamed) && Side(e) == Side(ch)) found = &e;
      }
      if (!found) break;
      count(*found);
      if (!(found->flags & kContinuation)) break;
    }
  if (ch.flags & kBeamed)
    for (int x = s + 1; x < t.slots; ++x) {
      const noterestid* found = nullptr;
      for (int c = 0; c < t.count[x] && !found; ++c) {
        const noterestid& e = t.ev[x][c];
        if (Live(e) && IsChord(e) && (e.flags & kContinuation) && Side(e) == Side(ch)) found = &e;
      }
      if (!found) break;
      count(*found);
    }
  // The chord is judged odd when its own code is no more frequent than the most frequent other
  // code.
  const int maxOther = *std::max_element(counts, counts + 8);
  int newCode = -1;
  for (int k = ch.durCode - 1; k >= std::max(ch.durCode - 3, 0); --k)
    if (counts[k]) {
      newCode = k;
      break;
    }
  const int below = newCode >= 0 ? ch.durCode - newCode : ch.durCode + 1;
  // A higher code replaces the lower candidate only when strictly nearer, so on equal distance the
  // lower one stays.
  for (int k = ch.durCode + 1; k <= std::min(ch.durCode + 3, 5); ++k)
    if (counts[k]) {
      if (k - ch.durCode < below) newCode = k;
      break;
    }
  // A chord with no beam partners is offered code 5. Pass 4 accepts single steps only, so this
  // takes effect just for a chord of code 4.
  if (lone) newCode = 5;
  *newCodeOut = newCode;
  *costOut = (ch.flags & (kContinuation | kBeamed)) ? 2 : 4;
  return newCode >= 0 && (own <= maxOther || (own <= 2 && maxOther == 0));
}

// Judges whether an undotted chord should be shorter. First it looks for a dotted chord just
// before it on the same side: after a dotted code 3 (96, undotted 64) a code 4 chord of 128 has
// half = 64, so code 3 is proposed at cost 2. Failing that, it takes the lower code of a beam
// neighbour.
bool dotandaThirdB(const SlotTable& t, int s, int cell, int* costOut, int* newCodeOut) {
  const noterestid& ch = t.ev[s][cell];
  if (!IsChord(ch) || ch.dots || ch.durCode <= 0) return false;
  const int L = ch.duration, half = L / 2;
  bool found = false;
  if (allowedTsig() && s > 0) {
    for (int c = 0; c < t.count[s - 1]; ++c) {
      const noterestid& p = t.ev[s - 1][c];
      if (!Live(p) || !IsChord(p) || Side(p) != Side(ch) || p.dots != 1) continue;
      const int u = (p.duration * 2) / 3;
      if (half - 1 <= u && u < L - 1) {
        *newCodeOut = ch.durCode - 1;
        *costOut = std::abs(u - half) <= 1 ? 2 : 3;
        found = true;
      }
    }
    if (found) return true;
  }
  if ((ch.flags & kContinuation) && s > 0)
    for (int c = 0; c < t.count[s - 1]; ++c) {
      const noterestid& p = t.ev[s - 1][c];
      if (Live(p) && IsChord(p) && !p.dots && (p.flags & kBeamed) && Side(p) == Side(ch) &&
          p.durCode < ch.durCode) {
        *newCodeOut = p.durCode;
        *costOut = 3;
        found = true;
        break;
      }
    }
  // The following neighbour is looked at even when the preceding one matched, and its code then
  // replaces the earlier proposal.
  if ((ch.flags & kBeamed) && s + 1 < t.slots)
    for (int c = 0; c < t.count[s + 1]; ++c) {
      const noterestid& p = t.ev[s + 1][c];
      if (Live(p) && IsChord(p) && !p.dots && (p.flags & kContinuation) && Side(p) == Side(ch) &&
          p.durCode < ch.durCode) {
        *newCodeOut = p.durCode;
        *costOut = 3;
        return true;
      }
    }
  return found;
}

// Judges whether a chord lacks a dot, from a chord on the same side in the next slot that lasts at
// most half as long. Code 5 (256) before code 4 (128) costs 2; before code 3 (64) it costs 3.
bool dotandaThirdA(const SlotTable& t, int s, int cell, int* costOut) {
  const noterestid& ch = t.ev[s][cell];
  if (!allowedTsig() || !IsChord(ch) || ch.dots || (ch.flags & kBeamed) || s + 1 >= t.slots) return false;
  const int half = ch.duration / 2;
  bool found = false;
  for (int c = 0; c < t.count[s + 1]; ++c) {
    const noterestid& p = t.ev[s + 1][c];
    if (!Live(p) || !IsChord(p) || Side(p) != Side(ch) || p.dots) continue;
    if (p.duration <= half + 1) {
      found = true;
      *costOut = p.duration >= half - 1 ? 2 : 3;
    }
  }
  return found;
}

// Judges whether a chord is stray enough to remove: no other live chord of code 6 or less lies on
// its side anywhere in the bar. Chords spanning more than one position and bars of three slots or
// fewer are refused.
bool solitaryNote(const SlotTable& t, int s, int cell, int* costOut) {
  const noterestid& ch = t.ev[s][cell];
  if (!IsChord(ch) || ch.highPos - ch.lowPos > 1 || t.slots <= 3) return false;
  // Another chord in the same slot is tolerated only at exactly the same positions.
  for (int c = 0; c < t.count[s]; ++c) {
    const noterestid& o = t.ev[s][c];
    if (c != cell && Live(o) && IsChord(o) && (o.lowPos != ch.lowPos || o.highPos != ch.highPos)) return false;
  }
  *costOut = 4;
  bool lonely = true;
  for (int x = 0; x < t.slots && lonely; ++x)
    for (int c = 0; c < t.count[x]; ++c) {
      const noterestid& o = t.ev[x][c];
      if ((x != s || c != cell) && Live(o) && IsChord(o) && o.durCode <= 6 && Side(o) == Side(ch)) {
        lonely = false;
        break;
      }
    }
  bool clash = false, otherInSlot = false;
  auto look = [&](int x) {
    if (x < 0 || x >= t.slots) return;
    for (int c = 0; c < t.count[x]; ++c) {
      const noterestid& o = t.ev[x][c];
      if (!Live(o) || !IsChord(o) || Side(o) == Side(ch)) continue;
      if (x == s) otherInSlot = true;
      if (o.durCode > 6 || ch.durCode > 6) continue;
      if ((ch.flags & kStemSide) ? ch.highPos >= o.lowPos : ch.highPos <= o.lowPos) clash = true;
    }
  };
  look(s);
  look(s - 1);
  bool ownBefore = false;
  if (s > 0)
    for (int c = 0; c < t.count[s - 1]; ++c) {
      const noterestid& o = t.ev[s - 1][c];
      if (Live(o) && IsChord(o) && o.durCode <= 6 && Side(o) == Side(ch)) ownBefore = true;
    }
  if (!ownBefore) look(s + 1);
  // A twin on the other side makes removal cheaper, and a position clash with a neighbour turns
  // the cost into a gain.
  if (otherInSlot) *costOut = 2;
  if (lonely && clash) *costOut = -1;
  return lonely;
}

// Looks no further than the next live chord in slot order. With three single starts in a row the
// second joins the first; being a continuation by then, it does not draw in the third.
void attachBeams(SlotTable& t) {
  for (int s = 0; s < t.slots; ++s)
    for (int c = 0; c < t.count[s]; ++c) {
      const noterestid& e = t.ev[s][c];
      if (!IsChord(e) || !Live(e) || !(e.flags & kBeamed) || (e.flags & kContinuation)) continue;
      noterestid* next = nullptr;
      for (int x = s + 1; x < t.slots && !next; ++x)
        for (int k = 0; k < t.count[x] && !next; ++k)
          if (Live(t.ev[x][k]) && IsChord(t.ev[x][k])) next = &t.ev[x][k];
      if (next && (next->flags & kBeamed) && !(next->flags & kContinuation) && Side(*next) == Side(e))
        next->flags |= kContinuation;
    }
}

// Runs eight passes, one per kind of change. Each change that applies is made in this level's
// table, handed to a child that looks for further changes, and undone. After its loop the pass
// scores its table against the best so far. `C` and `R` carry the cost and removals of the changes
// already made.
int makenewRhythm(const SlotTable& T, int C, int R, int b, int f, int d, int stave) {
  if (!g_r) return 0;
  ++nMNRCalls;
  if (nMNRCalls > kMaxNodes || d > kMaxDepth) return 0;
  RhythmScratch& g = *g_r;
  SlotTable& W = g.work[d];
  g.voiced[d].valid = false;
  const int barLength = Gbarbeats;
  for (int p = 1; p <= 8; ++p) {
    // Each pass needs a fresh copy, because scoring the previous one assigned voices in W.
    CopyTable(W, T);
    // Starting after the parent's change keeps one path from altering the same event twice and
    // from trying the same set of changes in every order.
    for (int s = b; s < W.slots; ++s)
      for (int c = (s == b ? f : 0); c < W.count[s]; ++c) {
        noterestid& e = W.ev[s][c];
        if (!Live(e)) continue;
        const noterestid saved = e;
        int C2 = C, R2 = R;
        bool applies = false;
        const bool chord = IsChord(e);
        int cost = 0, code = 0;
        switch (p) {
          // Pass 1 drops one dot.
          case 1:
            if (e.dots > 0) {
              --e.dots;
              e.duration = calcDuration(e.durCode, e.dots);
              C2 = C + 1;
              applies = true;
            }
            break;
          // Pass 2 makes a tuplet starting here.
          case 2: {
            int n, unit, length, end;
            if (canFitTuplet(W, s, c, &cost, &n, &unit, &length, &end, true)) {
              addEasyTuplet(e.tuplet, n, unit, length, end, g.bracket);
              C2 = C + cost;
              applies = true;
            }
            break;
          }
          // Pass 3 removes very long events and chords of code 15. A chord at a single position
          // outside the first slot earns 1 and is not counted as a removal; other chords and the
          // rests cost 2 and count as one.
          case 3:
            if (chord && (e.durCode == 7 || e.durCode == 8 || e.durCode == 15) &&
                (e.durCode == 8 || barLength != -1)) {
              e.voice = kRemoved;
              if (s != 0 && e.lowPos == e.highPos) {
                C2 = C - 1;
              } else {
                C2 = C + 2;
                R2 = R + 1;
              }
              applies = true;
            } else if (!chord && e.durCode >= 6 && e.durCode <= 8) {
              e.voice = kRemoved;
              C2 = C + 2;
              R2 = R + 1;
              applies = true;
            }
            break;
          // Pass 4 moves a chord one step towards the rest of its beam.
          case 4:
            if (chord && oddBeam(W, s, c, &code, &cost) && std::abs(code - e.durCode) == 1) {
              e.durCode = int16_t(code);
              e.duration = calcDuration(e.durCode, e.dots);
              C2 = C + cost;
              applies = true;
            }
            break;
          // Pass 5 shortens a chord to fit its neighbour.
          case 5:
            if (chord && dotandaThirdB(W, s, c, &cost, &code)) {
              e.durCode = int16_t(code);
              e.duration = calcDuration(e.durCode, e.dots);
              C2 = C + cost;
              applies = true;
            }
            break;
          // Pass 6 adds a missing dot.
          case 6:
            if (chord && dotandaThirdA(W, s, c, &cost)) {
              e.dots = 1;
              e.duration = calcDuration(e.durCode, e.dots);
              C2 = C + cost;
              applies = true;
            }
            break;
          // Pass 7 removes a stray chord. It needs a known bar length, and a chord with something
          // attached is kept.
          case 7:
            if (chord && !(e.flags2 & kAttached) && barLength != -1 && solitaryNote(W, s, c, &cost)) {
              e.voice = kRemoved;
              C2 = C + cost;
              R2 = R + 1;
              applies = true;
            }
            break;
          case 8:
            // Pass 8 gives small events their time: TimeSlot skips the duration of events flagged
            // kGrace. All small events from the start position on are switched together, each
            // taking 1 off the cost.
            if (chord && (e.flags & kSmall) && (e.flags & kGrace)) {
              for (int x = b; x < W.slots; ++x)
                for (int k = (x == b ? f : 0); k < W.count[x]; ++k) {
                  noterestid& o = W.ev[x][k];
                  if (!Live(o) || !(o.flags & kSmall)) continue;
                  o.flags &= uint8_t(~kGrace);
                  --C2;
                }
              applies = true;
            }
            break;
        }
        if (!applies) continue;
        // A new length or a removal can break a tuplet made earlier, so tuplets are checked before
        // the child measures.
        validateTuplets(W);
        makenewRhythm(W, C2, R2, s, c + 1, d + 1, stave);
        // A fingering digit taken for the tuplet number counts only with
        // the tuplet.
        if (p == 2)
          for (int x = 0; x < W.slots; ++x)
            for (int k = 0; k < W.count[x]; ++k)
              W.ev[x][k].fingeringFlags = uint8_t((W.ev[x][k].fingeringFlags & ~2) |
                                                  (x < T.slots && k < T.count[x] ? T.ev[x][k].fingeringFlags & 2 : 2));
        // the child may have used deeper levels only; this level is ours
        noterestid& back = W.ev[s][c];
        const uint8_t count = back.tuplet.tupletCount;
        // Undone so that the next candidate of this pass starts from the node's own table.
        back = saved;
        if (p != 2) back.tuplet.tupletCount = count;  // a count validation cleared stays cleared
      }
    int V[4], largest = 0;
    // With the changes undone W is mostly T again, so this scores the node's input at cost `C`. A
    // change is scored by the child that receives it.
    VoiceAndMeasure(g, d, T, W, stave, V, &largest);
    const int m = largest - R;
    // A variant with no timed voice is not a candidate.
    if (!V[0] && !V[1] && !V[2] && !V[3]) continue;
    const int tV = Timing(V, barLength);
    const int tB = Timing(g.bestVoice, barLength);
    bool better;
    // With equal timing the variant keeping more events wins whatever it cost. Otherwise timing
    // plus twice the cost decides: a best that is off by 128 at cost 0 scores 128 and loses to an
    // exact fit at cost 3, which scores 6. Remaining ties go to more events, then to the longer
    // total.
    if (tV == tB && m != g.bestSingle) {
      better = m > g.bestSingle;
    } else {
      const int a = tV + 2 * C, z = tB + 2 * g.bestScore;
      better = a < z || (a == z && (m > g.bestSingle ||
                                    (m == g.bestSingle && sumOfVoiceTiming(V) > sumOfVoiceTiming(g.bestVoice))));
    }
    if (better) {
      CopyTable(g.best, W);
      std::copy(V, V + 4, g.bestVoice);
      g.bestScore = C;
      g.bestSingle = m;
    }
  }
  return 1;
}

namespace {

// The search's storage, made once and kept for the next bar as the voice
// search's scratch is.
std::unique_ptr<RhythmScratch> g_kept;

// Holds the search's storage for one entry call.
struct RhythmScope {
  bool ok = false;
  explicit RhythmScope(bool bracket) {
    if (g_r) return;  // one correction at a time
    if (!g_kept) g_kept.reset(new (std::nothrow) RhythmScratch);
    if (!g_kept) return;
    g_kept->bracket = bracket;
    g_r = g_kept.get();
    ok = true;
  }
  ~RhythmScope() {
    // A scope that was refused must not clear the pointer of the search still using the storage.
    if (ok) g_r = nullptr;
  }
};

}  // namespace

// The lengths and the event count are filled in before storage is checked, so the caller gets
// usable values even when no search can run. The best table itself is not copied back to `t`.
int makenewRhythm(SlotTable& t, int beats, int beatCode, int lengths[4], int* eventCount, int stave) {
  RhythmScope scope(false);
  VoiceScratchScope voices;
  Gtsigtop = beats;
  Gtsigbot = beatCode;
  Gbarbeats = BarLength(beats, beatCode);
  attachBeams(t);
  setVoicesMeat(t, beats, beatCode, stave);
  int V[4], largest = 0;
  barTiming(t, V, &largest);
  if (Gbarbeats != -1) equaliseMissingRests(V, Gbarbeats);
  std::copy(V, V + 4, lengths);
  *eventCount = largest;
  if (!scope.ok || !voices.Ok()) return 1;
  RhythmScratch& g = *g_r;
  // The unchanged bar is the first best at cost 0, so a variant has to beat it to be reported.
  CopyTable(g.best, t);
  std::copy(V, V + 4, g.bestVoice);
  g.bestScore = 0;
  g.bestSingle = largest;
  nMNRCalls = 0;
  makenewRhythm(static_cast<const SlotTable&>(t), 0, 0, 0, 0, 0, stave);
  std::copy(g.bestVoice, g.bestVoice + 4, lengths);
  *eventCount = g.bestSingle;
  return 1;
}

// Reads the stretch into a table, joins beams, assigns voices, searches, and writes the table
// back. The stream is not touched before setEasyMusic, so each earlier return leaves it as it was.
int32_t correctRhythm(std::vector<uint8_t>& stream, int32_t from, int32_t to, int version, int objIndex,
                      readscanattr* scan, int beats, int beatCode, int stave, bool bracket,
                      size_t maxLength) {
  std::unique_ptr<SlotTable> table(new (std::nothrow) SlotTable);
  if (!table) return to;
  RhythmScope scope(bracket);
  if (!scope.ok) return to;
  VoiceScratchScope voices;
  if (!voices.Ok()) return to;
  Gtsigtop = beats;
  Gtsigbot = beatCode;
  if (!makeEasyMusic(stream.data(), from, to, version, objIndex, scan, *table)) return to;
  attachBeams(*table);
  setVoicesMeat(*table, beats, beatCode, stave);
  int V[4], largest = 0;
  barTiming(*table, V, &largest);
  const int barLength = BarLength(beats, beatCode);
  if (barLength != -1) equaliseMissingRests(V, barLength);
  Gbarbeats = barLength;
  // Without a known bar length the search is skipped, but joined beams and voices are still
  // written back.
  if (barLength != -1) {
    RhythmScratch& g = *g_r;
    CopyTable(g.best, *table);
    std::copy(V, V + 4, g.bestVoice);
    g.bestScore = 0;
    g.bestSingle = largest;
    nMNRCalls = 0;
    makenewRhythm(static_cast<const SlotTable&>(*table), 0, 0, 0, 0, 0, stave);
    // The best variant is taken only when each voice in use fills the bar exactly. Otherwise the
    // table with just its beams and voices updated is written.
    if (equalVoiceTiming(g.bestVoice, barLength) >= 0) CopyTable(*table, g.best);
  }
  const int32_t end = setEasyMusic(stream, from, to, version, *table, objIndex, scan, nullptr, maxLength);
  return end < 0 ? to : end;
}

}  // namespace rhythm
