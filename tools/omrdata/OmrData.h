// The recognisers' data tools: the symbol template compiler ("XxXData"),
// the notehead network trainer ("Notation") and the outline step table
// ("otable"). Everything is drawn, sampled and compared with the program's
// own libraries, from a committed manifest and fixed seeds, so the same
// sources give the same bytes.
#ifndef TALLOWMERE_TOOLS_OMRDATA_OMRDATA_H
#define TALLOWMERE_TOOLS_OMRDATA_OMRDATA_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pagegen/lib/Glyphs.h"
#include "pagegen/lib/KeyClumpPage.h"
#include "pagegen/lib/SymbolPage.h"

namespace omrdata {

// One part of a symbol: the band its window starts at (stave position of
// the window's top) and its header fields.
struct PartSpec {
  int band = 4;
  int positionClass = 4;  // 0-13 a band, 14 bands 4 and 8, 15 every band
  int weight = 4;         // 0-7
};

struct SymbolSpec {
  int code = 0;
  std::string name, glyph;
  bool small = false;           // the 8 x 8 section (key signatures, accidentals)
  std::string anchor = "origin";  // origin, top, bottom, centre
  std::vector<int> places;      // stave positions of the anchor
  double scale = 1;
  std::vector<PartSpec> parts;
  int top = -1, bottom = -1;    // header byte 4 (-1: 0)
  bool skip = false, shortFlag = false;
  int bonus = 0;                // own bonus, even 0-14
  int leftRow = 0, rightRow = 0;
  int trim = -1, extension = -1;  // -1: from the glyph's width
  bool doubleWidth = false;
  // Confusers (code 0): a stem or a beam piece instead of a plain glyph.
  std::string stem;
  bool beam = false;
  // Drawn from another font (empty: the manifest's), by character code
  // when `character` is set.
  std::string font;
  unsigned long character = 0;
};

struct Manifest {
  std::string font;
  std::vector<int> trainSpaces, heldoutSpaces;
  int groups8x16 = 64, groups8x8 = 24;
  int group0 = 2;
  // Drawn pages the finders read while the groups are tuned (none: no
  // tuning), the rounds of drops and additions and the leaders tried a part.
  std::vector<uint64_t> tuneSeeds;
  std::vector<int> tuneDpis = {300};
  int tuneRounds = 2, tuneTries = 3;
  bool verbose = false;  // tuning steps to the standard error as they happen
  std::vector<SymbolSpec> symbols, confusers;
  std::map<int, std::vector<std::vector<int>>> leftRows, rightRows;  // row -> (id, distance, bonus)
  std::vector<std::string> warnings;
};

// Reads and checks a manifest. False with a message naming the broken
// layout rule (or the bad field); codes the finders never compare are left
// out with a warning.
bool ReadManifest(const std::string& path, Manifest* out, std::string* error);
bool CheckManifest(Manifest* m, std::string* error);

// A 1-bit window: 1 = ink, bit 0 the leftmost pixel, rows of whole words.
struct Window {
  int w = 0, h = 0;
  std::vector<uint8_t> bits;
  int RowBytes() const { return (w + 31) / 32 * 4; }
  int CWidth() const { return (w + 31) / 32 - 1; }
};

// How one window is made: stave spacing and line thickness, lines of the
// stave, the distortions applied (bit i: the i-th of the nine), noise and
// threshold seeds, a shift of the window in pixels.
struct RenderCase {
  int space = 20, thickness = 2, lines = 5;
  unsigned distortions = 0;
  uint64_t seed = 1;
  double noise = 0;
  int dx = 0, dy = 0;
};

// Where a head-sized box sits on a drawn object (the note reader's window).
enum class BoxKind { kInk, kRightEnd, kCentre, kBottom };

// The window of one part of a symbol (or confuser) placed at stave
// position `place`, cropped as the finders crop it from the line-free
// image. False with a message for a missing glyph or a window above 255 px.
class WindowMaker {
 public:
  explicit WindowMaker(const std::string& font) : m_font(font) {}
  bool Make(const SymbolSpec& s, int part, int place, const RenderCase& c, Window* out, std::string* error);
  // With `search`, also the windows the finder tries round it (rows within
  // its shift, wider and taller by the shift); the first is the window.
  bool MakeSearch(const SymbolSpec& s, int part, int place, const RenderCase& c, bool search,
                  std::vector<Window>* out, std::string* error);
  // The box of an object drawn on a stave whose lines stay (with ledger
  // lines beyond the stave), as the note reader sees a head: `box` picks
  // the part of the object, `boxW` x `boxH` its size where it is not the ink.
  bool MakeBox(const SymbolSpec& s, int place, const RenderCase& c, BoxKind box, int boxW, int boxH, Window* out,
               std::string* error);
  // The whole stave an object is drawn on, its lines kept (and ledger lines
  // beyond the stave), distorted as a window is: the page the note reader
  // reads. The object's first ink column and the top line's row.
  bool MakeStave(const SymbolSpec& s, int place, const RenderCase& c, Window* out, int* inkLeft, int* top,
                 std::string* error);
  // Ink width of the glyph at a spacing (for trims), in pixels.
  bool GlyphWidth(const SymbolSpec& s, int space, int* width, std::string* error);
  pagegen::GlyphSource& Glyphs() { return m_glyphs; }

