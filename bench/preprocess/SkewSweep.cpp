// Deskew accuracy over the engraved pages of tools/engrave/make-pages: each
// page goes through the whole pre-processing pipeline and the angle and
// quarter turn it was given are compared with its truth file.
//
// usage: skew_sweep FOLDER [tune|test|bad|all] [--list]
//   --list prints every page; otherwise only the pages outside the goals
//   (straight: |angle| < 0.05; rotated: within 0.1; no page over 0.3 off;
//   no wrong quarter turn).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace fs = std::filesystem;
using namespace imageinput;

namespace {

// The value of "key" in a flat JSON object, as text without quotes.
std::string Field(const std::string& json, const std::string& key) {
  // The colon must directly follow the key's closing quote, and the first match in the text wins.
  // A missing key gives empty text.
  const std::string k = "\"" + key + "\":";
  size_t p = json.find(k);
  if (p == std::string::npos) return "";
  p += k.size();
  while (p < json.size() && json[p] == ' ') ++p;
  if (p < json.size() && json[p] == '"') {
    const size_t e = json.find('"', p + 1);
    return json.substr(p + 1, e - p - 1);
  }
  // A bare value runs to the next comma or closing brace: in {"angle": -1.25, "turn": 90} "angle"
  // gives -1.25 and "turn" gives 90.
  size_t e = p;
  while (e < json.size() && json[e] != ',' && json[e] != '}') ++e;
  return json.substr(p, e - p);
}

// skew and turned mean something only when ok is true; an early return from Run leaves all three
// at their defaults.
struct Outcome {
  bool ok = false;
  double skew = 0;
  bool turned = false;
};

// Loads in two steps: the preload reports size, mode and dpi, then the picture is read into a
// block made to fit. A step that fails returns with ok still false.
Outcome Run(const std::string& path) {
  Outcome r;
  char16_t in[1024];
  if (!File_ProgramPath(fs::absolute(path).string(), in, 1024)) return r;
  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  // The two Sprite calls return non-zero on failure, whereas the path, Adopt and PreProcessImage
  // calls return false, so the tests here have opposite senses.
  if (Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false)) return r;
  // Any other mode gives 0 levels, and the page then counts as failed.
  const int levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_4BPP ? 16
                     : mode == SPRITE_MODE_8BPP ? 256 : 0;
  if (!levels) return r;
  // areasize has to agree with the block's length, so the 8 extra bytes appear in both. Zero
  // filling gives the header fields not set below a known value.
  std::vector<uint8_t> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (Sprite_Load(area, in)) return r;
  PreprocessState st;
  st.openScan.dpi = dpi;
  // area points into block, so it must not be used once the block has been moved away.
  if (!st.scannedgreyArea.Adopt(std::move(block))) return r;
  if (!PreProcessImage(st, levels, false)) return r;
  r.ok = true;
  r.skew = st.result.skew;
  r.turned = st.result.turned;
  return r;
}

// One split's counts. within covers rotated pages alone, while over and worst take in straight
// pages too; a failed page adds to failed and nothing else.
struct Tally {
  int straight = 0, rotated = 0, within = 0, over = 0, wrongTurns = 0, sideways = 0,
      failed = 0, straightMoved = 0;
  double straightMax = 0, worst = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: skew_sweep FOLDER [tune|test|bad|all] [--list]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string split = "all";
  bool list = false;
  for (int i = 2; i < argc; ++i) {
    // Anything but --list is taken as the split name, the last one winning. A name found in no
    // truth file leaves the table without rows.
    if (std::string(argv[i]) == "--list")
      list = true;
    else
      split = argv[i];
  }
  ProgressRecord().quiet = true;
  std::vector<fs::path> truths;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".json") truths.push_back(e.path());
  // Directory order is unspecified; sorting keeps the listing the same from run to run.
  std::sort(truths.begin(), truths.end());
  std::map<std::string, Tally> tallies;
  for (const auto& t : truths) {
    std::ifstream f(t);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string json = ss.str();
    const std::string part = Field(json, "split");
    if (split != "all" && part != split) continue;
    // stod throws on text that holds no number, so every truth file passing the filter needs a
    // numeric angle.
    const double angle = std::stod(Field(json, "angle"));
    const bool sideways = Field(json, "turn") == "90";
    fs::path tif = t;
    tif.replace_extension(".tif");
    const Outcome o = Run(tif.string());
    // Taken before the check below, so that a split whose pages all fail still gets its row.
    Tally& y = tallies[part];
    const std::string name = t.stem().string();
    if (!o.ok) {
      ++y.failed;
      std::printf("  %-28s pipeline failed\n", name.c_str());
      continue;
    }
    // Both angles are signed: truth -1.20 and found -1.05 give 0.15, which marks a rotated page
    // bad without counting it in over.
    const double err = std::abs(o.skew - angle);
    const bool wrongTurn = o.turned != sideways;
    bool bad = wrongTurn || err > 0.3;
    if (sideways) ++y.sideways;
    if (wrongTurn) ++y.wrongTurns;
    if (angle == 0) {
      ++y.straight;
      y.straightMax = std::max(y.straightMax, std::abs(o.skew));
      // The limits differ at the edge: exactly 0.05 is marked here, while a rotated page exactly
      // 0.1 off still counts as within.
      if (std::abs(o.skew) >= 0.05) {
        ++y.straightMoved;
        bad = true;
      }
    } else {
      ++y.rotated;
      if (err <= 0.1)
        ++y.within;
      else
        bad = true;
    }
    if (err > 0.3) ++y.over;
    y.worst = std::max(y.worst, err);
    if (list || bad)
      std::printf("  %-28s %-9s truth %7.2f%s found %7.3f%s  error %.3f%s\n", name.c_str(),
                  Field(json, "degrade").c_str(), angle, sideways ? "+90" : "   ", o.skew,
                  o.turned ? "+90" : "   ", err, bad ? "  <--" : "");
  }
  std::printf("\n%-6s %5s %8s %9s %7s %9s %8s %7s %6s %6s\n", "split", "pages", "straight",
              "max|a|", "rotated", "<=0.1deg", "worst", ">0.3", "turns", "failed");
  for (const auto& [name, y] : tallies) {
    // A split without rotated pages shows 100% instead of dividing by zero.
    const double pct = y.rotated ? 100.0 * y.within / y.rotated : 100.0;
    std::printf("%-6s %5d %8d %9.3f %7d %8.1f%% %8.3f %7d %3d/%-3d %6d\n", name.c_str(),
                y.straight + y.rotated + y.failed, y.straight, y.straightMax, y.rotated, pct,
                y.worst, y.over, y.wrongTurns, y.sideways, y.failed);
  }
  std::printf("(turns: wrong quarter-turn decisions / pages lying on their side)\n");
  // Pages outside the goals do not change the exit status; they show in the listing and the table.
  return 0;
}
