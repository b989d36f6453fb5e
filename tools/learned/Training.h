// Learning the music symbol and notehead references from generated pages.
//
// Every page goes the live path: the engine takes the 1-bit page, finds the
// staves, erases their lines and cuts the page into shapes (tiny shapes
// folded into the shape around them, touching sharps split). Each true
// symbol's shapes (those lying in its box) are painted into one image, as
// the recogniser paints a subgraph, and its 94 features taken. Noteheads
// are cut from the page before erasure as the notehead finder cuts them;
// braces are cut left of two staves as the stave finder cuts them.
//
// A class's samples are split by k-medoids (k 1-8, the engine's size
// weighting), and each cluster becomes a reference: its members' mean, a
// spread from their variance times a calibration factor, and size bounds
// from the 0.5/99.5 percentiles widened by 10 %.
#ifndef TALLOWMERE_TOOLS_LEARNED_TRAINING_H
#define TALLOWMERE_TOOLS_LEARNED_TRAINING_H

#include <map>
#include <string>
#include <vector>

#include "Code/Varden/Mclassif.h"
#include "learned/LearnedWriter.h"
#include "pagegen/lib/SymbolPage.h"

namespace learned {

struct SymbolSample {
  int code = 0;  // 0 for a negative
  std::string what;
  FeatureSample f{};
  int w = 0, h = 0, spacing = 0;  // the painted image; spacing in 1/1024 px
  int truthw = 0, truthh = 0;      // the drawn symbol's box
  bool cut = false;                // some shape lay in its box
  symbolclist result{};            // when classified
};

struct HeadSample {
  int type = 0;
  int spacing = 0, w = 0, h = 0;  // the stave's spacing (1/1024 px), the cut's size
  uint8_t f[90] = {};
  // Engraved heads: 1 when another head of the stave lies a step away
  // (a second), 2 two steps (a chord of thirds), 0 alone; and where it is.
  int chord = 0;
  int left = 0, top = 0;
  int own = 0;  // when judged: the distance to the nearest reference of its type
};

struct BraceSample {
  bool braced = false, bracket = false;
  bool cut = false;
  FeatureSample f{};
  int w = 0, h = 0, spacing = 0;  // thinned size
  int accepted = 0;                // when classified
};

struct Collected {
  std::vector<SymbolSample> symbols;
  std::vector<HeadSample> heads;
  std::vector<BraceSample> braces;
  int pages = 0, pagesWithoutStaves = 0;
};

// Runs one page; with `classify` the learned references must be loaded and
// every sample is also classified (mclassif_image, mclassif_isstavebrace).
bool CollectPage(pagegen::GlyphSource& glyphs, const pagegen::SymbolPageOptions& o, bool classify, Collected* out,
                 std::string* error);

// Runs one engraved page (a 1-bit TIFF and its truth JSON, as
// tools/engrave/make-corpus writes them): every true symbol is cut as on
// the drawn pages and classified against the loaded references.
bool CollectEngravedPage(const std::string& image, const std::string& truth, Collected* out, std::string* error);

struct BuildOptions {
  double alpha = 2.0;
  int maxk = 8;        // references a symbol class
  int maxkHeads = 16;  // references a head type
  int minSamples = 8;  // a class with fewer is named and left out
  int margin = 500;    // below the half-probability distance a split aims for
  int headMargin = 300;  // below a head type's reject distance a split aims for
};

// References of one class from its samples.
std::vector<FssReference> BuildFssClass(const std::vector<SymbolSample>& samples, int code, const std::string& name,
                                        const BuildOptions& b);
std::vector<NheadReference> BuildNhType(const std::vector<HeadSample>& samples, int type, int category,
                                        const BuildOptions& b);

// Writers that keep within what the readers take: at most 800 symbol
// references. False with a message, the old file kept.
bool WriteFssFile(const std::string& path, const std::vector<FssReference>& refs, std::string* error);
bool WriteNhFile(const std::string& path, const std::vector<NheadReference>& refs, std::string* error);

// Notehead limits per head type (0 solid, 1 open, 2 semibreve, 4 grace).
int HeadRejectDistance(int type);
int HeadLimitDistance(int type);

// The group a code's top-1 answer is judged in: the classes that only
// their place on the stave tells apart (the dots 101, 140, 150; the
// semibreve and minim rests 41, 42; each ornament and its twin of the same
// glyph) are one group each.
int CodeGroup(int code);

// Figures of classified samples, per class and overall.
struct ClassFigures {
  int n = 0, top1 = 0, among = 0, cheap = 0, lost = 0;
  std::map<int, int> confusion;  // best code (0 none) -> count
};
struct Figures {
  std::map<int, ClassFigures> classes;
  int negatives = 0, negativesRejected = 0;
  std::map<std::string, std::pair<int, int>> negativeKinds;  // what -> (n, rejected)
  int headN[5] = {}, headRight[5] = {}, headUnderReject[5] = {};
  int impostors[5] = {}, impostorsAbove[5] = {};
  int headP99[5] = {};
  // Heads by neighbours (0 alone, 1 in a second, 2 in a chord of thirds):
  // cuts, own type under its reject and its limit distance, 99th percentile.
  int chordN[3] = {}, chordUnderReject[3] = {}, chordUnderLimit[3] = {}, chordP99[3] = {};
  int braces = 0, bracesAccepted = 0, strips = 0, stripsRefused = 0, bracketStrips = 0, bracketRefused = 0;
  int genuine = 0, genuineTop1 = 0, genuineAmong = 0, genuineCheap = 0;
};
// The symbol and brace figures from classified samples; the notehead
// figures against the notehead references loaded in the engine.
Figures Evaluate(Collected& c);

// The report (per class, confusion, negatives, heads, braces) and its
// one-line JSON summary.
std::string ReportText(const Figures& f, const std::map<int, std::string>& names);
std::string SummaryJson(const Figures& f);

}  // namespace learned

#endif
