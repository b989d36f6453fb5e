// read IMAGE... OUT.opt [--handwritten] [--advanced] [--records FILE]
// [--steady-clock] [--tab-glyphs FILE]: reads
// page images as the program does and saves the score.
//
// The images go through the open queue into a private page store (so the
// user's own is never touched), every scan is marked to be read next, and
// the reading task reads them in turn while this thread runs the main loop
// that copies each page into the score. Prints
//   {"ok","pages":[{"image","page","status","staves","systems","bars",
//    "chords","notes","rests","reasons","accuracyWarning","barlinesAgree"}],
//    "numPages",
//    "events","standIns"}
// with status "read", "nothing" (no items), "stopped", "refused" (a full
// score) or "failed" (the engine stopped on an internal error);
// "reasons" the scan's stave message (0 no staves, 2 staves of three lines
// or fewer dropped, 3 staves beyond the 13th left out, 5 staves too small
// for the resolution); "barlinesAgree" holds per system whether every
// stave of it has the same barlines, as they were written (the same
// number, each within one and a half spacings of the first stave's).
// --records writes each page's records as build-page reads them, group by
// group: page 1 to FILE, page N to FILE with "-N" before its extension.
// --steady-clock times the slur search by its work, as `records` does, so
// two reads of a page save the same score.
// --tab-glyphs writes to FILE one line a glyph the tablature reader hands to
// the character reader (every template), tab-separated: the stave's top
// row, the line (0 the top one), the block's page column and row, its row
// bytes and rows, the box in it (left, top, right, bottom excluded), the
// character read (its code, 0 for none), the score, 1 when the string line
// was erased, and the block's bytes in hex (bit 0 of a byte its leftmost
// pixel), so glyph sets for the templates can be cut from real pages.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>

#include "ReadSession.h"
#include "ToolCommand.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/PageData.h"
#include "document/ScoreFile.h"
#include "reading/StaveGeometry.h"
#include "reading/task/StaveGroup.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "recognition/SlurTracer.h"
#include "recognition/TabNumbers.h"

