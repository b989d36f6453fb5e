// tm-omrdata: makes the recognisers' data files.
//
//   tm-omrdata otable OUT
//   tm-omrdata templates MANIFEST OUT [--report FILE] [--quick] [--codes N,N...]
//   tm-omrdata notation OUT [--report FILE] [--quick]
//   tm-omrdata window MANIFEST CODE PART SPACE OUT.tif
//   tm-omrdata corpus MANIFEST XXXDATA DIR [--report FILE]
//   tm-omrdata pages XXXDATA --seeds A-B [--dpi D,D...] [--report FILE] [--falses]
//
// `window` draws the finder's window of one part of a manifest's symbol at a
// stave spacing (lines 2 px, removed) as a 1-bit TIFF of the window alone,
// for `tallowmere-tool match OUT.tif 0 0 W H`. `corpus` classifies windows
// cut from pages made by tools/engrave/make-corpus at their truth boxes.
// `pages` reads drawn pages (clefs, times and rests; key signatures) with
// the big-symbol finder and the key-signature reader on a template file and
// prints their figures against the truth (clefs drawn as scores set them;
// per code to --report; with
// --falses every find the truth does not hold, and the drawn symbol nearest
// it, to the standard error).
//
// Each writes its file whole (through a temporary name) and prints one JSON
// line, the trainers with their validation table (to --report, else to the
// standard error); a bad manifest, a missing glyph or an oversized window stops it
// with a message and writes nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NotationTrainer.h"
#include "OmrData.h"
#include "pagegen/lib/Bitmap.h"

namespace {

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string tmp = path + ".part";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return *error = "cannot write " + path, false;
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) return *error = "cannot write " + path, false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return *error = "cannot write " + path, false;
  }
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tm-omrdata: %s\n", message.c_str());
  return 1;
}

