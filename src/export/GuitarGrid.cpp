/*
 * Transposes fretted chords and looks for a fingering that can still be played. A grid keeps a
 * fret and a played flag for each string, plus a list of pitches that lost their string. Transpose
 * shifts the frets, may move the whole chord across the strings, chooses a fret-board position,
 * silences strings out of reach and then tries to put the lost pitches on silent inner strings.
 * Candidates are ranked by GetViabilityIndex, where lower is better. The static Transpose
 * functions wrap this between reading an item and writing it back, and CGuitarTabStaffChord
 * replaces only those two ends.
 */
#include "export/GuitarGrid.h"

#include "document/NiffWriterError.h"
#include "document/TMDocInterface.h"

namespace {
// Semitones above the lowest open string, so string 0 is the lowest. The steps 5, 5, 5, 4, 5 are
// those of standard guitar tuning; a grid with four strings uses the first four.
const int kOpenPitch[6] = {0, 5, 10, 15, 19, 24};
// The highest pitch kept: two octaves above the top open string.
const int kHighestPitch = 24 + 24;
}  // namespace

CGuitarGrid::CGuitarGrid(int strings) { Allocate(strings); }

// Starts with each string silent. m_Dropped has one slot per string, but only the first
// m_DroppedCount entries mean anything.
void CGuitarGrid::Allocate(int strings) {
  NIFF_ASSERT(strings >= 1 && strings <= 6, NiffConsistencyError(), "string count");
  m_Strings = strings;
  m_Frets.assign(static_cast<size_t>(strings), 0);
  m_Played.assign(static_cast<size_t>(strings), false);
  m_Dropped.assign(static_cast<size_t>(strings), 0);
  m_DroppedCount = 0;
  m_Transposable = true;
}

CGuitarGrid& CGuitarGrid::operator=(const CGuitarGrid& other) {
  // The string count is not copied, so a grid can only take over the contents of one of equal
  // size.
  NIFF_ASSERT(m_Strings == other.m_Strings, NiffConsistencyError(), "unequal string counts");
  m_Frets = other.m_Frets;
  m_Played = other.m_Played;
  m_Dropped = other.m_Dropped;
  m_DroppedCount = other.m_DroppedCount;
  m_Transposable = other.m_Transposable;
  return *this;
}

size_t CGuitarGrid::Index(int s) const {
  NIFF_ASSERT(s >= 0 && s < m_Strings, NiffConsistencyError(), "string index");
  return static_cast<size_t>(s);
}

int CGuitarGrid::GetOpenPitch(int string) {
  NIFF_ASSERT(string >= 0 && string <= 5, NiffConsistencyError(), "string index");
  return kOpenPitch[string];
}

// With no played string this yields first = m_Strings and last = -1, so loops from first + 1 up to
// last run zero times and callers need no special case.
void CGuitarGrid::GetRanges(int* first, int* last) const {
  int f = m_Strings, l = -1;
  for (int s = 0; s < m_Strings; ++s) {
    if (!m_Played[static_cast<size_t>(s)]) continue;
    if (f == m_Strings) f = s;
    l = s;
  }
  if (first) *first = f;
  if (last) *last = l;
}

double CGuitarGrid::GetMeanFret() const {
  int n = 0, sum = 0;
  for (int s = 0; s < m_Strings; ++s) {
    if (!IsFretted(s)) continue;
    ++n;
    sum += m_Frets[static_cast<size_t>(s)];
  }
  return n ? static_cast<double>(sum) / n : 0.0;
}

// Measures how far the fingers are spread. The sum is not divided by the count: frets 1, 3 and 5
// around a mean of 3 give 4 + 0 + 4 = 8.
double CGuitarGrid::GetSumOfSquares(double mean) const {
  double sum = 0.0;
  for (int s = 0; s < m_Strings; ++s) {
    if (!IsFretted(s)) continue;
    double d = m_Frets[static_cast<size_t>(s)] - mean;
    sum += d * d;
  }
  NIFF_ASSERT(sum >= 0.0, NiffConsistencyError(), "negative sum of squares");
  return sum;
}

