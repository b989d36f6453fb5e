// engine-score IN [--resave OUT] [--append MORE]: reads one of the engine's
// score text files and prints its model as the engine command does, page by
// page, with its counts:
//   {"ok","title","preedit","counts":{"pages","systems","staves","bars",
//    "chords","notes","slurs","lyrics","texts","dynamics","flow",
//    "floating"},"pages":[{"systems":[...]}]}
// with each slur's curve ("curve": four [row,col] points). --append MORE
// adds the pages of a second file ("appendedpreedit": that file's preedit);
// --resave OUT writes the model read (and appended) back. A file the reader
// refuses gives {"ok":false,"error":TAG}; a model whose invariants break
// (a bad index, a slur running right to left) gives the tag "Xfatal".
#include <string>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "EngineModelJson.h"
#include "ToolCommand.h"

namespace tool {
namespace {

const char kUsage[] = "engine-score IN [--resave OUT] [--append MORE]";

void QuietCheck(const char*, int) {}

struct Counts {
  long long systems = 0, staves = 0, bars = 0, chords = 0, notes = 0, slurs = 0, lyrics = 0, texts = 0,
            dynamics = 0, flow = 0, floating = 0;
};

std::string CurveJson(const MScriptSlurEtc& slur) {
  mscrutil_bezier b{};
  mscrutil_makebezierforslur(&b, &slur);
  return ModelList(4, [&](int i) { return ModelPoint(b.pts[i]); });
}

// The model of every page; the staves' line counts from their size.
std::string PagesJson(const MScriptScore& score, Counts* n) {
  return ModelList(score.nofpages, [&](int p) {
    const MScriptPage& page = score.pages[p];
    n->systems += page.nofsystems;
    return Json()
        .Raw("systems", ModelList(page.nofsystems,
                                  [&](int y) {
                                    const MScriptSystem& sys = page.systems[y];
                                    n->slurs += sys.nofslurs;
                                    n->staves += sys.nofstaves;
                                    for (int k = 0; k < sys.nofstaves; ++k) {
                                      const MScriptStave& st = sys.staves[k];
                                      n->bars += st.nofbars;
                                      n->lyrics += st.noflyriclines;
                                      n->texts += st.noftexts;
                                      n->dynamics += st.nofdynamics;
                                      n->flow += st.nofflowcontrols;
                                      n->floating += st.noffloatingsymbols;
                                      for (int b = 0; b < st.nofbars; ++b)
                                        for (int i = 0; i < st.bars[b].nofitems; ++i)
                                          if (st.bars[b].items[i].kind == MSCRIPT_CHORD) {
                                            ++n->chords;
                                            n->notes += st.bars[b].items[i].chord.nofnotes;
                                          }
                                    }
                                    const std::string curves = ModelList(
                                        sys.nofslurs, [&](int i) { return CurveJson(sys.slurs[i]); });
                                    std::string json = ModelSystemJson(
                                        sys, [&](int k) { return sys.staves[k].size / unitsperstavespacing + 1; });
                                    json.pop_back();
                                    return json + ",\"curves\":" + curves + "}";
                                  }))
        .Text();
  });
}

int EngineScore(const Args& args) {
  std::string in, out, more;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--resave" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--append" && i + 1 < args.size()) {
      more = args[++i];
    } else if (in.empty() && args[i].rfind("--", 0) != 0) {
      in = args[i];
    } else {
      return ToolUsage(std::string("unexpected ") + args[i]);
    }
  }
  if (in.empty()) return ToolUsage("a score text file is needed");

  static MScriptScore score;
  const char* tag = nullptr;
  int appendedPreedit = -1;
  std::string pages;
  Counts n;
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(nullptr);
  const int run = environ_protect(
      [&] {
        tag = mscrptio_inputscore(&score, in.c_str());
        if (tag == nullptr && !more.empty()) tag = mscrutil_appendtoscore(&score, more.c_str(), &appendedPreedit);
        if (tag == nullptr) pages = PagesJson(score, &n);
        if (tag == nullptr && !out.empty()) tag = mscrptio_outputscore(&score, out.c_str());
      },
      &tag);
  environ_setinsisthandler(nullptr);
  if (run != ENVIRON_DONE && tag == nullptr) tag = "Xfatal";

  Json j;
  if (tag == nullptr) {
    j.Bool("ok", true).Str("title", ModelUtf8(score.title$)).Bool("preedit", score.preedit != 0);
    if (!more.empty()) j.Bool("appendedpreedit", appendedPreedit == 1);
    j.Raw("counts", Json()
                        .Int("pages", score.nofpages)
                        .Int("systems", n.systems)
                        .Int("staves", n.staves)
                        .Int("bars", n.bars)
                        .Int("chords", n.chords)
                        .Int("notes", n.notes)
                        .Int("slurs", n.slurs)
                        .Int("lyrics", n.lyrics)
                        .Int("texts", n.texts)
                        .Int("dynamics", n.dynamics)
                        .Int("flow", n.flow)
                        .Int("floating", n.floating)
                        .Text())
        .Raw("pages", pages);
  }
  mscrptio_tidyup(&score);
  mscrutil_tidyup();
  if (tag != nullptr) return ToolFail(tag);
  j.Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("engine-score", kUsage,
                     "Reads one of the engine's score text files and prints its model as one JSON line, page by\n"
                     "page, with its counts and each slur's curve. --append MORE adds the pages of a second\n"
                     "file, --resave OUT writes the model back. A refused file answers the reader's tag;\n"
                     "a model that breaks an invariant answers \"Xfatal\".",
                     EngineScore);

}  // namespace
}  // namespace tool
