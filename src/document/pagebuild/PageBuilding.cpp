/*
 * Supplies the steps the page builder's driver is made of: choosing the next note or symbol of a
 * stave from left to right, turning digits, lengths and pixels into item values, and appending
 * finished bytes to the reading set's streams. The choice rests on marks in the records: one
 * marked 6 or higher is passed over, so a caller moves on only as records get marked. Systems are
 * told apart by counting end-of-line markers, which CloseSystemT writes to the slots together;
 * passes that count them depend on the slots staying in step.
 */
#include "document/pagebuild/PageBuilding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"

namespace pagebuild {

namespace {

// Each dot adds half of what was added before: 32 with two dots gives 32 + 16 + 8 = 56. Halving is
// in whole numbers, so a length of 1 gains nothing.
int AddDots(int length, int dots) {
  int add = length;
  for (int d = 0; d < dots; ++d) {
    add /= 2;
    length += add;
  }
  return length;
}

bool IsDigit(const symbol& s) { return s.code >= kDigitZero && s.code <= kDigitNine; }

// The value of the longest run of consecutive digits that `accept` takes,
// leftmost first among runs of one length; -1 when none.
template <typename Accept>
int LongestRun(const std::vector<int>& digits, Accept accept) {
  // Lets a stray digit be dropped: 3, 4 as beats fails as 34 (over 31), then the single 3 is
  // taken. Callers pass at most six digits, so the value cannot overflow.
  const int n = int(digits.size());
  for (int len = n; len >= 1; --len)
    for (int start = 0; start + len <= n; ++start) {
      long value = 0;
      for (int k = start; k < start + len; ++k) value = value * 10 + digits[size_t(k)];
      if (accept(value)) return int(value);
    }
  return -1;
}

}  // namespace

// Code 5 is worth one unit and each step doubles or halves it: with unit 8, code 6 gives 16, and
// 24 with one dot.
int CalcUnits(int durationCode, int dots, int unit) {
  const int length = durationCode > 5 ? unit << (durationCode - 5) : unit >> (5 - durationCode);
  return AddDots(length, dots);
}

int CalcshdsqUnits(int durationCode, int dots) {
  // Answered before the shift, which would otherwise make it 32768.
  if (durationCode == 15) return 1;
  return AddDots(1 << durationCode, dots);
}

bool TimeSignatureFromDigits(symbol* symbols, int count, int first, itemcodec::ItemEncoder& out,
                             TimeSignature* current, int* left, int* right) {
  const symbol& head = symbols[first];
  std::vector<int> upper, lower;
  *left = head.x1;
  *right = head.x2;
  for (int k = first; k < count && upper.size() < 6 && lower.size() < 6; ++k) {
    symbol& s = symbols[k];
    if (s.stave != head.stave) continue;
    // A digit belongs to the signature while its left edge is within one and a half of its own
    // widths from the first digit's. The first symbol of this stave that fails ends the search;
    // other staves' symbols are stepped over.
    if (!IsDigit(s) || std::abs(s.x1 - head.x1) > (s.x2 - s.x1) * 3 / 2) break;
    (s.topPos == 4 ? upper : lower).push_back(s.code - kDigitZero);
    // Marked at once, so the digits stay used even when no valid signature comes out of them
    // below.
    s.dubiousness = kEmitted;
    *left = std::min(*left, int(s.x1));
    *right = std::max(*right, int(s.x2));
  }
  if (upper.empty() || lower.empty()) return false;
  const int beats = LongestRun(upper, [](long v) { return v >= 1 && v <= 31; });
  if (beats < 0) return false;
  const int below = LongestRun(lower, [](long v) { return v >= 1 && v <= 128 && (v & (v - 1)) == 0; });
  if (below < 0) return false;
  int log2 = 0;
  while ((1 << log2) < below) ++log2;
  itemcodec::TimeSigFields f;
  f.beats = beats;
  // A lower number of 4 has log2 2 and gives code 5; 16 has log2 4 and gives code 3.
  f.beatCode = 7 - log2;
  f.flags = (head.value & 0x1000) ? 0x08 : 0;
  out.TimeSig(f);
  if (!out.Ok()) return false;
  *current = {beats, f.beatCode};
  return true;
}

// Takes each slot's last signature with the number of line ends before it, counted on through all
// its parts. The highest count wins, so a change in system 3 beats one in system 2; on a tie the
// later slot is taken.
TimeSignature LatestTimeSignature(const std::vector<SlotStreams>& slots, int version) {
  TimeSignature best;
  int bestSystem = -1;
  for (const SlotStreams& slot : slots) {
    int systems = 0, found = -1;
    TimeSignature last;
    for (const auto& part : slot.parts) {
      for (int32_t at = 0; at < part.second;) {
        const int n = ItemLengthAt(part.first, part.second, at, version);
        if (n <= 0) break;  // a damaged tail ends the walk
        const uint8_t* item = part.first + at;
        if (item[0] == 0x80) ++systems;
        itemcodec::TimeSigFields t;
        if (itemcodec::DecodeTimeSig(item, n, &t) && (item[1] & 0x80) == 0) {
          last = {t.beats, t.beatCode};
          found = systems;
        }
        at += n;
      }
    }
    if (found >= 0 && found >= bestSystem) {
      best = last;
      bestSystem = found;
    }
  }
  return best;
}

bool AddObjectRect(readscanattr* page, int left, int right, int top, int bottom,
                   float confidence) {
  // A negative count is treated as an empty list. On a full list nothing is stored and the count
  // stays.
  const int n = std::max<int>(page->nObjRects, 0);
  if (n >= kObjectRectLimit) return false;
  page->objRects[n] = {int16_t(left), int16_t(right), int16_t(top), int16_t(bottom)};
  page->objConfidence[n] = confidence;
  page->nObjRects = int16_t(n + 1);
  return true;
}

bool UnitFactors(int dpi, double* toPoint2mm, double* toMm) {
  if (dpi <= 0) return false;
  *toPoint2mm = 127.0 / dpi;
  *toMm = 25.4 / dpi;
  return true;
}

void SetDefaultClefs(int firstSystem, int scorePage, int slots) {
  // Only the first group of page 1 gets defaults; later systems keep the clefs carried over from
  // before.
  if (firstSystem != 0 || scorePage != 1) return;
  slots = std::min(slots, kPageSlots);
  for (int k = 0; k < slots; ++k) {
    lastclef[k] = 2;
    lastclefshift[k] = 0;
  }
  if (slots >= 3) lastclef[slots - 1] = 8;
}

// The smallest left edge in the system, in fifths of a millimetre, cut to whole units. With no
// staves the answer stays 65536, which the caller must handle.
int LeftMargin(const stave* staves, int first, int end, double toPoint2mm) {
  int margin = 65536;
  for (int s = first; s < end && staves[s].group == staves[first].group; ++s)
    margin = std::min(margin, int(staves[s].xst * toPoint2mm));
  return margin;
}

bool AppendItemsT(int slot, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const int32_t n = int32_t(bytes.size());
  // Room is made before the area's address is read, so the copy goes to the area as it stands
  // after growth.
  if (!MoreManMemT(slot, n)) return false;
  std::memcpy(manuscriptAreaT[slot] + manuscriptPtrT[slot], bytes.data(), size_t(n));
  manuscriptPtrT[slot] += n;
  return true;
}

namespace {
constexpr int kFarRight = 8192;  // keys and edges from here on are never chosen
constexpr int kLive = 6;
}  // namespace

int NextNote(const PageArrays& page, int staveIndex, int shift) {
  int best = -1, bestKey = kFarRight;
  for (int k = 0; k < page.noteCount; ++k) {
    const note& n = page.notes[k];
    if (n.stave != staveIndex || n.dodgy >= kLive) continue;
    // The key is the mean of the tail's x and the head's centre: tail 110 and a head from 100 to
    // 112 give (110 + 106) / 2 = 108. On equal keys the earlier record wins.
    const int key = (NoteTailX(page.notes, k, shift) + (n.x1 + n.x2) / 2) / 2;
    if (key < bestKey) best = k, bestKey = key;
  }
  return best;
}

int NextSymbol(const PageArrays& page, int staveIndex, int noteIndex) {
  int best = -1, bestX = kFarRight;
  for (int k = 0; k < page.symbolCount; ++k) {
    const symbol& s = page.symbols[k];
    if (s.stave != staveIndex || s.dubiousness >= kLive || s.x1 >= bestX) continue;
    // With the note's left edge at 100, a symbol from 90 to 104 (centre 97) goes first, while one
    // from 96 to 110 (centre 103) waits. Without a note no symbol waits.
    if (noteIndex >= 0 && (s.x1 + s.x2) / 2 > page.notes[noteIndex].x1) continue;
    best = k, bestX = s.x1;
  }
  return best;
}

std::vector<int>& PageTextRects() {
  static std::vector<int> rects;
  return rects;
}

void NotePageTextRects(int rects) {
  const int version = CurrentScoreVersion.load();
  const uint8_t* data = manuscriptAreaT[1];
  const int32_t length = data ? manuscriptPtrT[1] : 0;
  size_t system = 0;
  for (int32_t at = 0; at < length;) {
    const int len = ItemLengthAt(data, length, at, version);
    if (len <= 0) break;
    if (data[at] == kEndOfLine) ++system;
    at += len;
  }
  std::vector<int>& v = PageTextRects();
  // No marker yet means the page's first system, so counts left from an earlier page are dropped.
  if (system == 0) v.clear();
  if (v.size() <= system) v.resize(system + 1, 0);
  // Two markers in slot 1 put the count at index 2; systems skipped on the way hold 0.
  v[system] += rects;
}

bool CloseSystemT(int slots) {
  itemcodec::ItemEncoder marker(CurrentScoreVersion.load());
  marker.EndOfLine();
  bool ok = true;
  // Slots without a stave get the marker too, which keeps the line count equal across streams. A
  // failure there is let go; only slots in use make the result false, and the rest are still
  // closed.
  for (int slot = 1; slot < kMaxScoreSlots; ++slot)
    if (!AppendItemsT(slot, marker.Bytes()) && slot < slots) ok = false;
  return ok;
}

}  // namespace pagebuild