namespace tool {
namespace {

const char kUsage[] =
    "read IMAGE... OUT.opt [--handwritten] [--advanced] [--records FILE] [--steady-clock] [--tab-glyphs FILE]";

std::FILE* g_tabGlyphs = nullptr;

void WriteTabGlyph(const TabGlyph& g) {
  std::fprintf(g_tabGlyphs, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t", g.staveTop, g.line, g.pageColumn,
               g.pageRow, g.rowBytes, g.rows, g.left, g.top, g.right, g.bottom, int(uint8_t(g.character)), g.score,
               g.erased ? 1 : 0);
  const size_t n = size_t(g.rowBytes) * size_t(g.rows);
  for (size_t i = 0; i < n; ++i) std::fprintf(g_tabGlyphs, "%02x", g.bits[i]);
  std::fputc('\n', g_tabGlyphs);
}

// The records of the page being read, gathered group by group and written
// as build-page takes them when its read ends: page 1 to FILE, page N to
// FILE with "-N" before its extension.
std::string g_records;
int g_recordPages = 0;
std::string g_pageStaves;
std::vector<std::string> g_groups;
bool g_recordsFailed = false;

// Whether every stave of the group at page stave `first` has the same live
// barlines: as many, each within 1.5 spacings of the first stave's.
bool BarlinesAgree(const stave* staves, int n, const PageArrays& arrays, int first) {
  const int count = numStavesinGroup(staves, n, first);
  const double reach = 1.5 * calcStaveGapDbl(staves, n, unsigned(first), &readScan);
  std::vector<int> model;
  for (int s = first; s < first + count; ++s) {
    std::vector<int> bars;
    for (int j = 0; j < arrays.symbolCount; ++j) {
      const symbol& b = arrays.symbols[j];
      if (b.stave == staves[s].ingroup - 1 && b.code >= 48 && b.code <= 56 && b.dubiousness <= 5)
        bars.push_back((b.x1 + b.x2) / 2);
    }
    std::sort(bars.begin(), bars.end());
    if (s == first) {
      model = bars;
      continue;
    }
    if (bars.size() != model.size()) return false;
    for (size_t i = 0; i < bars.size(); ++i)
      if (std::abs(bars[i] - model[i]) > reach) return false;
  }
  return true;
}

std::vector<bool> g_agree;                    // the systems of the page being read
std::vector<std::vector<bool>> g_pageAgree;   // per read page, in the order they end

bool GatherGroup(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first) {
  if (std::string(stage) != "group") return false;
  g_agree.push_back(BarlinesAgree(staves, n, arrays, first));
  if (g_records.empty()) return false;
  g_pageStaves = StavesJson(staves, n);
  g_groups.push_back(GroupJson(arrays));
  return false;
}

void WritePageRecords() {
  g_pageAgree.push_back(g_agree);
  g_agree.clear();
  if (g_groups.empty()) return;
  ++g_recordPages;
  std::string path = g_records;
  if (g_recordPages > 1) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    const std::string suffix = "-" + std::to_string(g_recordPages);
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.insert(dot, suffix);
    else path += suffix;
  }
  std::string groups = "[";
  for (size_t i = 0; i < g_groups.size(); ++i) groups += (i ? "," : "") + g_groups[i];
  std::ofstream out(path, std::ios::trunc);
  out << Json()
             .Int("dpi", readScan.dpi)
             .Int("width", readScanImage.imageInfo.width)
             .Int("height", readScanImage.imageInfo.height)
             .Raw("staves", g_pageStaves)
             .Raw("groups", groups + "]")
             .Raw("shortTexts", "[]")
             .Raw("longTexts", "[]")
             .Raw("diagrams", "[]")
             .Text()
      << "\n";
  if (!out) g_recordsFailed = true;
  g_groups.clear();
}

struct PageCounts {
  int bars = 0, chords = 0, notes = 0, rests = 0;
};

// What score page `page` holds, walked slot by slot; bars are those of the
// first stave slot.
PageCounts CountPage(int page) {
  PageCounts c;
  const int version = CurrentScoreVersion.load();
  for (int s = 1; s < kMaxScoreSlots && s < openScan.nScoreStaves; ++s) {
    if (!manuscriptArea[s]) continue;
    const PageWalk walk = WalkPage(manuscriptArea[s], manuscriptPtr[s], PagePtr[page - 1][s], version);
    for (const ItemRange& r : walk.systems)
      for (int32_t o = r.start; o < r.end;) {
        const uint8_t b = manuscriptArea[s][o];
        const int kind = ItemKindOf(b);
        if (kind == 0 && !IsStructureMarker(b) && s == 1) ++c.bars;
        if (kind == 4) {
          ++c.chords;
          c.notes += b >> 3;
        }
        if (kind == 5) ++c.rests;
        const int len = ItemLengthAt(manuscriptArea[s], manuscriptPtr[s], o, version);
        if (len <= 0) break;
        o += len;
      }
  }
  return c;
}

int ScorePageOfScan(int scan) {
  if (scan < 0 || scan >= nScans) return 0;
  for (int p = 0; p < NumPages; ++p)
    if (PageList[p].globalId == ScanList[scan].globalId) return p + 1;
  return 0;
}

int Read(const Args& args) {
  std::vector<std::string> files;
  std::string records, tabGlyphs;
  bool handwritten = false, advanced = false, steady = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--handwritten") handwritten = true;
    else if (args[i] == "--advanced") advanced = true;
    else if (args[i] == "--records" && i + 1 < args.size()) records = args[++i];
    else if (args[i] == "--steady-clock") steady = true;
    else if (args[i] == "--tab-glyphs" && i + 1 < args.size()) tabGlyphs = args[++i];
    else files.push_back(args[i]);
  }
  if (files.size() < 2) return ToolUsage("at least one image and OUT.opt are needed");
  const std::string out = files.back();
  files.pop_back();
  if (out.size() < 5 || out.substr(out.size() - 4) != ".opt") return ToolUsage("the score to write must end in .opt: " + out);
  g_records = records;
  g_agree.clear();
  g_pageAgree.clear();
  g_ReadWatch = GatherGroup;
  g_ReadUsingHNP.store(handwritten);
  ShowHandwrittenWarning = false;  // no one to show it to
  AdvancedCorrection = advanced;

