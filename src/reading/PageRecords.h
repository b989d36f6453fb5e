// The records a page is read into: its staves and the symbols, noteheads
// (with their attached items), slurs and ties, hairpin lines and chord
// diagrams that the recognisers fill and the score builder turns into item
// streams.
//
// Records are plain zero-filled data. Each array is handled by index with a
// separate int count; a record is deleted by moving the later ones down. A
// `note` with `dodgy` above 5 or a `symbol` with `dubiousness` above 5 is
// dead and skipped by every pass until one removes it.
#ifndef TALLOWMERE_READING_PAGERECORDS_H
#define TALLOWMERE_READING_PAGERECORDS_H

#include <cstddef>
#include <cstdint>

// Capacities of the recognition arrays of a page: the symbol and note
// arrays keep 16 records above their finders' limits for passes that
// append after one capacity test.
constexpr int kSymbolLimit = 1024;
constexpr int kNoteLimit = 4096;
constexpr int kSymbolCapacity = kSymbolLimit + 16;
constexpr int kNoteCapacity = kNoteLimit + 16;
constexpr int kSlurCapacity = 528;
constexpr int kHairpinCapacity = 784;
constexpr int kShortTextCapacity = 1296;
constexpr int kLongTextCapacity = 272;
constexpr int kFrameCapacity = 144;
constexpr int kPageStaves = 13;  // the item streams of a page hold 13 staves
constexpr int kAttachedItems = 10;

// One stave of a page (image pixels).
struct stave {
  int16_t xst;      // left end column
  int16_t xen;      // one past the right end column
  int16_t y1;       // top line row at the left end; line tables are offsets from it
  int16_t y2;       // bottom line row at the left end
  int16_t nlines;   // 1 to 6
  int16_t thick;    // line thickness
  int16_t slope;    // top-line rise per column, 1/4096 px
  int16_t group;    // system number, from 0 down the page
  int16_t ingroup;  // place in the system; after instrument matching, the score stave (from 1)
  int16_t xmid;     // middle point of the top-line curve
  int16_t ymid;
  int16_t yend;     // top line row at the right end
  uint16_t kind;    // 0 five lines, 1 four or six (tablature), 2 fewer than four
  double gap1;      // line spacing of a one-line stave; 0 when unset
  int16_t splitxen; // a stave found in two halves: end of the left half; -1 whole
  int16_t splitxst; // start of the right half; -1 whole
};

// One item attached to a note or a symbol (dot, accidental, mark, link).
struct appenditure {
  int16_t x1, x2, y1, y2;
  int16_t code;
  int16_t dubiousness;
  int16_t stave;
  int16_t spare1;
  int32_t value;   // index of the linked curve or hairpin for the link codes
  int16_t source;  // 100 from the engine; template bonus bits; 0 for dots
  int16_t spare2;
};
static_assert(sizeof(appenditure) == 24, "attached items are 24 bytes");

// Attached item codes.
enum : int16_t {
  kItemDot = 32,
  kItemNatural = 128,
  kItemSharp = 129,
  kItemFlat = 130,
  kItemOtherAccidental = 131,
  kItemCrescendo = 160,
  kItemDiminuendo = 161,
  kItemSlurStart = 162,
  kItemSlurBeyond = 164,
  kItemSlurEnd = 167,
};

// One recognised symbol that is not a notehead.
struct symbol {
  int16_t code;
  int32_t value;
  int16_t topPos;     // half spaces, 4 the top line, larger lower
  int16_t bottomPos;
  int16_t x1, x2;
  int16_t dubiousness;
  uint8_t shortFlag;
  int16_t part;
  int16_t linkIndex;
  uint8_t itemFlag;
  int16_t stave;      // place of its stave in the stave group, from 0
  int16_t certainty;
  int16_t partWeight;
  int16_t ownBonus;   // 100 marks a symbol from the engine
  int16_t leftRow, rightRow;
  int16_t refY;
  int16_t gap;
  appenditure items[kAttachedItems];
  int16_t itemCount;
  uint8_t barDone;
};

