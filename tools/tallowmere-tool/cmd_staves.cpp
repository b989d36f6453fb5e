// staves IMAGE [--all-lines] [--dotted] [--preprocess] [--sample K]
//        [--use-staves FILE.json] [--cancel-at N]: finds the staves of a page
// image and prints them.
//
// The page is a 1-bit image (a grey one with --preprocess, which first runs
// it through the pre-processing pipeline). The engine is set up from its
// data folder and runs as the program runs it: the five-line run with
// six-line staves, or with --all-lines the run that also looks for staves
// of 4, 3, 2 and 1 lines. --use-staves hands over staves instead (the
// "staves" of this command's own output: lines, left, right, system,
// columns, rows), which the engine refines and finishes. --cancel-at N
// answers "stop" at the Nth time the engine asks whether to carry on.
// Prints
//   {"ok","result" (the error tag of the page set-up or the finder, else
//    the run's answer),"run" (0, 1 stopped, 9999 failed),"setup" (the
//    engine set-up's error tag, when it gave one: the staves are still
//    found, without braces),"progress" (every value reported),"count",
//    "thickness" (px),"skew" (rows per column),"spacing" (px, the page's
//    dominant spacing),"systems",
//    "staves":[{"lines","left","right" (excluded),"system","brace",
//               "spacing","columns","rows"}]}
// where rows[k][i] is the row of line k's centre at columns[i], K columns
// evenly spaced over the stave (16 unless --sample says), and "brace" says
// a brace joins the stave to the next.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "ToolCommand.h"
#include "ToolPage.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "pagegen/lib/Json.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace tool {
namespace {

const char kUsage[] =
    "staves IMAGE [--all-lines] [--dotted] [--preprocess] [--sample K] [--use-staves FILE.json] [--cancel-at N]";

void QuietCheck(const char*, int) {}

std::string Fixed(double v) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(3);
  out << v;
  std::string t = out.str();
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::vector<int> g_progress;
long g_cancelAt = 0, g_carryOnCalls = 0;
void Progress(int v) { g_progress.push_back(v); }
int CarryOn(int) { return ++g_carryOnCalls == g_cancelAt ? 0 : 1; }

// The staves of a file in this command's own output form, as the program's
// stave records and line tables: each line's rows at the given columns,
// interpolated at 1,024 points from left to right relative to the top line
// at the left end.
bool ReadHandedOver(const std::string& file, std::vector<tallowmerestave>* staves, std::vector<int16_t>* lines,
                    std::string* error) {
  pagegen::JsonValue doc;
  if (!pagegen::ReadJsonFile(file, &doc, error)) return false;
  const pagegen::JsonValue& list = doc["staves"];
  if (list.kind != pagegen::JsonValue::kArray || list.items.empty() || list.items.size() > FINDSTAV_TABLESIZE) {
    *error = "\"staves\" must be a list of 1 to 390 staves";
    return false;
  }
  for (const pagegen::JsonValue& s : list.items) {
    const int n = int(s.num("lines")), left = int(s.num("left")), right = int(s.num("right"));
    const pagegen::JsonValue& cols = s["columns"];
    const pagegen::JsonValue& rows = s["rows"];
    if (n < 1 || n > FINDSTAV_MAXLINES || left < 0 || right <= left || right > 32767 ||
        cols.kind != pagegen::JsonValue::kArray || cols.items.empty() || rows.kind != pagegen::JsonValue::kArray ||
        rows.items.size() != size_t(n)) {
      *error = "each stave needs 1 to 6 \"lines\", 0 <= \"left\" < \"right\" and \"columns\" with one row list a line";
      return false;
    }
    for (const pagegen::JsonValue& r : rows.items)
      if (r.kind != pagegen::JsonValue::kArray || r.items.size() != cols.items.size()) {
        *error = "each line's rows must match the stave's columns";
        return false;
      }
    auto rowAt = [&](int k, double c) {
      const auto& cs = cols.items;
      const auto& rs = rows.items[size_t(k)].items;
      if (cs.size() == 1 || c <= cs.front().number) return rs.front().number;
      for (size_t i = 1; i < cs.size(); ++i)
        if (c <= cs[i].number) {
          const double c0 = cs[i - 1].number, c1 = cs[i].number;
          return c1 > c0 ? rs[i - 1].number + (rs[i].number - rs[i - 1].number) * (c - c0) / (c1 - c0) : rs[i].number;
        }
      return rs.back().number;
    };
    tallowmerestave t{};
    t.left = int16_t(left);
    t.right = int16_t(right);
    t.noflines = int16_t(n);
    t.staffgroup = int16_t(s.num("system"));
    t.top = int16_t(std::lround(rowAt(0, left)));
    t.bottom = int16_t(std::lround(rowAt(n - 1, left)));
    staves->push_back(t);
    for (int k = 0; k < FINDSTAV_MAXLINES; ++k)
      for (int i = 0; i < 1024; ++i) {
        const double c = left + (double(i) * (right - left)) / 1024.0;
        lines->push_back(k < n ? int16_t(std::lround(rowAt(k, c) - t.top)) : int16_t(0));
      }
  }
  return true;
}

std::string StavesJson(int sample) {
  std::string out = "[";
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    int n = findstav_noflines(s), l = findstav_leftposn(s), r = findstav_rightposn(s);
    std::vector<int> columns;
    if (r - l <= 1 || sample == 1) {
      columns.push_back((l + r) / 2);
    } else {
      for (int i = 0; i < sample; ++i) columns.push_back(l + int((int64_t(i) * (r - 1 - l)) / (sample - 1)));
    }
    std::string cols = "[", rows = "[";
    for (size_t i = 0; i < columns.size(); ++i) cols += (i ? "," : "") + std::to_string(columns[i]);
    for (int k = 0; k < n; ++k) {
      rows += k ? ",[" : "[";
      int pitch = findstav_topstavelinepp(n) + 2 * k;
      for (size_t i = 0; i < columns.size(); ++i)
        rows += (i ? "," : "") + Fixed(findstav_rposnofpitch(s, pitch, columns[i]) / 1024.0);
      rows += "]";
    }
    out += (s ? "," : "") + Json()
                                .Int("lines", n)
                                .Int("left", l)
                                .Int("right", r)
                                .Int("system", findstav_systemnum(s))
                                .Int("brace", findstav_bracetonext(s))
                                .Raw("spacing", Fixed(findstav_spacingforstave(s) / 1024.0))
                                .Raw("columns", cols + "]")
                                .Raw("rows", rows + "]")
                                .Text();
  }
  return out + "]";
}

