// engine-score IN [--resave OUT] [--append MORE] [--until timevoices
// [--spec N]]: reads one of the engine's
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
// --until timevoices then times the model (spec N, 0 to 2, default 1) and
// adds "initialtsig":{"top","bottom","found"}, "leftout" (chords the
// analyser's tables could not hold) and "timevoices": per page, system and
// stave, each bar's {"bartime","actual","barok","items"}, each chord's
// {"kind","time","basicduration","voiceID","timeindex","tupletID",
// "tuplettransform"} and each other item's {"kind","timeslice"}. A model
// whose staves differ in bar count within a system is refused.
#include <string>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Timevoic.h"
#include "EngineModelJson.h"
#include "ToolCommand.h"

namespace tool {
namespace {

const char kUsage[] = "engine-score IN [--resave OUT] [--append MORE] [--until timevoices [--spec N]]";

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

std::string TimedItemJson(const MScriptBarItem& it) {
  switch (it.kind) {
    case MSCRIPT_CHORD:
      return Json()
          .Str("kind", "chord")
          .Raw("time", ModelRational(it.chord.time))
          .Raw("basicduration", ModelRational(it.chord.basicduration))
          .Int("voiceID", it.chord.voiceID)
          .Int("timeindex", it.chord.timeindex)
          .Int("tupletID", it.chord.tupletID)
          .Raw("tuplettransform", ModelRational(it.chord.tuplettransform))
          .Text();
    case MSCRIPT_CLEF: return Json().Str("kind", "clef").Raw("timeslice", ModelRational(it.clef.timeslice)).Text();
    case MSCRIPT_KEYSIG: return Json().Str("kind", "key").Raw("timeslice", ModelRational(it.keysig.timeslice)).Text();
    case MSCRIPT_TIMESIG:
      return Json().Str("kind", "time").Raw("timeslice", ModelRational(it.timesig.timeslice)).Text();
    default: return Json().Str("kind", "barline").Raw("timeslice", ModelRational(it.barline.timeslice)).Text();
  }
}

std::string TimesJson(const MScriptScore& score) {
  return ModelList(score.nofpages, [&](int p) {
    const MScriptPage& page = score.pages[p];
    return ModelList(page.nofsystems, [&](int y) {
      const MScriptSystem& sys = page.systems[y];
      return ModelList(sys.nofstaves, [&](int k) {
        const MScriptStave& st = sys.staves[k];
        return ModelList(st.nofbars, [&](int b) {
          const MScriptBar& bar = st.bars[b];
          const int n = bar.nofitems;
          return Json()
              .Raw("bartime", ModelRational(bar.bartime))
              .Raw("actual", ModelRational(n > 0 ? bar.items[n - 1].barline.timeslice : 0))
              .Bool("barok", bar.barok != 0)
              .Raw("items", ModelList(n, [&](int i) { return TimedItemJson(bar.items[i]); }))
              .Text();
        });
      });
    });
  });
}

// The first system whose staves differ in bar count, or an empty text.
std::string UnevenSystem(const MScriptScore& score) {
  for (int p = 0; p < score.nofpages; ++p)
    for (int y = 0; y < score.pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score.pages[p].systems[y];
      for (int k = 1; k < sys.nofstaves; ++k)
        if (sys.staves[k].nofbars != sys.staves[0].nofbars)
          return "page " + std::to_string(p) + " system " + std::to_string(y) + ": stave " + std::to_string(k) +
                 " has " + std::to_string(sys.staves[k].nofbars) + " bars, stave 0 has " +
                 std::to_string(sys.staves[0].nofbars);
    }
  return "";
}

int EngineScore(const Args& args) {
  std::string in, out, more, until;
  int spec = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--until" && i + 1 < args.size()) {
      until = args[++i];
      if (until != "timevoices") return ToolUsage("--until takes timevoices");
    } else if (args[i] == "--spec" && i + 1 < args.size()) {
      const std::string v = args[++i];
      if (v != "0" && v != "1" && v != "2") return ToolUsage("--spec takes 0, 1 or 2");
      spec = v[0] - '0';
    } else if (args[i] == "--resave" && i + 1 < args.size()) {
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
  std::string pages, times, uneven;
  Counts n;
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(nullptr);
  const int run = environ_protect(
      [&] {
        tag = mscrptio_inputscore(&score, in.c_str());
        if (tag == nullptr && !more.empty()) tag = mscrutil_appendtoscore(&score, more.c_str(), &appendedPreedit);
        if (tag == nullptr && !until.empty()) {
          uneven = UnevenSystem(score);
          if (uneven.empty()) {
            timevoic_doscore(&score, spec);
            times = TimesJson(score);
          }
        }
        if (tag == nullptr && uneven.empty()) pages = PagesJson(score, &n);
        if (tag == nullptr && !out.empty()) tag = mscrptio_outputscore(&score, out.c_str());
      },
      &tag);
  environ_setinsisthandler(nullptr);
  if (run != ENVIRON_DONE && tag == nullptr) tag = "Xfatal";
  if (tag == nullptr && !uneven.empty()) {
    mscrptio_tidyup(&score);
    mscrutil_tidyup();
    return ToolFail("staves of one system differ in bar count (" + uneven + "); the model must be made "
                    "rectangular before it is timed");
  }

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
    if (!until.empty()) {
      const timevoic_tsig t = timevoic_getinitialtsig();
      j.Raw("initialtsig", Json().Int("top", t.top).Int("bottom", t.bottom).Bool("found", t.found != 0).Text())
          .Int("leftout", timevoic_nofleftout())
          .Raw("timevoices", times);
    }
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
                     "a model that breaks an invariant answers \"Xfatal\". --until timevoices adds each\n"
                     "bar's length and ok flag and each item's time and voice (--spec 0, 1 or 2).",
                     EngineScore);

}  // namespace
}  // namespace tool
