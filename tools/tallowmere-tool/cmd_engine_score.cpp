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
// --prepare runs the engine's output preparation, up to and including the
// step --until names (rationalise, timevoices, attach or augment; default
// augment), and adds "stage", "changed" (staves were invented),
// "timevoices" (from timevoices on), "prepared": per page, system and stave
// {"stavelink","outindex","invented", the attachments of lyrics, texts,
// dynamics ("r" too), flow controls and floating symbols, and per bar
// {"starttime","chords":[{"item","column","cleftype","alterations","pitches":[[octave,
// step,alteration]]}]}}, each system's slurs {"left":[stave,bar,item,note],
// "right":[...],"leftpartner","rightpartner","tie"}; then "parts"
// ({"count","slots":[[first,end]]}) and "layout" (millimetres). A step's
// error tag is the answer, as for a refused file.
#include <initializer_list>
#include <string>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Timevoic.h"
#include "Code/Varden/Config.h"
#include "EngineModelJson.h"
#include "ToolCommand.h"

namespace tool {
namespace {

const char kUsage[] =
    "engine-score IN [--resave OUT] [--append MORE] [--until timevoices [--spec N]] "
    "[--prepare [--until rationalise|timevoices|attach|augment]]";

// Stands in as the insist handler while the model is worked on and ignores what it is given.
// EngineScore learns the outcome from what environ_protect returns and from the tag instead.
void QuietCheck(const char*, int) {}

// PagesJson fills these while it builds the JSON. The page count is not among them, as it is read
// straight from the score.
struct Counts {
  long long systems = 0, staves = 0, bars = 0, chords = 0, notes = 0, slurs = 0, lyrics = 0, texts = 0,
            dynamics = 0, flow = 0, floating = 0;
};

// The engine fills a zeroed curve from the slur, and its four points are listed in the order they
// have in pts.
std::string CurveJson(const MScriptSlurEtc& slur) {
  mscrutil_bezier b{};
  mscrutil_makebezierforslur(&b, &slur);
  return ModelList(4, [&](int i) { return ModelPoint(b.pts[i]); });
}

// The model of every page; the staves' line counts from their size.
std::string PagesJson(const MScriptScore& score, Counts* n) {
  // The counting is done inside the list callbacks, so the totals are complete only once the whole
  // text has been built. They are added to what n already holds: a second call with the same
  // Counts would double them.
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
                                      // Rests are chord items too, so they count among the chords.
                                      // A chord with three notes adds 1 to chords and 3 to notes;
                                      // clefs, signatures and barlines add nothing here.
                                      for (int b = 0; b < st.nofbars; ++b)
                                        for (int i = 0; i < st.bars[b].nofitems; ++i)
                                          if (st.bars[b].items[i].kind == MSCRIPT_CHORD) {
                                            ++n->chords;
                                            n->notes += st.bars[b].items[i].chord.nofnotes;
                                          }
                                    }
                                    // The curves follow the order of sys.slurs, so curve i belongs
                                    // to slur i of the same system.
                                    const std::string curves = ModelList(
                                        sys.nofslurs, [&](int i) { return CurveJson(sys.slurs[i]); });
                                    // The callback turns a stave's size into its number of lines:
                                    // the size holds the gaps, and there is one line more than
                                    // gaps. A size of 4 * unitsperstavespacing gives 4 + 1 = 5
                                    // lines.
                                    std::string json = ModelSystemJson(
                                        sys, [&](int k) { return sys.staves[k].size / unitsperstavespacing + 1; });
                                    // Drops the closing brace of the system's object so that
                                    // "curves" can be added as its last member. This needs
                                    // ModelSystemJson to return an object that ends in "}" and has
                                    // at least one member before it.
                                    json.pop_back();
                                    return json + ",\"curves\":" + curves + "}";
                                  }))
        .Text();
  });
}

// Each kind keeps its time in its own member, so the kind must be looked at before any time is
// read. Only chords carry voice and tuplet data; the others give just their timeslice.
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
    // Whatever is not a chord, clef, key or time signature is read as a barline, so a new item
    // kind would need its own case above.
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
          // The bar's actual length is the timeslice of its last item, which is read as a barline:
          // with 5 items that is items[4]. An empty bar gives 0, and the test on n keeps the index
          // from becoming -1.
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

// The output preparation's steps, in order.
enum Stage { kNone = 0, kRationalise, kTimevoices, kAttach, kAugment };

// The stages are compared with >= and also index the stage names in EngineScore, so their numeric
// order must stay the running order. An unknown name gives kNone, which the argument loop takes as
// a refusal.
Stage StageNamed(const std::string& name) {
  if (name == "rationalise") return kRationalise;
  if (name == "timevoices") return kTimevoices;
  if (name == "attach") return kAttach;
  if (name == "augment") return kAugment;
  return kNone;
}

