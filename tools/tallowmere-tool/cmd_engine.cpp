// engine IMAGE [--as-is] [--until STEP] [--objects] [--graph] [--mro OUT]
// [--export FORMAT OUT]: reads the music of a page image as the program's
// reading task does and prints the engine's score model; --mro also writes
// the model as the engine's score text file, so that real pages give
// score-file fixtures; --export runs the engine's output step (format mro,
// niff, mxml, mxml11 or midi) after the run, on the engine's thread
// ("export", and "exporterror" with the step's tag when it failed).
//
// The image goes through the pre-processing pipeline first (as the
// preprocess subcommand runs it); with --as-is a 1-bit page is taken
// untouched, so that a generated page keeps its truth exactly. The engine
// finds the staves, and the staves are handed back to a freshly set-up
// engine the way the reading task hands over its own (line tables sampled
// from the stave queries); then the reading run goes with progress scale
// 0.8. --until STEP (a step number 1-38 or its name) answers "stop" at that
// step's carry-on call. Prints
//   {"ok","result" (the run's answer: 0, 1 stopped, 2 failed),"setup"
//    (the engine set-up's tag, when it gave one),"progress","spacing" (px),
//    "skew" (rows per column),"systems":[{"slurs":[{"left","right",
//    "radius"}],"staves":[{"lines","top","left","width","joined",
//    "bars":[{"barline":{"type","invented"},"items":[...]}],"lyrics",
//    "texts","dynamics","flow","floating"}]}]}
// in the model's output units, enumerations by name, texts as UTF-8. An
// item is a chord {"kind":"chord","notes":[{"p","shape","accid",
// "staveoffset"}],"dots","stemup","beams":[left,right],"basic":"n/d",
// "tuplet":"n/d"}, a clef {"kind":"clef","shape"}, a key {"kind":"key",
// "key"} or a time signature {"kind":"time","top","bottom","symbol"}.
// --objects adds "objects" (what each finder found: ledger lines as
// {"row","left","right","stave","p"}, barlines as {"stave","left","right",
// "above","below","cost","thin"}, noteheads as "heads" {"left","right",
// "row","stave","p","type","cost"}, slurs as {"left":[row,col],"right",
// "radius","above","cost"}, hairpins as {"box":[l,t,r,b],"cres"}, tuplet
// brackets as "tuplets" {"left":[row,col],"right","up","lefthook",
// "righthook"}, beams, stems and their joints as LineObjects.h lists them,
// lyric lines and stave texts as "lyriclines" and "stavetexts" {"left",
// "right" (baseline ends),"type" (stave texts: 1 a chord name),"words":
// [{"text","box","cost"}]}) and --graph "graph".
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "EngineModelJson.h"
#include "LineObjects.h"
#include "Code/Varden/Ambigres.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findbarl.h"
#include "Code/Varden/Findbeam.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Findhpin.h"
#include "Code/Varden/Findledg.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findskew.h"
#include "Code/Varden/Findslur.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Findstem.h"
#include "Code/Varden/Findtext.h"
#include "Code/Varden/Findtupb.h"
#include "Code/Varden/Fssatoms.h"
#include "Code/Varden/Fxdszsym.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Makemocg.h"
#include "Code/Varden/Mocgraph.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "Code/Varden/Vardread.h"
#include "ToolCommand.h"
#include "ToolPage.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace tool {
namespace {

const char kUsage[] =
    "engine IMAGE [--as-is] [--until STEP] [--objects] [--graph] [--mro OUT] [--export mro|niff|mxml|mxml11|midi OUT]";

std::vector<int> g_progress;
int g_calls = 0;
int g_until = 0;

void Progress(int p) { g_progress.push_back(p); }
int CarryOn(int) { return ++g_calls == g_until ? 0 : 1; }
int Always(int) { return 1; }
void QuietCheck(const char*, int) {}

std::string Fixed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  std::string t = text;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

std::string Utf8(const char* text) { return ModelUtf8(text); }

std::string Point(geometry_point p) { return ModelPoint(p); }

template <class F>
std::string List(int n, F item) {
  return ModelList(n, item);
}

std::string SystemsJson() {
  if (mscript_nofpages() < 1) return "[]";
  return List(mscript_nofsystems(0), [](int y) {
    return ModelSystemJson(*mscript_getsystem(0, y),
                           [y](int k) { return findstav_noflines(findstav_stavefromsys(y, k)); });
  });
}

// The text finder's lines: lyric lines, or stave texts with their type.
std::string TextLinesJson(bool stave) {
  auto box = [](const geometry_box& b) {
    return "[" + std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
           std::to_string(b.bottom) + "]";
  };
  const int n = stave ? findtext_nofstavetextlines() : findtext_noflyriclines();
  return List(n, [&](int i) {
    const int nw = stave ? findtext_stavetextlinenwords(i) : findtext_lyriclinenwords(i);
    const std::string words = List(nw, [&](int k) {
      const int w = findtext_wordindex(i, k);
      return Json()
          .Str("text", Utf8(stave ? findtext_stavetextwordtext(w) : findtext_lyricwordtext(w)))
          .Raw("box", box(stave ? findtext_stavetextwordbbox(w) : findtext_lyricwordbbox(w)))
          .Int("cost", stave ? findtext_stavetextwordcost(w) : findtext_lyricwordcost(w))
          .Text();
    });
    const geometry_point a = stave ? findtext_stavetextlinebotlft(i) : findtext_lyriclinebotlft(i);
    const geometry_point b = stave ? findtext_stavetextlinebotrgt(i) : findtext_lyriclinebotrgt(i);
    Json j;
    j.Raw("left", Point(a)).Raw("right", Point(b));
    if (stave) j.Int("type", findtext_stavetextlinetype(i));
    return j.Raw("words", words).Text();
  });
}

std::string SlursJson() {
  return List(findslur_count(), [](int i) {
    geometry_point l{}, r{};
    findslur_getleft(i, &l.row, &l.column);
    findslur_getright(i, &r.row, &r.column);
    return Json()
        .Raw("left", Point(l))
        .Raw("right", Point(r))
        .Int("radius", findslur_getradius(i))
        .Bool("above", findslur_getabovecentre(i) != 0)
        .Int("cost", findslur_getcomparablecost(i))
        .Bool("live", mocgraph_islive(MOC_SLUR, i) != 0)
        .Text();
  });
}

std::string HairpinsJson() {
  return List(findhpin_count(), [](int i) {
    return Json()
        .Raw("box", "[" + std::to_string(findhpin_getleft(i)) + "," + std::to_string(findhpin_gettop(i)) + "," +
                        std::to_string(findhpin_getright(i)) + "," + std::to_string(findhpin_getbottom(i)) + "]")
        .Bool("cres", findhpin_getiscres(i) != 0)
        .Text();
  });
}

std::string TupletsJson() {
  return List(findtupb_count(), [](int i) {
    const tupletbracket b = findtupb_gettupletbracket(i);
    return Json()
        .Raw("left", Point({b.leftrow, b.leftcol}))
        .Raw("right", Point({b.rightrow, b.rightcol}))
        .Bool("up", b.up != 0)
        .Bool("lefthook", b.lefthook != 0)
        .Bool("righthook", b.righthook != 0)
        .Text();
  });
}

std::string ObjectsJson() {
  const std::string none = "[]";
  // Records the recogniser or the resolution removed are left out (they
  // can no longer be asked); "live": still standing in the graph.
  std::vector<int> kept;
  for (int i = 0; i < fxdszsym_nofsymbols(); ++i)
    if (!fxdszsym_shapesisdeleted(i)) kept.push_back(i);
  const std::string symbols = List(static_cast<int>(kept.size()), [&kept](int k) {
    const int i = kept[size_t(k)];
    int l = 0, t = 0, r = 0, b = 0;
    fxdszsym_getboxofsymbol(i, &l, &t, &r, &b);
    return Json()
        .Int("code", fxdszsym_gettypeofsymbol(i))
        .Raw("box", "[" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                        std::to_string(b) + "]")
        .Int("cost", fxdszsym_getcomparablecost(i))
        .Bool("live", mocgraph_islive(fxdszsym_gettypeofsymbol(i), i) != 0)
        .Text();
  });
  const std::string ledger = List(findledg_nofllines(), [](int i) {
    int row = 0, stave = 0, p = 0;
    findledg_getllinevertposn(i, &row, &stave, &p);
    return Json()
        .Int("row", row)
        .Int("left", findledg_getleftposn(i))
        .Int("right", findledg_getrightposn(i))
        .Int("stave", stave)
        .Int("p", p)
        .Bool("live", mocgraph_islive(MOC_LEDGERLINE, i) != 0)
        .Text();
  });
  const std::string barlines = List(findbarl_count(), [](int i) {
    return Json()
        .Int("stave", findbarl_getstave(i))
        .Int("left", findbarl_getleftposn(i))
        .Int("right", findbarl_getrightposn(i))
        .Bool("above", findbarl_isjoinedabove(i) != 0)
        .Bool("below", findbarl_isjoinedbelow(i) != 0)
        .Int("cost", findbarl_getcomparablecost(i))
        .Bool("thin", findbarl_getcouldbethinbar(i) != 0)
        .Bool("live", mocgraph_islive(MOC_BARLINE, i) != 0)
        .Text();
  });
  const std::string heads = List(findhead_count(), [](int i) {
    int row = 0, stave = 0, p = 0;
    findhead_getvertposn(i, &row, &stave, &p);
    Json j;
    j.Int("left", findhead_getleftposn(i))
        .Int("right", findhead_getrightposn(i))
        .Int("row", row)
        .Int("stave", stave)
        .Int("p", p)
        .Int("type", findhead_getnotetype(i))
        .Int("cost", findhead_getcomparablecost(i))
        .Bool("live", mocgraph_islive(MOC_NOTEHEAD, i) != 0);
    AddGone(j, MOC_NOTEHEAD, i);
    return j.Text();
  });
  return Json()
      .Raw("ledger", ledger)
      .Raw("barlines", barlines)
      .Raw("heads", heads)
      .Raw("lyriclines", TextLinesJson(false))
      .Raw("stavetexts", TextLinesJson(true))
      .Raw("hairpins", HairpinsJson())
      .Raw("beams", BeamsJson())
      .Raw("stems", StemsJson())
      .Raw("joints", JointsJson())
      .Raw("slurs", SlursJson())
      .Raw("tuplets", TupletsJson())
      .Raw("symbols", symbols)
      .Int("atoms", fssatoms_nofatoms())
      .Text();
}

// The candidate graph as the run left it: vertices by type (all and still
// standing), the standing joints and overlaps by pair of types, the
// removal passes and the deletions of each check.
std::string GraphJson() {
  std::map<int, std::pair<int, int>> vertices;
  std::map<std::string, int> joints, overlaps;
  for (int v = 0; v < mocgraph_vertexcount(); ++v) {
    const MusicObjectIndex m = mocgraph_vertexmoi(v);
    auto& n = vertices[m.type];
    ++n.first;
    if (mocgraph_vertexisdeleted(v)) continue;
    ++n.second;
    for (int i = 0; i < mocgraph_vertexnofedges(v); ++i) {
      const MusicObjectIndex o = mocgraph_vertexmoi(mocgraph_getnbr(v, i));
      if (mocgcalc_compare(&m, &o) > 0) continue;  // each edge once
      const std::string key = std::to_string(m.type) + "-" + std::to_string(o.type);
      ++(mocgraph_getedgeweight(v, i) > 0 ? joints : overlaps)[key];
    }
  }
  auto counts = [](const std::map<std::string, int>& c) {
    Json j;
    for (const auto& kv : c) j.Int(kv.first, kv.second);
    return j.Text();
  };
  Json vj;
  for (const auto& kv : vertices)
    vj.Raw(std::to_string(kv.first), Json().Int("all", kv.second.first).Int("live", kv.second.second).Text());
  Json dj;
  for (int k = 0; k < AMBIGRES_NOFCHECKS; ++k) dj.Int(ambigres_checkname(k), ambigres_nofdeletions(k));
  return Json()
      .Raw("vertices", vj.Text())
      .Raw("joints", counts(joints))
      .Raw("overlaps", counts(overlaps))
      .Int("passes", ambigres_nofremovalpasses())
      .Raw("deletions", dj.Text())
      .Bool("capmet", makemocg_capmet() != 0)
      .Text();
}

// The staves found, as the reading task hands its own over: each stave's
// ends, top and bottom rows and line count, and its lines' rows relative to
// the top line at 1,024 points from left to right.
void SampleStaves(std::vector<tallowmerestave>* staves, std::vector<int16_t>* lines) {
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    const int n = findstav_noflines(s), l = findstav_leftposn(s), r = findstav_rightposn(s);
    tallowmerestave t{};
    t.left = int16_t(l);
    t.right = int16_t(r);
    t.noflines = int16_t(n);
    t.staffgroup = int16_t(findstav_systemnum(s));
    t.thickness = int16_t(fxdpttoint(findstav_linethickness(s)));
    t.top = int16_t(findstav_toplineposn(s, l));
    t.bottom = int16_t(findstav_botlineposn(s, l));
    staves->push_back(t);
    for (int k = 0; k < FINDSTAV_MAXLINES; ++k)
      for (int i = 0; i < 1024; ++i) {
        const int c = l + int((int64_t(i) * (r - l)) / 1024);
        lines->push_back(k < n ? int16_t(findstav_lineposn(s, k, c) - t.top) : int16_t(0));
      }
  }
}