// One notehead; 320 bytes with fixed offsets (see the static_asserts).
struct note {
  int16_t x1, x2;
  int16_t layer;
  int16_t y1, y2;
  int16_t beamTop, beamBottom;
  int16_t pos;        // half spaces, 16 the middle line, larger higher
  int32_t type;       // duration code; 15 a fret number
  int16_t dots;
  int16_t spare1;
  appenditure items[kAttachedItems];
  int16_t nItems;
  int16_t dodgy;      // live while at most 5
  int16_t stave;
  int16_t ledgerRead;
  int16_t certainty;
  uint8_t spare2[4];
  int16_t bonus;      // 100 or more marks a head from the engine
  int8_t isHighest, isLowest;
  uint8_t tailDown, tailRight, beamed, beamRight;
  int16_t tailLen[4];     // up-left, up-right, down-left, down-right; in spaces
  uint8_t tailX[4][2];    // per stem: x offset (biased), then unbroken steps + 1
  int16_t staveY;
  int16_t gap;
  int8_t voice;
  uint8_t fret;
  uint8_t small;
  uint8_t smallRead;
  uint8_t crossHead;
  // The engine's tuplet of the head's chord: tupletCount notes in the time
  // of tupletNormal, tupletId (from 1) shared by its chords; 0 none.
  uint8_t tupletCount, tupletNormal, tupletId;
  uint8_t spare3[2];
  int16_t groupId;
  uint8_t spare4[2];
};
static_assert(sizeof(note) == 320, "a note record is 320 bytes");
static_assert(offsetof(note, type) == 16 && offsetof(note, items) == 24, "note layout");
static_assert(offsetof(note, nItems) == 264 && offsetof(note, certainty) == 272, "note layout");
static_assert(offsetof(note, bonus) == 278 && offsetof(note, tailLen) == 286, "note layout");
static_assert(offsetof(note, tailX) == 294 && offsetof(note, staveY) == 302, "note layout");
static_assert(offsetof(note, voice) == 306 && offsetof(note, crossHead) == 310, "note layout");
static_assert(offsetof(note, groupId) == 316, "note layout");

// One slur or tie.
struct slurtie {
  int16_t x1, y1, x2, y2;
  uint8_t centre;  // extreme point along the curve, 0..127; 255 discarded
  uint8_t height;  // bits 0-6 bulge x 127 / width; bit 7 bows upwards
};
static_assert(sizeof(slurtie) == 10, "slur records are 10 bytes");

// Row of a curve's extreme point.
inline int SlurExtremeRow(const slurtie& s) {
  const int bulge = ((s.height & 0x7F) * (s.x2 - s.x1)) / 127;
  return (s.y1 + s.y2) / 2 + ((s.height & 0x80) ? -bulge : bulge);
}

// One straight line of a hairpin (a hairpin is two records).
struct hairpin {
  int16_t x1, y1, x2, y2;
  int32_t stavemid;
  int8_t spread;
  uint8_t flags;  // bit 0: paired
  uint8_t spare[2];
};
static_assert(sizeof(hairpin) == 16, "hairpin records are 16 bytes");

// One chord diagram.
struct guitarframe {
  uint8_t firstFret;   // 0 none printed; 255 a chord name only
  uint8_t strings[6];  // lowest string first: 0 open, 1-6 fret space, 7 not played
  char16_t name[16];
  int16_t left, top, right, bottom;
};
static_assert(sizeof(guitarframe) == 48, "chord frame records are 48 bytes");

// The recognition arrays of one page with their counts, allocated together
// for the page being read. Text records belong to the text recognisers and
// are kept there.
struct PageArrays {
  symbol* symbols = nullptr;
  note* notes = nullptr;
  slurtie* slurs = nullptr;
  hairpin* hairpins = nullptr;
  guitarframe* frames = nullptr;
  int symbolCount = 0, noteCount = 0, slurCount = 0, hairpinCount = 0, frameCount = 0;
};
// Zero-filled arrays of the capacities above; false (nothing held) when
// memory runs out.
bool AllocatePageArrays(PageArrays* arrays);
void FreePageArrays(PageArrays* arrays);

#endif
