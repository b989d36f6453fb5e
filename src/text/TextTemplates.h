// The character templates of the glyph reader and their data file
// "Resources:TextChrs".
//
// A template describes a character as up to ten strokes: connected runs of
// ink (or of background: holes and openings) sought near an expected place
// in the glyph's box, traced, measured and compared with tolerances. Every
// position is in sixteenths of the glyph box, so one template serves every
// print size.
//
// The file: a 32-bit little-endian count, then one 780-byte record per
// template (10 stroke records of 76 bytes each, whatever the stroke count).
// The training text the templates are made from is a stream of tokens: a
// decimal number (modulo 256), a character in single quotes, or a comment
// between two slashes; every other byte separates tokens.
#ifndef TALLOWMERE_TEXT_TEXTTEMPLATES_H
#define TALLOWMERE_TEXT_TEXTTEMPLATES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

// Side order within a stroke.
enum { SIDE_TOP = 0, SIDE_BOTTOM = 1, SIDE_LEFT = 2, SIDE_RIGHT = 3 };

// Stroke kinds: a missing required stroke scores the template 0; a light
// stroke weighs 1, the others 2.
enum { STROKE_NORMAL = 0, STROKE_REQUIRED = 1, STROKE_LIGHT = 2 };

struct StrokeSide {
  // Closed share (percent): allowed range and ideal range.
  uint8_t closedLow = 0, closedHigh = 0, closedIdealLow = 0, closedIdealHigh = 0;
  // Open position (sixteenths of the width for top and bottom, of the height
  // for left and right): allowed range and ideal range.
  uint8_t openLow = 0, openHigh = 0, openIdealLow = 0, openIdealHigh = 0;
  uint32_t direction = 0;  // 0-7; classes 1-4 are tested
  bool gap = false;        // a one-step gap in the run is bridged on this side
};

struct TemplateStroke {
  uint8_t seed[4] = {};     // x from, x to, y from, y to
  uint8_t rows[4] = {};     // where rows are traced
  uint8_t columns[4] = {};  // where columns are traced
  uint8_t minWidth = 0, minHeight = 0;
  uint32_t hMode = 0, vMode = 0;  // extent modes 0-3
  uint8_t centre[4] = {};         // x low, x high, y low, y high
  StrokeSide sides[4];            // top, bottom, left, right
  bool colour = true;             // true: ink; false: background
  uint32_t kind = STROKE_NORMAL;  // 0-3
};

constexpr int kMaxTemplateStrokes = 10;

struct CharTemplate {
  uint8_t character = 0;
  uint8_t typeface = 0, attribute = 0;  // kept, not used by the reader
  TemplateStroke strokes[kMaxTemplateStrokes];
  uint32_t tieRank = 0;
  uint32_t strokeCount = 0;
  uint8_t lowNum = 0, lowDen = 0;    // smallest width : height accepted
  uint8_t highNum = 0, highDen = 0;  // largest
  bool priority = false;             // tried first on request
};

constexpr int kMaxTextTemplates = 220;
constexpr size_t kTemplateRecordBytes = 780;
constexpr size_t kStrokeRecordBytes = 76;

extern CharTemplate NewChars[kMaxTextTemplates];
extern uint32_t nNewChars;

// Loads "Resources:TextChrs" into the table (at start-up). A missing file
// shows the open alert with its path and leaves the table empty; a count
// above 220 or a file shorter than its count shows a message and keeps the
// whole records that were there (at most 220).
void loadNewTextDataFile();
// The same from a given program path; false when nothing could be read or
// the file was damaged (the whole records before the damage are kept).
bool loadNewTextDataFileFrom(const char16_t* path);
// The table as file bytes, and the table from them (the loader's core;
// `message` receives what was wrong, "" when nothing was).
std::vector<uint8_t> TextTemplateBytes();
bool TextTemplatesFromBytes(const uint8_t* bytes, size_t size, const char16_t** message);

// Writes the table to `path` through a temporary file renamed into place;
// false (the old file untouched, the failure shown) when that fails. Only
// the template tool writes the file.
bool saveNewTextDataFile(const char16_t* path);

// Fills the table from the training text at `path`. A missing text shows the
// open alert and answers false (the table is then empty). A text that ends
// inside a template drops that template with a message; 220 templates end
// the import with message 628.
bool createNewTextData(const char16_t* path);

// Reads one template's fields after its character, in the training text's
// order, from `next` (the typeface token 0 or 1 stands for id 16 or 18).
// A stroke count above 10 still takes that many strokes' values, which are
// dropped.
void ReadTemplateFields(CharTemplate* t, const std::function<uint8_t()>& next);

// The next token of a training text as an 8-bit value; 0 at the end.
uint8_t ReadDataEntry(FILE* in);

#endif