int CGuitarGrid::GetFretCount() const {
  int n = 0;
  for (int s = 0; s < m_Strings; ++s) n += IsFretted(s) ? 1 : 0;
  return n;
}

int CGuitarGrid::GetPlayedCount() const {
  int n = 0;
  for (int s = 0; s < m_Strings; ++s) n += IsPlayed(s) ? 1 : 0;
  return n;
}

// Counts silent strings strictly between the outermost played ones; silent strings at the edges do
// not count. With only strings 0 and 3 played the result is 2.
int CGuitarGrid::GetGapCount() const {
  int first, last, n = 0;
  GetRanges(&first, &last);
  for (int s = first + 1; s < last; ++s) n += IsPlayed(s) ? 0 : 1;
  return n;
}

double CGuitarGrid::GetDifficultyIndex() const {
  double mean = GetMeanFret();
  // More fingers, a wider spread and a higher position all raise the score. Frets 1, 3 and 5 give
  // 60 + 16 + 15 = 91.
  return 20.0 * GetFretCount() + 2.0 * GetSumOfSquares(mean) + 5.0 * mean;
}

double CGuitarGrid::GetViabilityIndex() const {
  // The last term weighs lost notes against those still sounding, and its + 1 avoids dividing by
  // zero on a silent grid. With no gaps, one dropped note and five played, the additions to the
  // difficulty are 20 + 60 * 2 / 6 = 40.
  return 100.0 * GetGapCount() + 20.0 * m_DroppedCount + GetDifficultyIndex() +
         60.0 * (m_DroppedCount + 1) / (GetPlayedCount() + 1);
}

bool CGuitarGrid::IsTooFarAlong() const {
  bool any = false;
  for (int s = 0; s < m_Strings; ++s) {
    if (!IsFretted(s)) continue;
    any = true;
    // One fret at 4 or below is enough for the chord to count as near the nut. A chord without
    // fretted strings returns false through `any`.
    if (m_Frets[static_cast<size_t>(s)] <= 4) return false;
  }
  return any;
}

bool CGuitarGrid::IsImpossibleToPlay() const {
  // Silent strings are skipped because they may still hold a negative fret from an earlier step.
  for (int s = 0; s < m_Strings; ++s)
    if (IsPlayed(s) && m_Frets[static_cast<size_t>(s)] < 0) return true;
  return false;
}

int CGuitarGrid::DetermineNewFretboardOffset() const {
  if (GetPlayedCount() == 0) return 0;
  int lo = 32, hi = 0;
  for (int s = 0; s < m_Strings; ++s) {
    if (!IsFretted(s)) continue;
    int f = m_Frets[static_cast<size_t>(s)];
    if (f < lo) lo = f;
    if (f > hi) hi = f;
  }
  // The first choice puts the lowest fret at diagram fret 1, the second just brings the highest
  // into reach. Taking the smaller keeps the low frets on the diagram; for frets 5 to 7 it is 4 or
  // 7 - g_nMaxFretNumber. A chord that is too wide keeps its high frets out of reach, and
  // EliminateInvalidFrets then silences them.
  int offset = lo - 1 < hi - g_nMaxFretNumber ? lo - 1 : hi - g_nMaxFretNumber;
  if (offset < 0) offset = 0;
  if (offset > 15) offset = 15;
  return offset;
}

// Also marks the string as played. A note already there is overwritten and not added to the
// dropped list.
void CGuitarGrid::SetFret(int string, int fret) {
  size_t i = Index(string);
  m_Frets[i] = fret;
  m_Played[i] = true;
}

// The fret is negative when the pitch lies below the open string: pitch 12 is fret 7 on string 1
// but -3 on string 3. IsImpossibleToPlay detects that afterwards.
void CGuitarGrid::SetAbsPitch(int string, int pitch) { SetFret(string, pitch - GetOpenPitch(string)); }

// Moves every played string, open ones included, so a downward shift can leave negative frets for
// the caller to resolve.
void CGuitarGrid::OffsetFretsBy(int semitones) {
  for (int s = 0; s < m_Strings; ++s)
    if (IsPlayed(s)) m_Frets[static_cast<size_t>(s)] += semitones;
}

