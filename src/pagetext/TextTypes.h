// The types of the texts found on a page being read, the references that
// notes and symbols hold to them, the engine's marker texts, the style codes
// inside texts, the reading settings per text type, and the small text
// operations that the typing passes share.
//
// The records themselves (`text16`, `text256`) are the page builder's, which
// turns the typed texts into items.
#ifndef TALLOWMERE_PAGETEXT_TEXTTYPES_H
#define TALLOWMERE_PAGETEXT_TEXTTYPES_H

#include <cstddef>
#include <cstdint>

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// --- Type codes --------------------------------------------------------------

// Only 0 and kTextTitleCandidate are tested by the classification; every
// other type is final for it (the clean-up may still merge or discard).
enum : uint16_t {
  kTextUnclassified = 0,
  kTextTitle = 1,
  kTextComposer = 2,
  kTextLyricist = 3,
  kTextCopyright = 4,
  kTextPageNumber = 5,
  // 6, 7 and 8 are protected: never merged, spared most checks against the
  // music; nothing in text reading makes them.
  kTextProtected6 = 6,
  kTextProtected7 = 7,
  kTextProtected8 = 8,
  kTextPossibleLyric = 9,  // attached to its nearest note as a candidate
  kTextChordSymbol = 10,
  kTextClearsEdges = 11,  // texts near its top or bottom edge are discarded
  kTextLyric = 13,
  kTextFingering = 16,
  kTextSubtitle = 17,  // a title under 80 % of the tallest title's height
  kTextGeneral = 18,   // general text below the staves
  kTextCoda = 19,
  kTextSegno = 20,  // also a "D.S." instruction
  kTextEnding = 21,
  kTextPedalEngage = 50,
  kTextPedalRelease = 51,
  kTextPedalVariable = 52,
  kTextTrill = 53,
  kTextMordentUpper = 54,
  kTextMordentLower = 55,
  kTextTurn = 56,
  kTextTurnInverted = 57,
  kTextFloatingFirst = 50,
  kTextFloatingLast = 99,  // the whole range counts as floating symbols
  kTextTitleCandidate = 100,  // above the first stave, tested again later
  kTextDiscarded = kTextUsed,  // 255
};

// Flow-control texts (19 to 21) and floating symbols (50 to 99).
constexpr bool IsFlowControlOrFloatingType(unsigned type) {
  return (type >= kTextCoda && type <= kTextEnding) || (type >= kTextFloatingFirst && type <= kTextFloatingLast);
}
constexpr bool IsFloatingSymbolType(unsigned type) {
  return type >= kTextFloatingFirst && type <= kTextFloatingLast;
}
// Types spared merging and most checks: 6, 7, 8, 10, 19 to 21, 50 to 99.
constexpr bool IsProtectedType(unsigned type) {
  return (type >= kTextProtected6 && type <= kTextProtected8) || type == kTextChordSymbol ||
         IsFlowControlOrFloatingType(type);
}

// Flags byte: bit 1, a text the recognition engine delivered.
constexpr uint8_t kTextFromEngine = 2;
inline bool IsEngineText(uint8_t flags) { return (flags & kTextFromEngine) != 0; }

// Units of a record's text array.
constexpr int kShortTextUnits = 16;
constexpr int kLongTextUnits = 160;

// --- Text references ---------------------------------------------------------

// A short text's index, or kLongTextBase plus a long text's index.
constexpr int32_t LongTextRef(int index) { return kLongTextBase + index; }
constexpr bool IsLongTextRef(int32_t ref) { return ref >= kLongTextBase; }
constexpr int TextRefIndex(int32_t ref) { return ref & 0xFFF; }

// The record a reference names; null for a negative reference or an index
// beyond its array's count.
text16* ShortTextOf(int32_t ref, text16* shorts, int shortCount);
text256* LongTextOf(int32_t ref, text256* longs, int longCount);

// Attached-item kinds that carry a text reference.
enum : int16_t {
  kAttachChordSymbol = 16,
  kAttachBarNumber = 23,
  kAttachPossibleLyric = 24,
  kAttachCoda = 25,
  kAttachSegno = 26,
  kAttachEnding = 27,
  kAttachFingering = 31,
  kAttachFloatingFirst = 208,  // floating symbol type + 158
};
constexpr int16_t AttachKindOfFloating(unsigned type) { return int16_t(type + 158); }

