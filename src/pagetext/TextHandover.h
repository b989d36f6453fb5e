// Where recognised text reaches the page's text records, and the small
// character and word-list operations that typing and lyric alignment use.
//
// Two roads lead into the records: the program's own text reading (the
// shapes the outline finder kept, and laid-out text lines) and the texts the
// recognition engine read. Each operation answers true; a false answer from
// ReadTextOutlines stops the reading of the page. Until text is read, they
// add no record, and everything downstream sees a page without text.
#ifndef TALLOWMERE_PAGETEXT_TEXTHANDOVER_H
#define TALLOWMERE_PAGETEXT_TEXTHANDOVER_H

#include <cstddef>
#include <cstdint>

#include "document/pagebuild/TextRecords.h"
#include "export/InstrumentTable.h"  // IsControlCode: below 32, or 127 to 159
#include "reading/PageRecords.h"

// The laid-out blocks and lines of the text-line builder.
struct FULLTEXTBLOCK;
struct TLINEDATA;

// --- The hand-over ---------------------------------------------------------------

// Reads the shapes the outline finder kept into records: short texts as
// text16, longer ones as text256, with their boxes, baseline and type 0,
// raising the counts. `wordsLess1` is the image's row length in 32-bit words
// minus one.
bool ReadTextOutlines(char* image, int wordsLess1, stave* staves, int* staveCount, text16* shorts, int* shortCount,
                      text256* longs, int* longCount);
// Turns the blocks of each laid-out line into records the same way.
bool processText(FULLTEXTBLOCK* blocks, TLINEDATA* lines, int lineCount, stave* staves, int* staveCount,
                 text16* shorts, int* shortCount, text256* longs, int* longCount);
// Walks the engine's score model system by system and stave by stave and
// hands each text found to the add operation of its kind.
bool Varden_FindText(text16* shorts, int* shortCount, text256* longs, int* longCount);
// Each adds the engine's text of its kind (the two leading ints name the
// engine object) as a record with the engine flag set; flow-control texts
// begin with kFlowControlMark, floating symbols with kFloatingSymbolMark.
bool Varden_AddGeneralText(int system, int object, text16* shorts, int* shortCount, text256* longs, int* longCount,
                           int kind);
bool Varden_AddLyricText(int system, int object, text16* shorts, int* shortCount, text256* longs, int* longCount,
                         int kind);
bool Varden_AddDynamicText(int system, int object, text16* shorts, int* shortCount, text256* longs, int* longCount,
                           int kind);
bool Varden_AddFlowControlText(int system, int object, text16* shorts, int* shortCount, text256* longs,
                               int* longCount, int kind);
bool Varden_AddFloatingSymbolText(int system, int object, text16* shorts, int* shortCount, text256* longs,
                                  int* longCount, int kind);

// --- Text operations -----------------------------------------------------------------

// Discards (type 255) every text not from the engine whose box, top and
// bottom moved inwards by a quarter of its height, strictly overlaps the box
// x1..x2, y1..y2. With copyMarks, an overlapping text that ends in an
// underscore or hyphen carries that mark onto dest (capacity units) when dest
// is not empty, has room and does not end in one already. Answers 0.
int getNonVardenTextOverlap(text16* shorts, int shortCount, text256* longs, int longCount, int x1, int y1, int x2,
                            int y2, char16_t* dest, int destCapacity, bool copyMarks);

// --- Character classes (Unicode properties, whatever the user's locale) -------

// Lower-cases every upper-case unit, in place, up to the terminator (or
// capacity units).
void BigToSmall(char16_t* text, size_t capacity = SIZE_MAX);
bool IsLowerCase(char16_t unit);
bool IsUpperCase(char16_t unit);
bool IsAlphabetic(char16_t unit);
bool IsAlphanumeric(char16_t unit);
// Some i has lows[i] <= value <= highs[i].
bool inArea(unsigned value, const unsigned* lows, const unsigned* highs, unsigned count);

// --- Word lists ------------------------------------------------------------------------

// The bytes A to Z lowered, in place; answers text.
char* MakeDictLower(char* text, long length);
// Per first byte of a line: the offset of the first line starting with it and
// the number of lines counted for it; -1, -1 when none does.
struct DictIndexEntry {
  int32_t offset;
  int32_t count;
};
// Fills the index from a word list of one word a line (lines ended by a
// byte 0, LF or CR; an empty line counts for the letter before it). Answers
// 1 when a first letter occurs in more than one run of lines, else 0.
int MakeDictTables(DictIndexEntry index[256], const char* text, long length);

#endif