int Engine(const Args& args) {
  std::string image, mro, exportFormat, exportPath;
  bool asIs = false, objects = false, graph = false;
  g_until = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--as-is") {
      asIs = true;
    } else if (args[i] == "--objects") {
      objects = true;
    } else if (args[i] == "--graph") {
      graph = true;
    } else if (args[i] == "--mro" && i + 1 < args.size()) {
      mro = args[++i];
    } else if (args[i] == "--export" && i + 2 < args.size()) {
      static const char* const kFormats[][2] = {
          {"mro", "MRO"}, {"niff", "NIFF"}, {"mxml", "MXML"}, {"mxml11", "MXML11"}, {"midi", "MIDI"}};
      for (const auto& f : kFormats)
        if (args[i + 1] == f[0]) exportFormat = f[1];
      if (exportFormat.empty()) return ToolUsage("--export takes mro, niff, mxml, mxml11 or midi and a path");
      exportPath = args[i + 2];
      i += 2;
    } else if (args[i] == "--until" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      char* end = nullptr;
      const long k = std::strtol(v.c_str(), &end, 10);
      g_until = !v.empty() && *end == '\0' ? int(k) : vardread_stepnumber(v.c_str());
      if (g_until < 1 || g_until > VARDREAD_NOFSTEPS) return ToolUsage("--until must be a step 1 to 38 or its name");
    } else if (image.empty() && args[i].rfind("--", 0) != 0) {
      image = args[i];
    } else {
      return ToolUsage(std::string("unexpected ") + args[i]);
    }
  }
  if (image.empty()) return ToolUsage("an image is needed");

  OneBitPage page;
  std::string error;
  if (!LoadPage(image, !asIs, "--as-is needs a 1-bit page image: ", &page, &error)) return ToolFail(error);
  auto* area = reinterpret_cast<sprite_areainfo*>(page.block.data());
  const int width = page.width;
  const int height = page.height;

  environ_setinsisthandler(QuietCheck);
  varden_lock();
  // Finding the staves, as the program's stave-finding run does.
  const char* setup = nullptr;
  if (InitialiseVarden() != 0) setup = varden_lasttag() != nullptr ? varden_lasttag() : "Xfatal";
  const char* tag = onebpp_tallowmerebmpsetup(Sprite_Image(area), width, height, 0);
  int found = 9999;
  std::vector<tallowmerestave> staves;
  std::vector<int16_t> tables;
  if (tag == nullptr) {
    found = VardenFindFiveLineStaves(1, nullptr, Always);
    if (found == 0) SampleStaves(&staves, &tables);
  }
  onebpp_tidyup();
  DeinitialiseVarden();

  int result = 9999;
  std::string systems = "[]", objectsJson = "{}", graphJson = "{}";
  double spacing = 0, skew = 0;
  const char* mroTag = nullptr;
  const char* exportTag = nullptr;
  if (!staves.empty()) {
    // Reading the page, as the reading task does: a fresh engine, the page,
    // the staves handed over, the run.
    InitialiseVarden();
    tag = onebpp_tallowmerebmpsetup(Sprite_Image(area), width, height, 0);
    if (tag == nullptr &&
        VardenUseTallowmereStaves(staves.data(), tables.data(), int(staves.size()), nullptr, Always) == 0) {
      g_progress.clear();
      g_calls = 0;
      result = VardenReadAfterStaves(0.8f, Progress, CarryOn);
      spacing = findscal_getspacing() / 1024.0;
      skew = findskew_getskew() / 1024.0;
      if (environ_protect([&] {
            systems = SystemsJson();
            objectsJson = ObjectsJson();
            graphJson = GraphJson();
          }) != ENVIRON_DONE)
        result = 2;
      if (!mro.empty() && environ_protect([&] { mroTag = mscrptio_outputscore(&thescore, mro.c_str()); },
                                          &mroTag) != ENVIRON_DONE)
        result = 2;
      if (!exportFormat.empty()) {
        const std::string saved = config_outputformat();
        config_setoutputformat(exportFormat.c_str());
        const std::u16string path = codepage::Decode(exportPath.data(), exportPath.size(), kTextEncodingUTF8);
        if (environ_protect([&] { exportTag = mscript_output(path.c_str()); }, &exportTag) != ENVIRON_DONE &&
            exportTag == nullptr)
          exportTag = "Xfatal";
        config_setoutputformat(saved.c_str());
      }
    }
    onebpp_tidyup();
    DeinitialiseVarden();
  }
  varden_unlock();
  environ_setinsisthandler(nullptr);
  if (staves.empty())
    return ToolFail("no staves found on the page: " + image + (tag != nullptr ? std::string(" (") + tag + ")" : ""));
  if (tag != nullptr) return ToolFail(std::string("the page was refused: ") + tag);
  if (result == 9999) return ToolFail("the engine refused the staves it found");

  Json j;
  j.Bool("ok", true).Int("result", result);
  if (setup != nullptr) j.Str("setup", setup);
  if (!mro.empty()) {
    j.Str("mro", mro);
    if (mroTag != nullptr) j.Str("mroerror", mroTag);
  }
  if (!exportFormat.empty()) {
    j.Str("export", exportPath);
    if (exportTag != nullptr) j.Str("exporterror", exportTag);
  }
  j.Raw("progress", List(int(g_progress.size()), [](int i) { return std::to_string(g_progress[size_t(i)]); }))
      .Raw("spacing", Fixed(spacing))
      .Raw("skew", Fixed(skew))
      .Raw("systems", systems);
  if (objects) j.Raw("objects", objectsJson);
  if (graph) j.Raw("graph", graphJson);
  j.Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("engine", kUsage,
                     "Reads the music of a page: pre-processes it (--as-is takes a 1-bit page untouched), finds\n"
                     "the staves, hands them back as the reading task does and runs the reading run, then\n"
                     "prints the score model as one JSON line. --until STEP stops at a step (1-38 or its name);\n"
                     "--objects adds each finder's findings, --graph the candidate graph; --mro OUT writes the\n"
                     "model as the engine's score text file (\"mroerror\": the writer's tag when it failed).",
                     Engine);

}  // namespace
}  // namespace tool