void CGuitarGrid::OffsetFrettedStringsBy(int frets) {
  for (int s = 0; s < m_Strings; ++s)
    if (IsFretted(s)) m_Frets[static_cast<size_t>(s)] += frets;
}

void CGuitarGrid::SilenceString(int string) {
  size_t i = Index(string);
  // A string that is already silent must not record its old pitch a second time.
  if (!m_Played[i]) return;
  NIFF_ASSERT(m_DroppedCount < m_Strings, NiffConsistencyError(), "no room for a dropped note");
  // The pitch is kept so that FillGapsInto can try it on another string.
  m_Dropped[static_cast<size_t>(m_DroppedCount++)] = GetAbsPitch(string);
  m_Played[i] = false;
}

void CGuitarGrid::RemoveDeletedNote(int k) {
  NIFF_ASSERT(k >= 0 && k < m_DroppedCount, NiffConsistencyError(), "dropped note index");
  // Closes the hole and keeps the remaining pitches in order.
  for (int j = k; j + 1 < m_DroppedCount; ++j)
    m_Dropped[static_cast<size_t>(j)] = m_Dropped[static_cast<size_t>(j + 1)];
  --m_DroppedCount;
}

void CGuitarGrid::EliminateInvalidNotes() {
  for (int s = 0; s < m_Strings; ++s) {
    if (!IsPlayed(s)) continue;
    int pitch = GetAbsPitch(s);
    // Clears the flag directly instead of calling SilenceString, so pitches outside 0 to 48 are
    // not put on the dropped list and are not tried again.
    if (pitch < 0 || pitch > kHighestPitch) m_Played[static_cast<size_t>(s)] = false;
  }
}

void CGuitarGrid::EliminateInvalidFrets(int offset) {
  for (int s = 0; s < m_Strings; ++s) {
    if (!IsPlayed(s)) continue;
    int f = m_Frets[static_cast<size_t>(s)];
    NIFF_ASSERT(f >= 0, NiffConsistencyError(), "negative fret");
    if (f > offset + g_nMaxFretNumber) SilenceString(s);
  }
}

// Keeps each pitch and moves it `by` strings, so the frets change: pitch 12 at fret 7 of string 1
// goes to fret 2 of string 2. Notes pushed off an end become dropped notes. The new frets may be
// negative, which the caller must check.
void CGuitarGrid::ShiftAcrossStrings(int by) {
  for (int s = 0; s < m_Strings; ++s)
    if (IsPlayed(s) && (s + by < 0 || s + by >= m_Strings)) SilenceString(s);
  std::vector<int> pitch(static_cast<size_t>(m_Strings), 0);
  std::vector<bool> moved(static_cast<size_t>(m_Strings), false);
  // All pitches are lifted off before any is set down. In a single pass, a shift by 1 would
  // overwrite the next string before its note had been read.
  for (int s = 0; s < m_Strings; ++s) {
    if (!IsPlayed(s)) continue;
    pitch[static_cast<size_t>(s)] = GetAbsPitch(s);
    moved[static_cast<size_t>(s)] = true;
    m_Played[static_cast<size_t>(s)] = false;
  }
  for (int s = 0; s < m_Strings; ++s)
    if (moved[static_cast<size_t>(s)]) SetAbsPitch(s + by, pitch[static_cast<size_t>(s)]);
}

// Tries each whole-chord shift on a fresh copy and keeps the playable one with the lowest
// viability index. On a tie the earlier candidate stays, with the unshifted chord first. It throws
// when no candidate is playable.
std::unique_ptr<CGuitarGrid> CGuitarGrid::SimplifyFingering() const {
  std::unique_ptr<CGuitarGrid> best(Clone());
  bool bestPlayable = !best->IsImpossibleToPlay();
  double bestViability = best->GetViabilityIndex();
  int first, last;
  GetRanges(&first, &last);
  // Includes the two shifts that push one string off either end.
  for (int a = -(first + 1); a <= m_Strings - last; ++a) {
    if (a == 0) continue;
    std::unique_ptr<CGuitarGrid> shifted(Clone());
    shifted->ShiftAcrossStrings(a);
    if (shifted->IsImpossibleToPlay()) continue;
    double v = shifted->GetViabilityIndex();
    // While the best so far is unplayable its score means nothing, so the first playable shift
    // replaces it at any score.
    if (!bestPlayable || v < bestViability) {
      best = std::move(shifted);
      bestPlayable = true;
      bestViability = v;
    }
  }
  NIFF_ASSERT(bestPlayable, NiffConsistencyError(), "no playable fingering");
  return best;
}