// Attaches a text to a note or a rest-like symbol: one more attached item of
// `kind` holding the reference (a floating symbol's also the text's box,
// left, right, top, bottom). False, with nothing added, when the record
// holds kAttachedItems already; the text is typed all the same.
bool AttachText(note& n, int16_t kind, int32_t ref);
bool AttachText(symbol& s, int16_t kind, int32_t ref);
bool AttachFloatingSymbol(note& n, int16_t kind, int32_t ref, int left, int right, int top, int bottom);
bool AttachFloatingSymbol(symbol& s, int16_t kind, int32_t ref, int left, int right, int top, int bottom);

// --- The engine's marker texts -------------------------------------------------

// A text whose first unit is one of these marks a sign, named by the keyword
// after it: flow control (CODA, SEGNO, ENDING and the ending's label from
// kEndingLabelStart on) or a floating symbol (pedal marks and ornaments).
constexpr char16_t kFlowControlMark = 0xFFFF;
constexpr char16_t kFloatingSymbolMark = 0xFFFE;
constexpr int kEndingLabelStart = 7;
extern const char16_t kMarkCoda[], kMarkSegno[], kMarkEnding[];
extern const char16_t kMarkPedalEngage[], kMarkPedalRelease[], kMarkPedalVariable[];
extern const char16_t kMarkTrill[], kMarkMordentUpper[], kMarkMordentLower[], kMarkTurn[], kMarkTurnInverted[];

// --- Style codes ---------------------------------------------------------------

// A text may begin with a run of control codes (IsControlCode) that carry
// its style; these are the ones text typing reads.
constexpr char16_t kStyleCode13 = 13;
constexpr char16_t kStyleCode15 = 15;
constexpr char16_t kMetronomeNoteCode = 4;  // the note glyph inside a tempo text

// --- Reading settings ----------------------------------------------------------

// Nonzero = on. ReadText switches text reading as a whole.
extern bool ReadText;
// Per text type (indices below); bytes 4-7 and 10-14 belong to the
// text-types dialog. ReadTextTypeT is that dialog's working copy.
extern uint8_t ReadTextType[16];
extern uint8_t ReadTextTypeT[16];
enum : int {
  kReadTitles = 0,
  kReadComposer = 1,
  kReadLyricist = 2,
  kReadCopyright = 3,
  kReadGeneralTexts = 8,
  kReadChordSymbols = 9,
  kReadLyrics = 12,
  kReadFingering = 15,
};
extern bool ReadFlowControls;
extern bool ReadFloatingSymbols;

// --- Operations ------------------------------------------------------------------

// Texts are zero-terminated; `capacity` bounds one that may fill its array
// without a terminator (a record's 16 or 160 units).
constexpr size_t kTerminated = SIZE_MAX;

// Copies src to dst without its control codes and terminates dst (at most
// capacity - 1 units then the terminator); dst may be src.
void stripControlCodes(const char16_t* src, char16_t* dst, size_t capacity = kTerminated);
// In place: B to 8, O and o to 0, S and s to 5, Z and z to 2, q to 9.
void LettToNum(char16_t* text, size_t capacity = kTerminated);
// How doubtful a text is as real text: 1 empty; 2 with no vowel, no digit and
// not exactly one hyphen; else 0 with two letters or more, 1 with fewer.
int dodgyString(const char16_t* text, size_t capacity = kTerminated);
// The rectangle strictly overlaps a text's box (any type) whose top and
// bottom are moved inwards by a quarter of its height.
bool coordOverlapsText(int left, int top, int right, int bottom, const text16* shorts, int shortCount,
                       const text256* longs, int longCount);
// The rectangle strictly overlaps the box of a flow-control or
// floating-symbol text.
bool overlappingFloatingSymbolOrFlowControl(int left, int top, int right, int bottom, const text16* shorts,
                                            int shortCount, const text256* longs, int longCount);
// Moves *position forward to the next letter and answers it, leaving
// *position on it; 10 (line feed) once *position reaches length.
char16_t nextchar(const char16_t* text, int length, int* position);
// The next letters of a and b: 0 equal after upper-casing lower-case ones,
// 1 when one as read equals the other upper-cased, 2 otherwise.
int charsequal(const char16_t* a, int lengthA, int* positionA, const char16_t* b, int lengthB, int* positionB);

#endif