int Staves(const Args& args) {
  std::string image, useStaves;
  g_cancelAt = 0;
  bool allLines = false, dotted = false, preprocess = false;
  int sample = 16;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--all-lines") {
      allLines = true;
    } else if (args[i] == "--dotted") {
      dotted = true;
    } else if (args[i] == "--preprocess") {
      preprocess = true;
    } else if (args[i] == "--sample" && i + 1 < args.size()) {
      char* end = nullptr;
      long k = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || k < 1 || k > 10000) return ToolFail("--sample must be 1 to 10000");
      sample = int(k);
    } else if (args[i] == "--use-staves" && i + 1 < args.size()) {
      useStaves = args[++i];
    } else if (args[i] == "--cancel-at" && i + 1 < args.size()) {
      char* end = nullptr;
      g_cancelAt = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || g_cancelAt < 1) return ToolFail("--cancel-at must be 1 or more");
    } else if (image.empty() && args[i].rfind("--", 0) != 0) {
      image = args[i];
    } else {
      return ToolFail(std::string("usage: ") + kUsage);
    }
  }
  if (image.empty()) return ToolFail(std::string("usage: ") + kUsage);

  OneBitPage page;
  std::string error;
  if (!LoadPage(image, preprocess, "not a 1-bit page image (a grey page needs --preprocess): ", &page, &error)) return ToolFail(error);
  auto* area = reinterpret_cast<sprite_areainfo*>(page.block.data());
  const int width = page.width;
  const int height = page.height;

  std::vector<tallowmerestave> handed;
  std::vector<int16_t> tables;
  if (!useStaves.empty()) {
    std::string error;
    if (!ReadHandedOver(useStaves, &handed, &tables, &error)) return ToolFail(useStaves + ": " + error);
  }

  environ_setinsisthandler(QuietCheck);
  g_progress.clear();
  g_carryOnCalls = 0;
  varden_lock();
  // Without its learned data the engine still finds staves (only braces
  // need the classifier): the tag is shown and the run goes on.
  const char* setup = nullptr;
  if (InitialiseVarden() != 0) setup = varden_lasttag() != nullptr ? varden_lasttag() : "Xfatal";
  // The page set-up and the reading of the results are engine steps too: a
  // failed check in them unwinds to here.
  const char* result = nullptr;
  if (environ_protect([&] { result = onebpp_tallowmerebmpsetup(Sprite_Image(area), width, height, dotted ? 1 : 0); }) !=
      ENVIRON_DONE)
    result = "Xfatal";
  int run = 9999;
  std::string staves = "[]";
  double thickness = 0, skew = 0, spacing = 0;
  int count = 0, systems = 0;
  if (result == nullptr) {
    if (!handed.empty())
      run = VardenUseTallowmereStaves(handed.data(), tables.data(), int(handed.size()), Progress, CarryOn);
    else if (allLines)
      run = VardenFindStaves(Progress, CarryOn);
    else
      run = VardenFindFiveLineStaves(1, Progress, CarryOn);
    const int read = environ_protect([&] {
      count = findstav_nofstaves();
      thickness = findstav_stafflinethickness() / 1024.0;
      skew = findskew_getskew() / 1024.0;
      spacing = run == 0 ? findscal_getspacing() / 1024.0 : 0;
      systems = run == 0 && count > 0 ? findstav_nofsystems() : 0;
      if (run == 0) staves = StavesJson(sample);
    });
    if (read != ENVIRON_DONE) result = "Xfatal";
  }
  // The finder's own tag says why a run failed in its finishing step.
  const char* tag = result;
  if (tag == nullptr && run == 9999 && handed.empty()) tag = count == 0 ? "Xnostaves" : "Xbigstaves";
  onebpp_tidyup();
  DeinitialiseVarden();
  varden_unlock();
  environ_setinsisthandler(nullptr);

  std::string progress = "[";
  for (size_t i = 0; i < g_progress.size(); ++i) progress += (i ? "," : "") + std::to_string(g_progress[i]);
  progress += "]";
  Json j;
  j.Bool("ok", true);
  if (tag != nullptr)
    j.Str("result", tag);
  else
    j.Int("result", run);
  j.Int("run", run);
  if (setup != nullptr) j.Str("setup", setup);
  j.Raw("progress", progress)
      .Int("count", count)
      .Raw("thickness", Fixed(thickness))
      .Raw("skew", Fixed(skew))
      .Raw("spacing", Fixed(spacing))
      .Int("systems", systems)
      .Raw("staves", staves)
      .Print();
  return 0;
}

TM_TOOL_COMMAND("staves", kUsage, Staves);

}  // namespace
}  // namespace tool