const char kUsage[] =
    "usage: tm-omrdata otable OUT\n"
    "       tm-omrdata templates MANIFEST OUT [--report FILE] [--quick] [--codes N,N...]\n"
    "       tm-omrdata notation OUT [--report FILE] [--quick]\n"
    "       tm-omrdata window MANIFEST CODE PART SPACE OUT.tif\n"
    "       tm-omrdata corpus MANIFEST XXXDATA DIR [--report FILE]\n"
    "       tm-omrdata pages XXXDATA --seeds A-B [--dpi D,D...] [--report FILE] [--falses]\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc), words;
  std::string report, seeds, dpis = "300";
  bool verbose = false, falses = false;
  omrdata::CompileOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--report" && i + 1 < args.size()) {
      report = args[++i];
    } else if (args[i] == "--seeds" && i + 1 < args.size()) {
      seeds = args[++i];
    } else if (args[i] == "--dpi" && i + 1 < args.size()) {
      dpis = args[++i];
    } else if (args[i] == "--falses") {
      falses = true;
    } else if (args[i] == "--verbose") {
      verbose = true;
    } else if (args[i] == "--quick") {
      options.quick = true;
    } else if (args[i] == "--codes" && i + 1 < args.size()) {
      const std::string list = args[++i];
      size_t p = 0;
      while (p < list.size()) {
        const size_t q = list.find(',', p);
        options.onlyCodes.push_back(std::atoi(list.substr(p, q - p).c_str()));
        p = q == std::string::npos ? list.size() : q + 1;
      }
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.empty()) return std::fputs(kUsage, stderr), 2;
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::string error;
  if (words[0] == "otable" && words.size() == 2) {
    if (!WriteWhole(words[1], omrdata::OutlineTableFile(), &error)) return Fail(error);
    std::printf("{\"ok\":true,\"file\":\"otable\",\"bytes\":2048}\n");
    return 0;
  }
  if (words[0] == "templates" && words.size() == 3) {
    omrdata::Manifest m;
    if (!omrdata::ReadManifest(words[1], &m, &error)) return Fail(error);
    m.verbose = verbose;
    for (const std::string& w : m.warnings) std::fprintf(stderr, "tm-omrdata: warning: %s\n", w.c_str());
    omrdata::CompileResult r;
    if (!omrdata::CompileTemplates(m, options, &r, &error)) return Fail(error);
    if (!WriteWhole(words[2], r.file, &error)) return Fail(error);
    // The validation table goes to --report, else to the standard error.
    const std::string table = omrdata::ValidationTable(r) + r.tuning;
    if (report.empty()) std::fputs(table.c_str(), stderr);
    else if (!WriteWhole(report, std::vector<uint8_t>(table.begin(), table.end()), &error)) return Fail(error);
    int held = 0, recalled = 0, fa = 0, others = 0;
    double worstRecall = 1;
    for (const auto& v : r.rows) {
      held += v.heldout;
      recalled += v.recalled;
      fa += v.falseAccepts;
      others += v.others;
      if (v.heldout) worstRecall = std::min(worstRecall, double(v.recalled) / v.heldout);
    }
    std::printf("{\"ok\":true,\"file\":\"XxXData\",\"bytes\":%zu,\"parts\":%zu,\"heldout\":%d,\"recall\":%.4f,"
                "\"worstRecall\":%.4f,\"falseAccepts\":%d,\"others\":%d,\"confusers\":%d,\"confusersTaken\":%d,"
                "\"warnings\":%zu,\"seconds\":%.1f}\n",
                r.file.size(), r.rows.size(), held, held ? double(recalled) / held : 0.0, worstRecall, fa, others,
                r.confuserWindows, r.confusersAccepted, r.warnings.size(), seconds());
    return 0;
  }
  if (words[0] == "notation" && words.size() == 2) {
    omrdata::NotationResult r;
    if (!omrdata::TrainNotation(options.quick, &r, &error)) return Fail(error);
    if (!omrdata::WriteNotation(words[1], &error)) return Fail(error);
    if (report.empty()) std::fputs(r.table.c_str(), stderr);
    else if (!WriteWhole(report, std::vector<uint8_t>(r.table.begin(), r.table.end()), &error)) return Fail(error);
    std::printf("{\"ok\":true,\"file\":\"Notation\",\"blocks\":%d,\"nodes\":%d,\"lo\":[%d,%d],\"heldout\":%d,"
                "\"accepted\":%.4f,\"negatives\":%d,\"refused\":%.4f,\"seconds\":%.1f}\n",
                r.blocks, r.nodes, r.lo[0], r.lo[1], r.heldout, r.accepted, r.negatives, r.refused, seconds());
    return 0;
  }
  if (words[0] == "corpus" && words.size() == 4) {
    omrdata::Manifest m;
    if (!omrdata::ReadManifest(words[1], &m, &error)) return Fail(error);
    std::ifstream in(words[2], std::ios::binary);
    if (!in) return Fail("cannot read " + words[2]);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string table;
    if (!omrdata::ValidateOnCorpus(m, file, words[3], &table, &error)) return Fail(error);
    if (!report.empty() && !WriteWhole(report, std::vector<uint8_t>(table.begin(), table.end()), &error))
      return Fail(error);
    std::fputs(table.c_str(), stdout);
    return 0;
  }
  if (words[0] == "pages" && words.size() == 2) {
    std::ifstream in(words[1], std::ios::binary);
    if (!in) return Fail("cannot read " + words[1]);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t dash = seeds.find('-');
    const long a = std::atol(seeds.c_str()), b = dash == std::string::npos ? a : std::atol(seeds.c_str() + dash + 1);
    if (seeds.empty() || a < 1 || b < a || b - a > 1000) return Fail("--seeds A-B (1 <= A <= B) is needed");
    std::vector<uint64_t> seedList;
    for (long k = a; k <= b; ++k) seedList.push_back(uint64_t(k));
    std::vector<int> dpiList;
    for (size_t p = 0; p < dpis.size();) {
      const size_t q = dpis.find(',', p);
      const int d = std::atoi(dpis.substr(p, q - p).c_str());
      if (d < 100 || d > 800) return Fail("--dpi takes resolutions of 100 to 800");
      dpiList.push_back(d);
      p = q == std::string::npos ? dpis.size() : q + 1;
    }
    omrdata::PagePlan plan;
    plan.scoreClefs = true;
    if (!plan.Prepare(seedList, dpiList, &error)) return Fail(error);
    omrdata::PageFigures f;
    if (!omrdata::ValidateOnPages(plan, file, &f, &error)) return Fail(error);
    // With --falses, every find the truth does not hold, to the standard error.
    if (falses)
      for (const omrdata::PageFigures::False& x : f.falses)
        std::fprintf(stderr, "false\tpage %d\tdpi %d\tstave %d\tcode %d\tx %d\ttop %d\tnearest %d %s at %d place %d\n",
                     x.page, x.dpi, x.stave, x.code, x.x1, x.topPos, x.nearCode, x.nearWhat.c_str(), x.nearLeft,
                     x.nearTop);
    const std::string table = f.Table();
    if (!report.empty() && !WriteWhole(report, std::vector<uint8_t>(table.begin(), table.end()), &error))
      return Fail(error);
    std::printf("{\"ok\":true,\"pages\":%zu,\"figures\":%s,\"seconds\":%.1f}\n", plan.pages.size(), f.Json().c_str(),
                seconds());
    return 0;
  }
  if (words[0] == "window" && words.size() == 6) {
    omrdata::Manifest m;
    if (!omrdata::ReadManifest(words[1], &m, &error)) return Fail(error);
    const int code = std::atoi(words[2].c_str()), part = std::atoi(words[3].c_str());
    omrdata::RenderCase rc;
    rc.space = std::atoi(words[4].c_str());
    if (rc.space < 4 || rc.space > 120) return Fail("the spacing is 4 to 120 px");
    for (const omrdata::SymbolSpec& s : m.symbols) {
      if (s.code != code) continue;
      if (part < 0 || part >= int(s.parts.size())) return Fail("no such part");
      omrdata::Window w;
      if (!omrdata::WindowMaker(m.font).Make(s, part, s.places[0], rc, &w, &error)) return Fail(error);
      pagegen::Bitmap b(w.w, w.h);
      for (int y = 0; y < w.h; ++y)
        for (int x = 0; x < w.w; ++x)
          if ((w.bits[size_t(y) * size_t(w.RowBytes()) + size_t(x >> 3)] >> (x & 7)) & 1) b.set(y, x);
      if (!pagegen::WriteTiff(b, 300, words[5], &error)) return Fail(error);
      std::printf("{\"ok\":true,\"w\":%d,\"h\":%d}\n", w.w, w.h);
      return 0;
    }
    return Fail("the manifest has no code " + words[2]);
  }
  return std::fputs(kUsage, stderr), 2;
}
