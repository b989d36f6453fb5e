/*
 * Works out which of the score's instrument lines each stave of a page shows. processInstruments
 * finds the page's largest system, fills the score slots still missing from the shared per-slot
 * arrays with that system's staves, and then matches the staves of each system to slots in rising
 * order. New slots must be filled before the matching, which reads their line counts and flags.
 * Slot 0 is no page stave, so page staves are numbered from 1.
 */
#include "pagetext/ScoreStaves.h"

#include <algorithm>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "pagetext/TextTypes.h"
#include "platform/Msgs.h"
#include "reading/StaveGeometry.h"

namespace {

constexpr int kMsgBaseStaveName = 688;

// Fewer than four lines are never judged small.
bool IsSmall(const stave& st) {
  // The line count indexes the threshold table, so it is checked first; a count outside the table
  // and a stave of kind 2 are never small.
  if (st.kind == 2 || st.nlines < 0 || st.nlines > kMaxStaveLines) return false;
  return st.y2 - st.y1 < readScan.smallStaveThreshold[st.nlines];
}

template <typename T>
void ResetTypes(T* texts, const int* count) {
  if (texts == nullptr || count == nullptr) return;
  for (int i = 0; i < *count; ++i)
    if (texts[i].type != kTextDiscarded) texts[i].type = kTextUnclassified;
}

void NewScoreStave(int k, const stave* largest) {
  CurlyBracketId[k] = ThickSqBracketId[k] = ThinSqBracketId[k] = 0;
  if (k == 0) {
    StaveNumLines[0] = 0;
    Msgs_Lookup(kMsgBaseStaveName, StaveInstrument[0], kInstrumentNameUnits);
    InvisibleStave[0] = 1;
    SmallStave[0] = 0;
    TabStave[0] = 0;
    return;
  }
  // Slot 0 has no stave of its own, so slot k describes stave k - 1 of the largest system.
  const stave& st = largest[k - 1];
  StaveNumLines[k] = st.nlines;
  InvisibleStave[k] = 0;
  SmallStave[k] = IsSmall(st) ? 1 : 0;
  TabStave[k] = st.kind == 1 ? 1 : 0;
}

bool Matches(const stave& st, int m) {
  if (st.nlines != StaveNumLines[m] || (st.kind == 1) != (TabStave[m] == 1)) return false;
  return st.kind == 2 || IsSmall(st) == (SmallStave[m] == 1);
}

// Gives the R staves of one system their score staves, in order, each after
// the one before and leaving room for those after it.
void MatchSystem(stave* sys, int R, int N) {
  int next = 1;
  for (int j = 0; j < R; ++j) {
    stave& st = sys[j];
    const int r = R - j;
    if (st.ingroup > 0) next = std::max(next, int(st.ingroup));
    int m = -1;
    // Stopping at N - r keeps a slot for each stave still to come: with N = 5 and two staves, the
    // first may take slots 1 to 3, leaving 4 for the second. An exact match is sought first, then
    // one that agrees on tablature alone.
    for (int c = next; c <= N - r && m < 0; ++c)
      if (Matches(st, c)) m = c;
    for (int c = next; c <= N - r && m < 0; ++c)
      if ((st.kind == 1) == (TabStave[c] != 0)) m = c;
    if (m < 0) m = next;
    st.ingroup = int16_t(m);
    if (N - m < r && m - 1 > j) {
      st.ingroup = int16_t(N - r);
      for (int i = j - 1; i >= 0 && sys[i].ingroup >= sys[i + 1].ingroup; --i) {
        if (sys[i + 1].ingroup - 1 <= 0) {
          for (int k = 0; k <= j; ++k) sys[k].ingroup = int16_t(k + 1);
          break;
        }
        sys[i].ingroup = int16_t(sys[i + 1].ingroup - 1);
      }
    }
    next = st.ingroup + 1;
  }
}

}  // namespace

int processInstruments(text16* shorts, int* shortCount, text256* longs, int* longCount, stave* staves, int* n) {
  // A page without staves shows no score stave: nothing changes.
  if (staves == nullptr || n == nullptr || *n <= 0) return 1;
  const int count = std::min(*n, kPageStaves);
  // The score's first page sets the count outright and makes every stave new.
  const bool first = NumPages == 0;
  const int old = first ? 0 : std::clamp(readScan.nScoreStaves, 0, kPageSlots);
  int most = 0, B = 0;
  for (int s = 0, size; s < count; s += size) {
    size = numStavesinGroup(staves, count, s);
    if (size > most) most = size, B = s;
  }
  const int need = most + 1;
  for (int k = old; k < need; ++k) StaveInstrument[k][0] = 0;
  const int N = first || need > old ? need : old;
  readScan.nScoreStaves = N;
  // -1 gives MatchSystem no preset number to honour, so each system starts its search at slot 1.
  for (int s = 0; s < count; ++s) staves[s].ingroup = -1;
  ResetTypes(shorts, shortCount);
  ResetTypes(longs, longCount);
  for (int k = old; k < N; ++k) NewScoreStave(k, staves + B);
  for (int s = 0, size; s < count; s += size) {
    size = numStavesinGroup(staves, count, s);
    MatchSystem(staves + s, size, N);
  }
  return 1;
}

bool TT_Instrument(const char16_t*, int, int, int, int, const stave*, int, int16_t*, int) { return false; }