 private:
  bool Draw(const SymbolSpec& s, int space, pagegen::GreyImage* out, std::string* error);
  struct Composed;
  bool Compose(const SymbolSpec& s, int place, const RenderCase& c, bool keepLines, Composed* out,
               std::string* error);
  pagegen::GlyphSource m_glyphs;
  std::string m_font;
  std::map<std::pair<std::string, int>, pagegen::GreyImage> m_cache;
};

// The training and held-out cases of one spacing list (fixed seeds).
std::vector<RenderCase> TrainingCases(const std::vector<int>& spaces, uint64_t seed);
std::vector<RenderCase> HeldOutCases(const std::vector<int>& spaces, uint64_t seed);

// Applies the distortions of a case to a window (the nine in a fixed order).
void Distort(Window* w, unsigned distortions);

struct CompileOptions {
  bool quick = false;     // a small training run (the tests)
  std::vector<int> onlyCodes;  // empty: every code
};

struct ValidationRow {
  int code = 0, part = 0;
  std::string name, section;
  int groups = 0, trained = 0, covered = 0;
  int heldout = 0, recalled = 0;
  int falseAccepts = 0, others = 0;
};

struct CompileResult {
  std::vector<uint8_t> file;
  std::vector<ValidationRow> rows;
  int confuserWindows = 0, confusersAccepted = 0;
  std::vector<std::string> warnings;
  std::string tuning;  // the finders-in-the-loop log and figures
};

// Compiles the template file. False with a message.
bool CompileTemplates(const Manifest& m, const CompileOptions& o, CompileResult* out, std::string* error);
std::string ValidationTable(const CompileResult& r);

// Windows cut from engraved pages at their truth boxes (tools/engrave/
// make-corpus: DIR/pages.txt, each page's JSON truth and the line-free
// layers/symbols.tif), classified with the template file as the finders
// would: per code the recall, and the false accepts over every other
// symbol's window. Answers the table; false with a message.
bool ValidateOnCorpus(const Manifest& m, const std::vector<uint8_t>& file, const std::string& dir, std::string* table,
                      std::string* error);

// Drawn pages with exact truth for the finders in the loop: per seed and
// resolution a page of clefs, time signatures and rests and a page of key
// signatures (the generators of tools/pagegen).
struct PagePlan {
  struct Page {
    int dpi = 300;
    std::shared_ptr<const pagegen::SymbolPage> symbols;
    std::shared_ptr<const pagegen::KeyClumpPage> keys;
    pagegen::Bitmap symbolsLineFree, keysLineFree;
  };
  std::vector<uint64_t> seeds;
  std::vector<int> dpis;
  std::vector<pagegen::SymbolClass> classes;
  std::vector<Page> pages;
  // Clefs drawn as scores set them (SymbolPageOptions::scoreClefs).
  bool scoreClefs = false;
  bool Prepare(const std::vector<uint64_t>& seeds, const std::vector<int>& dpis, std::string* error);
};

// What the big-symbol finder and the key-signature reader found on the
// pages with a template file, matched with the truth (code, stave, left
// edge within half a space, topPos as the templates give it).
struct PageFigures {
  struct Counts {
    int truth = 0, found = 0, matched = 0;
  };
  Counts kinds[3];  // clefs, times, rests
  std::map<int, Counts> codes;
  // A find the truth does not hold, with the truth's symbol nearest it on
  // its stave (code -1: none), for looking into what the finders confuse.
  struct False {
    int dpi = 0, code = 0, stave = 0, x1 = 0, topPos = 0;
    int page = 0, nearCode = -1, nearLeft = 0, nearTop = 0;  // the drawn symbol's code and place
    std::string nearWhat;
  };
  std::vector<False> falses;
  int keyStaves = 0, keysRight = 0, trebleBassStaves = 0, trebleBassRight = 0;
  std::string Json() const;
  std::string Table() const;
};
// One record as the finders left it, and every stave's records of a plan's
// pages ([page * 2 + 0 symbols, 1 keys][stave]).
struct PageFind {
  int code, stave, x1, topPos, value, dubiousness;
};
using PageReading = std::vector<std::vector<std::vector<PageFind>>>;
// With `base` and `changed` (codes whose groups differ from the file `base`
// was read with), only the staves where base holds a record of such a code
// are read again (a code's groups touch nothing else while they only lose
// matches); `reading`, when given, receives every stave's records.
bool ValidateOnPages(const PagePlan& plan, const std::vector<uint8_t>& file, PageFigures* out, std::string* error,
                     const PageReading* base = nullptr, const std::set<int>* changed = nullptr,
                     PageReading* reading = nullptr);

// The outline step table file.
std::vector<uint8_t> OutlineTableFile();

}  // namespace omrdata

#endif