// Searches by recursion through the ways to put dropped pitches on inner silent strings, and
// overwrites `best` when a grid scores lower. Each level uses up one gap and one dropped note, so
// the recursion ends when either runs out.
void CGuitarGrid::FillGapsInto(CGuitarGrid& best, int offset) const {
  int first, last;
  GetRanges(&first, &last);
  std::vector<int> gaps;
  for (int s = first + 1; s < last; ++s)
    if (!IsPlayed(s)) gaps.push_back(s);
  NIFF_ASSERT(static_cast<int>(gaps.size()) == GetGapCount(), NiffConsistencyError(), "gap count");
  for (int g : gaps) {
    for (int n = 0; n < m_DroppedCount; ++n) {
      std::unique_ptr<CGuitarGrid> copy(Clone());
      copy->SetAbsPitch(g, m_Dropped[static_cast<size_t>(n)]);
      copy->RemoveDeletedNote(n);
      int f = copy->GetFret(g);
      // An open string can be used from any position; other frets must lie from 1 to
      // g_nMaxFretNumber above the offset. This also rejects negative frets.
      if (f != 0 && !(f - offset > 0 && f - offset <= g_nMaxFretNumber)) continue;
      if (copy->GetViabilityIndex() < best.GetViabilityIndex()) best = *copy;
      // Goes deeper even when this step did not improve the score, as a further note may.
      copy->FillGapsInto(best, offset);
    }
  }
}

// `best` must come in holding the grid to beat; it is updated in place and a copy of it is
// returned.
std::unique_ptr<CGuitarGrid> CGuitarGrid::FillGaps(CGuitarGrid& best, int offset) const {
  FillGapsInto(best, offset);
  return std::unique_ptr<CGuitarGrid>(best.Clone());
}

int CGuitarGrid::Transpose(int semitones) {
  // Taken before the shift, so that the test below can tell whether the chord became harder.
  double before = GetDifficultyIndex();
  OffsetFretsBy(semitones);
  // Must come before the fingering search, so that a pitch no longer wanted cannot influence the
  // choice.
  EliminateInvalidNotes();
  if (IsTooFarAlong() || IsImpossibleToPlay() || GetDifficultyIndex() > before)
    *this = *SimplifyFingering();
  int offset = 0;
  // Twice: silencing a string can lower the highest fret and so the position.
  for (int i = 0; i < 2; ++i) {
    offset = DetermineNewFretboardOffset();
    // Needs frets of zero or more, which holds because an unplayable grid has just been replaced
    // by a playable one.
    EliminateInvalidFrets(offset);
  }
  // The starting grid is the first candidate, so the result is never worse than leaving the gaps
  // open. The offset returned is the one WriteTo needs.
  std::unique_ptr<CGuitarGrid> start(Clone());
  *this = *FillGaps(*start, offset);
  return offset;
}

std::unique_ptr<CGuitarGrid> CGuitarGrid::ReadFrom(const uint8_t* item,
                                                   const CGuitarGrid& prototype) {
  // The clone fixes the string count and the kind of grid, and so which ReadFretsFrom and WriteTo
  // are used.
  std::unique_ptr<CGuitarGrid> grid(prototype.Clone());
  grid->ReadFretsFrom(item);
  return grid;
}

uint8_t* CGuitarGrid::Transpose(uint8_t* item, int semitones, const CGuitarGrid& prototype,
                                int stave) {
  std::unique_ptr<CGuitarGrid> grid = ReadFrom(item, prototype);
  if (!grid->IsTransposable()) return item;
  int offset = grid->Transpose(semitones);
  // Callers should continue with the returned pointer: a chord diagram returns `item` itself, a
  // tab chord whatever WriteTabStaffChord returns.
  return grid->WriteTo(item, offset, stave);
}