// The text starts as "[", so a length above 1 means a number is already there and a comma is due.
// {3,1,0} gives [3,1,0] and an empty list gives [].
std::string Ints(std::initializer_list<int> v) {
  std::string out = "[";
  for (int x : v) out += (out.size() > 1 ? "," : "") + std::to_string(x);
  return out + "]";
}

std::string AttachedJson(int bar, int item) { return Json().Int("bar", bar).Int("item", item).Text(); }

// Lists only the chords, but "item" keeps the index among all the bar's items, so it can be
// matched with the slur ends and attachments. A bar of clef, chord, chord, barline gives the items
// 1 and 2.
std::string PreparedBarJson(const MScriptBar& bar) {
  std::string chords = "[";
  for (int i = 0; i < bar.nofitems; ++i) {
    if (bar.items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord& c = bar.items[i].chord;
    const bool rest = mscrptio_chordisarest(&c) != 0;
    // The cap keeps every note index below MSCRIPT_MAXNOTES, whatever count the chord carries.
    const int notes = c.nofnotes < MSCRIPT_MAXNOTES ? c.nofnotes : MSCRIPT_MAXNOTES;
    const std::string alterations = ModelList(notes, [&](int n) { return std::to_string(c.notes[n].alteration); });
    // A rest gets an empty pitch list, while its alterations are still listed for as many notes as
    // it holds.
    const std::string pitches = ModelList(rest ? 0 : notes, [&](int n) {
      const exptutil_pitch pt = exptutil_getnotepitch(&c, n);
      return Ints({pt.octave, pt.step, pt.alteration});
    });
    chords += (chords.size() > 1 ? "," : "") + Json()
                                                    .Int("item", i)
                                                    .Int("column", mscrptio_xposnofchordforcmp(&c))
                                                    .Int("cleftype", c.cleftype)
                                                    .Raw("alterations", alterations)
                                                    .Raw("pitches", pitches)
                                                    .Text();
  }
  return Json().Raw("starttime", ModelRational(bar.starttime)).Raw("chords", chords + "]").Text();
}

// This is called whichever stage was reached. After rationalise or timevoices alone, the bar and
// item numbers are those the model holds before attach_all has run.
std::string PreparedStaveJson(const MScriptStave& st) {
  // One inner list for each lyric line, so a line without elements still shows as [] and the later
  // lines keep their index.
  const std::string lyrics = ModelList(st.noflyriclines, [&](int l) {
    const MScriptLyricLine& line = st.lyriclines[l];
    return ModelList(line.nofelements, [&](int e) {
      return Json()
          .Str("text", ModelUtf8(line.elements[e].text$))
          .Int("midc", line.elements[e].midc)
          .Int("bar", line.elements[e].bar)
          .Int("item", line.elements[e].item)
          .Text();
    });
  });
  const std::string texts =
      ModelList(st.noftexts, [&](int i) { return AttachedJson(st.texts[i].bar, st.texts[i].item); });
  const std::string dynamics = ModelList(st.nofdynamics, [&](int i) {
    const MScriptDynamic& d = st.dynamics[i];
    return Json()
        .Str("type", mscript_dynamictypename(d.type))
        .Int("r", d.r)
        .Int("bar", d.bar)
        .Int("item", d.item)
        .Int("endbar", d.endbar)
        .Int("enditem", d.enditem)
        .Text();
  });
  const std::string flow = ModelList(st.nofflowcontrols, [&](int i) {
    const MScriptFlowControl& f = st.flowcontrols[i];
    return Json().Int("bar", f.bar).Int("item", f.item).Int("endbar", f.endbar).Int("enditem", f.enditem).Text();
  });
  const std::string floating = ModelList(st.noffloatingsymbols, [&](int i) {
    return AttachedJson(st.floatingsymbols[i].bar, st.floatingsymbols[i].item);
  });
  return Json()
      .Int("stavelink", st.stavelink)
      .Int("outindex", st.outindex)
      .Bool("invented", st.invented != 0)
      .Raw("lyrics", lyrics)
      .Raw("texts", texts)
      .Raw("dynamics", dynamics)
      .Raw("flow", flow)
      .Raw("floating", floating)
      .Raw("bars", ModelList(st.nofbars, [&](int b) { return PreparedBarJson(st.bars[b]); }))
      .Text();
}

std::string PreparedJson(const MScriptScore& score) {
  return ModelList(score.nofpages, [&](int p) {
    const MScriptPage& page = score.pages[p];
    return ModelList(page.nofsystems, [&](int y) {
      const MScriptSystem& sys = page.systems[y];
      // The stave numbers in both ends refer to this system's own staves, so the slurs are listed
      // beside them and not per stave.
      const std::string slurs = ModelList(sys.nofslurs, [&](int i) {
        const MScriptSlurEtc& s = sys.slurs[i];
        return Json()
            .Raw("left", Ints({s.leftstave, s.leftbar, s.leftitem, s.leftnote}))
            .Raw("right", Ints({s.rightstave, s.rightbar, s.rightitem, s.rightnote}))
            .Int("leftpartner", s.leftpartner)
            .Int("rightpartner", s.rightpartner)
            .Bool("tie", s.tie != 0)
            .Text();
      });
      return Json()
          .Raw("slurs", slurs)
          .Raw("staves", ModelList(sys.nofstaves, [&](int k) { return PreparedStaveJson(sys.staves[k]); }))
          .Text();
    });
  });
}

std::string PartsJson(const MScriptScore& score) {
  // The map must be made first: the two calls that read the slots take no score and answer from
  // the map exptutil holds.
  exptutil_makestavetopartmap(&score);
  const std::string slots = ModelList(exptutil_nofslotsinmap(), [&](int i) {
    const exptutil_partrange r = exptutil_partsofstave(i);
    return Ints({r.first, r.end});
  });
  return Json().Int("count", exptutil_nofpartsinscore(&score)).Raw("slots", slots).Text();
}

// Works from the score as it stands at the call, so EngineScore asks for it only after the last
// preparation step.
std::string LayoutJson(const MScriptScore& score) {
  const exptutil_layout l = exptutil_findlayoutinfo(&score);
  return Json()
      .Num("staveheight", l.staveheight)
      .Num("cuestaveheight", l.cuestaveheight)
      .Num("pagewidth", l.pagewidth)
      .Num("pageheight", l.pageheight)
      .Num("leftmargin", l.leftmargin)
      .Num("rightmargin", l.rightmargin)
      .Num("topmargin", l.topmargin)
      .Num("bottommargin", l.bottommargin)
      .Num("topsystemdistance", l.topsystemdistance)
      .Text();
}

// The first system whose staves differ in bar count, or an empty text.
std::string UnevenSystem(const MScriptScore& score) {
  for (int p = 0; p < score.nofpages; ++p)
    for (int y = 0; y < score.pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score.pages[p].systems[y];
      // Stave 0 is the yardstick, and starting at 1 lets a system with one stave or none pass.
      // Numbers in the message count from 0: bar counts of 4, 4 and 3 in the first page's second
      // system give "page 0 system 1: stave 2 has 3 bars, stave 0 has 4".
      for (int k = 1; k < sys.nofstaves; ++k)
        if (sys.staves[k].nofbars != sys.staves[0].nofbars)
          return "page " + std::to_string(p) + " system " + std::to_string(y) + ": stave " + std::to_string(k) +
                 " has " + std::to_string(sys.staves[k].nofbars) + " bars, stave 0 has " +
                 std::to_string(sys.staves[0].nofbars);
    }
  return "";
}

// Works in three parts: the arguments, then all the engine's work under environ_protect, then the
// answer. The protected part only builds texts and sets the tag; nothing is printed until the
// engine has been tidied up.
int EngineScore(const Args& args) {
  std::string in, out, more, until;
  int spec = 1;
  bool prepare = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option that takes a value is matched only if a word follows it. As the last word,
    // "--until" falls through to the final branch and is refused as unexpected.
    if (args[i] == "--until" && i + 1 < args.size()) {
      until = args[++i];
      if (StageNamed(until) == kNone) return ToolUsage("--until takes rationalise, timevoices, attach or augment");
    } else if (args[i] == "--prepare") {
      prepare = true;
    } else if (args[i] == "--spec" && i + 1 < args.size()) {
      const std::string v = args[++i];
      if (v != "0" && v != "1" && v != "2") return ToolUsage("--spec takes 0, 1 or 2");
      // The check above leaves only one-digit values, so the first character alone gives 0, 1 or
      // 2.
      spec = v[0] - '0';
    } else if (args[i] == "--resave" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--append" && i + 1 < args.size()) {
      more = args[++i];
    } else if (in.empty() && args[i].rfind("--", 0) != 0) {
      in = args[i];
    } else {
      // A second plain file name also ends here, because the branch before it takes one only while
      // in is empty.
      return ToolUsage(std::string("unexpected ") + args[i]);
    }
  }
  if (in.empty()) return ToolUsage("a score text file is needed");
  // Without --prepare only the timing can be asked for; the other steps run solely in the prepared
  // branch below.
  if (!prepare && !until.empty() && until != "timevoices")
    return ToolUsage("--until " + until + " needs --prepare");
  // Stays kNone for a plain --until timevoices, so later code must look at until as well to know
  // that the model was timed.
  const Stage stage = !prepare ? kNone : until.empty() ? kAugment : StageNamed(until);

  // Kept outside the protected lambda because the title, the preedit flag and the page count are
  // read from it after the run. Both ways out then hand it to mscrptio_tidyup.
  static MScriptScore score;
  const char* tag = nullptr;
  int appendedPreedit = -1;
  std::string pages, times, uneven, prepared, parts, layout;
  int changed = 0;
  Counts n;
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(nullptr);
  const int run = environ_protect(
      [&] {
        // A null tag means no error so far. Each later step tests it first, so the first error
        // stops the rest and is the one reported.
        tag = mscrptio_inputscore(&score, in.c_str());
        if (tag == nullptr && !more.empty()) tag = mscrutil_appendtoscore(&score, more.c_str(), &appendedPreedit);
        if (tag == nullptr && stage != kNone) {
          tag = mscrutil_rationalisescore(&score, &changed);
          if (tag == nullptr && stage >= kTimevoices) {
            // Checked after rationalising, which may change the staves, so that the test sees the
            // same staves as the timing.
            uneven = UnevenSystem(score);
            if (uneven.empty()) {
              // On this path the spec comes from the configuration, 1 or 0; the value of --spec is
              // used only in the branch without --prepare.
              timevoic_doscore(&score, config_lookfortriplets() ? 1 : 0);
              // Taken before attaching and augmenting, so "timevoices" shows what the timing step
              // itself left.
              times = TimesJson(score);
              if (stage >= kAttach) attach_all(&score);
              if (stage >= kAugment) exptutil_augmentscore(&score);
            }
          }
          if (tag == nullptr && uneven.empty()) {
            prepared = PreparedJson(score);
            parts = PartsJson(score);
            layout = LayoutJson(score);
          }
        } else if (tag == nullptr && !until.empty()) {
          uneven = UnevenSystem(score);
          if (uneven.empty()) {
            timevoic_doscore(&score, spec);
            times = TimesJson(score);
          }
        }
        // Built after the steps, so the pages and counts describe the prepared model, with
        // invented staves included, and not the file as it was read.
        if (tag == nullptr && uneven.empty()) pages = PagesJson(score, &n);
        // Also comes after the steps, so OUT receives the model as they left it. If writing fails,
        // its tag becomes the answer in place of the JSON built so far.
        if (tag == nullptr && !out.empty()) tag = mscrptio_outputscore(&score, out.c_str());
      },
      &tag);
  environ_setinsisthandler(nullptr);
  // A run that ended early without naming a reason gets the general tag; a tag that was already
  // set is kept.
  if (run != ENVIRON_DONE && tag == nullptr) tag = "Xfatal";
  // This way out returns before the common tidy-up below, so it does its own. The message is a
  // separate string and outlives the model.
  if (tag == nullptr && !uneven.empty()) {
    mscrptio_tidyup(&score);
    mscrutil_tidyup();
    exptutil_tidyup();
    return ToolFail("staves of one system differ in bar count (" + uneven + "); the model must be made "
                    "rectangular before it is timed");
  }

  Json j;
  // The answer must be put together before the tidy-up, since it still reads the score and the
  // state timevoic holds.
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
    if (stage != kNone) {
      // Indexed by the Stage value, so a new stage needs its name at the same place here as in the
      // enum.
      static const char* const kStageNames[] = {"", "rationalise", "timevoices", "attach", "augment"};
      j.Str("stage", kStageNames[stage]).Bool("changed", changed != 0);
    }
    // Without --prepare any --until means the model was timed; with it, the stage must have
    // reached timevoices. So --prepare --until rationalise prints no times.
    if (stage == kNone ? !until.empty() : stage >= kTimevoices) {
      const timevoic_tsig t = timevoic_getinitialtsig();
      j.Raw("initialtsig", Json().Int("top", t.top).Int("bottom", t.bottom).Bool("found", t.found != 0).Text())
          .Int("leftout", timevoic_nofleftout())
          .Raw("timevoices", times);
    }
    if (stage != kNone) j.Raw("prepared", prepared).Raw("parts", parts).Raw("layout", layout);
  }
  // Reached on success and on a tag alike, so a refused file is tidied up too. On success j
  // already holds all its text and no longer needs the model.
  mscrptio_tidyup(&score);
  mscrutil_tidyup();
  exptutil_tidyup();
  if (tag != nullptr) return ToolFail(tag);
  j.Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("engine-score", kUsage,
                     "Reads one of the engine's score text files and prints its model as one JSON line, page by\n"
                     "page, with its counts and each slur's curve. --append MORE adds the pages of a second\n"
                     "file, --resave OUT writes the model back. A refused file answers the reader's tag;\n"
                     "a model that breaks an invariant answers \"Xfatal\". --until timevoices adds each\n"
                     "bar's length and ok flag and each item's time and voice (--spec 0, 1 or 2).\n"
                     "--prepare runs the engine's output preparation (rationalising, timing, attaching,\n"
                     "pitches and bar start times), up to the step --until names, and adds its results.",
                     EngineScore);

}  // namespace
}  // namespace tool
