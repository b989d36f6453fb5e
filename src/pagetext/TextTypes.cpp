/*
 * Turns text references back into records, attaches texts to notes and symbols, and supplies the
 * character and box tests used in typing texts. A reference is a single int: ShortTextOf and
 * LongTextOf resolve it against the caller's arrays, and Attach stores it in an item list. The two
 * overlap tests share one template, and charsequal compares letters through positions that the
 * caller keeps. Apart from the settings at the top, nothing is remembered between calls.
 */
#include "pagetext/TextTypes.h"

#include <unicode/uchar.h>

#include "Code/Unicode/Utils/UniString.h"
#include "pagetext/TextHandover.h"

bool ReadText = true;
uint8_t ReadTextType[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
uint8_t ReadTextTypeT[16] = {};
bool ReadFlowControls = true;
bool ReadFloatingSymbols = true;

const char16_t kMarkCoda[] = u"CODA";
const char16_t kMarkSegno[] = u"SEGNO";
const char16_t kMarkEnding[] = u"ENDING";
const char16_t kMarkPedalEngage[] = u"PEDALENGAGE";
const char16_t kMarkPedalRelease[] = u"PEDALRELEASE";
const char16_t kMarkPedalVariable[] = u"PEDALVARIABLE";
const char16_t kMarkTrill[] = u"TRILL";
const char16_t kMarkMordentUpper[] = u"MORDENTUPPER";
const char16_t kMarkMordentLower[] = u"MORDENTLOWER";
const char16_t kMarkTurn[] = u"TURN";
const char16_t kMarkTurnInverted[] = u"TURNINVERTED";

text16* ShortTextOf(int32_t ref, text16* shorts, int shortCount) {
  // The sign and the long-text test come before the index is taken, because TextRefIndex keeps
  // just the low 12 bits: -1 would turn into index 4095 instead of being refused.
  if (ref < 0 || IsLongTextRef(ref) || shorts == nullptr) return nullptr;
  const int index = TextRefIndex(ref);
  return index < shortCount ? &shorts[index] : nullptr;
}

text256* LongTextOf(int32_t ref, text256* longs, int longCount) {
  if (!IsLongTextRef(ref) || longs == nullptr) return nullptr;
  const int index = TextRefIndex(ref);
  return index < longCount ? &longs[index] : nullptr;
}

namespace {

// The count is also the next free slot and goes up last, once the item is filled. The slot is
// cleared first, so the box fields hold no leftovers when `box` is null. The box order is left,
// right, top, bottom, unlike the text records.
bool Attach(appenditure* items, int16_t* count, int16_t kind, int32_t ref, const int* box) {
  if (*count < 0 || *count >= kAttachedItems) return false;
  appenditure& a = items[*count];
  a = appenditure{};
  a.code = kind;
  a.value = ref;
  if (box != nullptr) a.x1 = int16_t(box[0]), a.x2 = int16_t(box[1]), a.y1 = int16_t(box[2]), a.y2 = int16_t(box[3]);
  ++*count;
  return true;
}

}  // namespace

bool AttachText(note& n, int16_t kind, int32_t ref) { return Attach(n.items, &n.nItems, kind, ref, nullptr); }
bool AttachText(symbol& s, int16_t kind, int32_t ref) { return Attach(s.items, &s.itemCount, kind, ref, nullptr); }

bool AttachFloatingSymbol(note& n, int16_t kind, int32_t ref, int left, int right, int top, int bottom) {
  const int box[4] = {left, right, top, bottom};
  return Attach(n.items, &n.nItems, kind, ref, box);
}

bool AttachFloatingSymbol(symbol& s, int16_t kind, int32_t ref, int left, int right, int top, int bottom) {
  const int box[4] = {left, right, top, bottom};
  return Attach(s.items, &s.itemCount, kind, ref, box);
}

void stripControlCodes(const char16_t* src, char16_t* dst, size_t capacity) {
  if (capacity == 0) return;
  size_t out = 0;
  // The write index never passes the read index, which is what lets dst be src. One unit is kept
  // back for the terminator, so a full 16-unit record without control codes comes out as its first
  // 15.
  for (size_t i = 0; i < capacity && src[i] != 0 && out + 1 < capacity; ++i)
    if (!IsControlCode(src[i])) dst[out++] = src[i];
  dst[out] = 0;
}

void LettToNum(char16_t* text, size_t capacity) {
  for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
    switch (text[i]) {
      case u'B': text[i] = u'8'; break;
      case u'O': case u'o': text[i] = u'0'; break;
      case u'S': case u's': text[i] = u'5'; break;
      case u'Z': case u'z': text[i] = u'2'; break;
      case u'q': text[i] = u'9'; break;
      default: break;
    }
  }
}