uint8_t* CGuitarGrid::Transpose(uint8_t* item, const CInterval& interval, int stave) {
  return Transpose(item, interval.GetInSemitones(), CGuitarGrid(6), stave);
}

void CGuitarGrid::ReadFretsFrom(const uint8_t* item) {
  NIFF_ASSERT(m_Strings == 6, NiffConsistencyError(), "a chord diagram has 6 strings");
  uint8_t frets[6];
  bool played[6];
  int base = 0;
  TMDocInterface::ReadGuitarGrid(item, frets, played, base);
  for (int s = 0; s < 6; ++s) {
    m_Played[static_cast<size_t>(s)] = played[s];
    // Stored frets count from the base fret: 2 with base 4 becomes 6. Zero stays zero and does not
    // move with the base.
    m_Frets[static_cast<size_t>(s)] = frets[s] != 0 ? frets[s] + base : 0;
  }
  m_DroppedCount = 0;
}

uint8_t* CGuitarGrid::WriteTo(uint8_t* item, int offset, int) const {
  NIFF_ASSERT(m_Strings == 6, NiffConsistencyError(), "a chord diagram has 6 strings");
  uint8_t frets[6];
  bool played[6];
  for (int s = 0; s < 6; ++s) {
    played[s] = IsPlayed(s);
    // A silent string can still hold an old fret, so zero is written instead of a value that could
    // fail the range check.
    int f = played[s] ? GetFret(s) : 0;
    // Reverses the addition made on reading: fret 6 at offset 4 is stored as 2, while an open
    // string stays 0.
    if (IsFretted(s)) f -= offset;
    // A diagram holds frets 0-6 above its base fret (7 marks a silent string).
    NIFF_ASSERT(f >= 0 && f <= 6, NiffConsistencyError(), "diagram fret");
    frets[s] = static_cast<uint8_t>(f);
  }
  TMDocInterface::WriteGuitarGrid(item, frets, played, offset);
  return item;
}

void CGuitarTabStaffChord::ReadFretsFrom(const uint8_t* item) {
  // Both counts fit the local arrays of 6; with four strings only the first four entries are used.
  NIFF_ASSERT(m_Strings == 4 || m_Strings == 6, NiffConsistencyError(), "tab string count");
  uint8_t frets[6];
  bool played[6];
  bool transposable = true;
  TMDocInterface::ReadTabStaffChord(item, frets, played, m_Strings, transposable);
  for (int s = 0; s < m_Strings; ++s) {
    m_Played[static_cast<size_t>(s)] = played[s];
    // No base fret is added, unlike in a chord diagram.
    m_Frets[static_cast<size_t>(s)] = frets[s];
  }
  m_DroppedCount = 0;
  // Passed on from the item; when false, the static Transpose returns the item before anything is
  // changed.
  m_Transposable = transposable;
}

uint8_t* CGuitarTabStaffChord::WriteTo(uint8_t* item, int, int stave) const {
  // Tab frets are absolute: the fret-board position plays no part.
  uint8_t frets[6] = {};
  bool played[6] = {};
  int count = 0;
  for (int s = 0; s < m_Strings; ++s) {
    played[s] = IsPlayed(s);
    // Silent strings keep the zero from the initialiser and are not counted.
    if (!played[s]) continue;
    int f = GetFret(s);
    NIFF_ASSERT(f >= 0 && f < 32, NiffConsistencyError(), "tab fret");
    frets[s] = static_cast<uint8_t>(f);
    ++count;
  }
  return TMDocInterface::WriteTabStaffChord(item, frets, played, m_Strings, count, stave);
}

uint8_t* CGuitarTabStaffChord::Transpose(uint8_t* item, const CInterval& interval, int strings,
                                         int stave) {
  // The temporary serves as the prototype, so the shared Transpose reads and writes in tab form
  // with the given string count.
  return CGuitarGrid::Transpose(item, interval.GetInSemitones(), CGuitarTabStaffChord(strings),
                                stave);
}