  ReadSession read;
  std::string error;
  if (!read.Open(files, out, &error)) return ToolFail(error);
  if (!tabGlyphs.empty()) {
    g_tabGlyphs = std::fopen(tabGlyphs.c_str(), "w");
    if (!g_tabGlyphs) return ToolFail("cannot write the tablature glyphs to " + tabGlyphs);
    g_TabGlyphWatch = WriteTabGlyph;
  }
  read.afterRead = WritePageRecords;
  SetSlurClock(steady ? SlurWorkClock : nullptr);
  read.ReadAll();
  SetSlurClock(nullptr);
  g_ReadWatch = nullptr;
  if (g_tabGlyphs) {
    g_TabGlyphWatch = nullptr;
    const bool bad = std::ferror(g_tabGlyphs) != 0;
    if (std::fclose(g_tabGlyphs) != 0 || bad) return ToolFail("cannot write the tablature glyphs to " + tabGlyphs);
    g_tabGlyphs = nullptr;
  }
  if (g_recordsFailed) return ToolFail("cannot write the records to " + records);

  bool saved = NumPages > 0 && SaveManscrptFile(read.session.out, true, 0, false, false, 0);
  std::string pages = "[";
  for (size_t i = 0; i < read.outcomes.size(); ++i) {
    const ReadOutcome& o = read.outcomes[i];
    std::string agree = "[";
    if (i < g_pageAgree.size())
      for (size_t k = 0; k < g_pageAgree[i].size(); ++k) agree += std::string(k ? "," : "") + (g_pageAgree[i][k] ? "true" : "false");
    const int page = o.status == "read" ? ScorePageOfScan(o.scan) : 0;
    const PageCounts c = page > 0 ? CountPage(page) : PageCounts{};
    const bool warning = o.scan >= 0 && o.scan < nScans && (ScanList[o.scan].flags & SCANFLAG_ACCURACY_WARNING);
    pages += (pages.size() > 1 ? "," : "") + Json()
                                                 .Str("image", o.image)
                                                 .Int("page", page)
                                                 .Str("status", o.status)
                                                 .Int("staves", o.staves)
                                                 .Int("systems", o.systems)
                                                 .Int("bars", c.bars)
                                                 .Int("chords", c.chords)
                                                 .Int("notes", c.notes)
                                                 .Int("rests", c.rests)
                                                 .Raw("reasons", o.reason >= 0 ? "[" + std::to_string(o.reason) + "]" : "[]")
                                                 .Bool("accuracyWarning", warning)
                                                 .Raw("barlinesAgree", agree + "]")
                                                 .Text();
  }
  std::string events = "[";
  for (int e : read.events) events += (events.size() > 1 ? "," : "") + std::to_string(e);
  if (NumPages > 0 && !saved) return ToolFail("the score could not be saved to " + out);
  Json j;
  j.Bool("ok", NumPages > 0).Raw("pages", pages + "]").Int("numPages", NumPages).Raw("events", events + "]");
  if (NumPages == 0) j.Str("error", "no page was read");
  j.Print();
  return NumPages > 0 ? 0 : 1;
}

}  // namespace

TM_TOOL_COMMAND_HELP("read", kUsage,
                     "Reads page images as the program does: opens them into a private page store, reads\n"
                     "each on the reading task and copies it into the score, then saves the score as OUT.opt.\n"
                     "  --handwritten   the handwritten-music mode\n"
                     "  --advanced      advanced correction (the accuracy check counts pages without a time)\n"
                     "  --records FILE  each page's records as build-page reads them (page N > 1 in FILE-N)\n"
                     "  --steady-clock  the slur search times itself by its work, so reads repeat exactly\n"
                     "  --tab-glyphs FILE  each glyph the tablature reader hands to the character reader, one a line",
                     Read);

}  // namespace tool
