// The insides of the text hand-over (TextHandover.h): the engine's texts of
// the page copied into the page's text records, the shapes no engine text
// covers laid out into lines (TextLines.h) and read with the engine's line
// reader, and the lyric syllables typed and attached to their notes.
//
// Engine objects are named by two ints: the system and stave of page 0 as
// system x 256 + stave, and the object's index on that stave (for a lyric
// syllable, its line x 1024 + its element). The final int of the add
// operations is not used.
//
// Engine texts are 8-bit engine codes (ASCII, Windows-1252 above, 135 and
// 136 the sharp and the flat, 158 and 159 the fi and fl ligatures).
#ifndef TALLOWMERE_PAGETEXT_TEXTREADING_H
#define TALLOWMERE_PAGETEXT_TEXTREADING_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// Flags bit 2: a syllable of one of the engine's lyric lines, left type 0
// for TT_Lyrics to type and attach.
constexpr uint8_t kTextLyricLine = 4;

// The engine object a pair of ints names.
constexpr int EngineStaveId(int system, int staveInSystem) { return system * 256 + staveInSystem; }
constexpr int EngineLyricId(int line, int element) { return line * 1024 + element; }

// An engine text as UTF-16.
std::u16string EngineTextToUnicode(const char* text);

// Adds a text record: a short one for up to 15 units, else a long one (up
// to 159 units; a longer text is cut at its last word space within that,
// or at 159). False when the array is full or the text empty.
bool AddTextRecord(const std::u16string& text, int left, int top, int right, int bottom, int baseline, uint8_t flags,
                   text16* shorts, int* shortCount, text256* longs, int* longCount);

// The stave text, dynamic, flow control, floating symbol or lyric syllable
// named, as its record would hold it; false when there is none.
bool EngineTextOf(int kind, int staveId, int object, std::u16string* text, int box[4], int* baseline);
enum { kEngineGeneral = 0, kEngineLyric, kEngineDynamic, kEngineFlowControl, kEngineFloatingSymbol };

// TT_Lyrics (LyricAlign.h) types the syllables of the engine's lyric lines
// 13 and attaches each to the nearest note above it (kAttachLyric).

// The text records of the page being read, as the hand-over was given
// them: valid while that page is read (the read-text tool looks at them
// from the read's watch); all null before the first page.
struct TextsBeingRead {
  text16* shorts = nullptr;
  int* shortCount = nullptr;
  text256* longs = nullptr;
  int* longCount = nullptr;
};
extern TextsBeingRead g_TextsBeingRead;

// The line reader used for the shapes' lines and for lyric words read again
// piece by piece: the engine's by default. Given a 1-bit line image (pixel
// c of row r in bit c % 32 of word r x wordsPerRow + c / 32) and the
// engine's reading mode (0 lyrics, 1 stave text) it fills words of text,
// boxes and baselines in the image's pixels and answers their number.
struct ReadLineWord {
  std::u16string text;
  int left, top, right, bottom, baseline;
  bool bold, italic;
};
using LineReader = int (*)(const uint32_t* bits, int wordsPerRow, int width, int height, int mode,
                           ReadLineWord* words, int capacity);
extern LineReader g_TextLineReader;
// The reader takes the strokes of a bold letter for digits at times
// ("Wi11ter", "1n"): in a word of letters, runs of ones and noughts are
// tried as the letters they look like ("11" as n, u or ll; "1" as l, i or
// I; "0" as o or O) and the first spelling `known` accepts replaces the
// word; otherwise the word stays. The engine's reader mends its words so
// against the direction words and its dictionary.
std::u16string MendLookAlikeDigits(const std::u16string& word, bool (*known)(const std::string& spelling));
// LilyPond leaves the hyphen out between two syllables set close: a lyric
// word whose columns [left, left + inked.size()) (inked: a column has ink)
// reach over two chords' centres and sit centred under no chord is cut at
// the blank run between the two that centres each piece under its own chord
// within half a head's width, and the rest again at the next chords. The
// chords are column spans, sorted; the answer the cut runs [start, end).
std::vector<std::pair<int, int>> SyllableCuts(const std::vector<char>& inked, int left,
                                              const std::vector<std::pair<int, int>>& chords);
// Where a reading in one piece (letters) is cut to be nearest two readings
// of its parts, by edit distance; 0 when no cut comes nearer than the
// letters' own length.
size_t SplitReadingAt(const std::u16string& letters, const std::u16string& first, const std::u16string& second);
// Sets the engine's line reader up for a page and frees it again.
bool BeginEngineLineReading();
void EndEngineLineReading();

#endif