int dodgyString(const char16_t* text, size_t capacity) {
  if (capacity == 0 || text[0] == 0) return 1;
  int vowels = 0, digits = 0, letters = 0, hyphens = 0;
  for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
    const char16_t c = text[i];
    if (Uni_isvowel(c)) ++vowels;
    if (c >= u'0' && c <= u'9') ++digits;
    if (IsAlphabetic(c)) ++letters;
    if (c == u'-') ++hyphens;
  }
  // Exactly one hyphen, as in a split syllable, avoids the 2: "p-" gives 1, while "--" gives 2.
  // "12" gives 1, because it has digits but no letters.
  if (vowels == 0 && digits == 0 && hyphens != 1) return 2;
  return letters >= 2 ? 0 : 1;
}

namespace {

// Strict overlap of the rectangle with a box whose top and bottom move in by
// `inset`.
bool Overlaps(int left, int top, int right, int bottom, int boxLeft, int boxTop, int boxRight, int boxBottom,
              int inset) {
  return boxLeft < right && left < boxRight && boxTop + inset < bottom && top < boxBottom - inset;
}

template <typename T>
bool AnyOverlaps(int left, int top, int right, int bottom, const T* texts, int count, bool shrink,
                 bool (*counts)(unsigned)) {
  if (texts == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    const T& t = texts[i];
    if (counts != nullptr && !counts(t.type)) continue;
    // A box from 100 to 140 gets an inset of 10, leaving 110 to 130, so a rectangle ending at 108
    // misses it. Heights under 4 divide to 0 and keep the full box.
    const int inset = shrink ? (t.bottom - t.top) / 4 : 0;
    if (Overlaps(left, top, right, bottom, t.left, t.top, t.right, t.bottom, inset)) return true;
  }
  return false;
}

bool FlowOrFloating(unsigned type) { return IsFlowControlOrFloatingType(type); }

}  // namespace

bool coordOverlapsText(int left, int top, int right, int bottom, const text16* shorts, int shortCount,
                       const text256* longs, int longCount) {
  return AnyOverlaps(left, top, right, bottom, shorts, shortCount, true, nullptr) ||
         AnyOverlaps(left, top, right, bottom, longs, longCount, true, nullptr);
}

bool overlappingFloatingSymbolOrFlowControl(int left, int top, int right, int bottom, const text16* shorts,
                                            int shortCount, const text256* longs, int longCount) {
  return AnyOverlaps(left, top, right, bottom, shorts, shortCount, false, FlowOrFloating) ||
         AnyOverlaps(left, top, right, bottom, longs, longCount, false, FlowOrFloating);
}

char16_t nextchar(const char16_t* text, int length, int* position) {
  while (*position < length && !IsAlphabetic(text[*position])) ++*position;
  return *position < length ? text[*position] : char16_t(10);
}

namespace {

char16_t Upper(char16_t c) {
  if (!IsLowerCase(c)) return c;
  const UChar32 u = u_toupper(c);
  return u <= 0xFFFF ? char16_t(u) : c;
}

}  // namespace

// Each position is left on the letter compared, not after it, so a caller walking through both
// texts must step on before the next call. Two texts that have both run out give 0, since both
// answer 10.
int charsequal(const char16_t* a, int lengthA, int* positionA, const char16_t* b, int lengthB, int* positionB) {
  char16_t ca = nextchar(a, lengthA, positionA);
  if (ca != 10) ca = nextchar(a, lengthA, positionA);
  char16_t cb = nextchar(b, lengthB, positionB);
  if (cb != 10) cb = nextchar(b, lengthB, positionB);
  const char16_t ua = Upper(ca), ub = Upper(cb);
  if (ua == ub) return 0;
  if (ca == ub || cb == ua) return 1;
  return 2;
}
