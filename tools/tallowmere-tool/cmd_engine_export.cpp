// engine-export FORMAT IN OUT [options]: reads one of the engine's score
// text files, prepares the model for output as the engine's output step
// does (rationalise, time and voices, attach, pitches and bar start times)
// and writes it with one of the engine's writers:
//   mxml IN OUT         MusicXML 1.0 partwise
//   mxml11 IN OUT       MusicXML 1.1 partwise, with the printed layout
//   midi IN OUT [--mci] [--from PAGE,SYSTEM,STAVE,BAR] [--repeats]
//   niff IN OUT         NIFF with grey notes (chords without a known time)
//   niff-nogrey IN OUT  NIFF without them
//   mro IN OUT          the prepared model as a score text file
//   --dispatch "FORMATS" IN OUT  the engine's output step itself over that
//                       format text ("MRO MXML11"): each format after the
//                       first goes to OUT with its own extension
// --repeats plays repeated sections twice (for this run only; the engine's
// option is off); --mci writes for MCI playback (no repeats, the staves'
// mute flags); --from starts the file at that bar.
// Prints {"ok":true,"format","out","bytes" (of OUT), "keysleftout" (MIDI
// notes with a key outside 0..127), "initialsilence" (MIDI ticks before the
// first bar)}; a writer's or the reader's error tag
// gives {"ok":false,"error":TAG}.
// mxml and mxml11 print {"ok","format","tag","parts","measures","bytes"}:
// "tag" is null on success; "measures" counts the first part's measures. A
// refused file, a failed step or a failed write gives
// {"ok":false,"format","tag","error"} (exit status 1) and leaves OUT as it
// was; a model that breaks an invariant gives the tag "Xfatal".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptmidi.h"
#include "Code/Varden/Exptmxml.h"
#include "Code/Varden/Exptniff.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Outstage.h"
#include "Code/Varden/Timevoic.h"
#include "ToolCommand.h"

namespace tool {
namespace {

const char kUsage[] =
    "engine-export mxml|mxml11 IN.mro OUT | "
    "engine-export midi|niff|niff-nogrey|mro IN.mro OUT [--mci] [--from PAGE,SYSTEM,STAVE,BAR] [--repeats] | "
    "engine-export --dispatch FORMATS IN.mro OUT";

void QuietCheck(const char*, int) {}

std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned c = (unsigned char)s[i];
    int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    unsigned v = more == 0 ? c : c & (0x3F >> more);
    ++i;
    for (int k = 0; k < more && i < s.size(); ++k, ++i) v = (v << 6) | ((unsigned char)s[i] & 0x3F);
    if (v >= 0x10000) {
      v -= 0x10000;
      out += char16_t(0xD800 + (v >> 10));
      out += char16_t(0xDC00 + (v & 0x3FF));
    } else {
      out += char16_t(v);
    }
  }
  return out;
}

bool ParseBar(const std::string& text, exptmidi_barplace* bar) {
  int v[4];
  const char* p = text.c_str();
  for (int k = 0; k < 4; ++k) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n < 0 || n > 1000000) return false;
    v[k] = int(n);
    p = end;
    if (k < 3) {
      if (*p != ',') return false;
      ++p;
    }
  }
  if (*p != '\0') return false;
  *bar = exptmidi_barplace{v[0], v[1], v[2], v[3]};
  return true;
}

long long FileBytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// ---- the formats of the engine's MusicXML writers ----
// The staves of every system have as many bars as its first.
bool BarsEven(const MScriptScore& score) {
  for (int p = 0; p < score.nofpages; ++p)
    for (int y = 0; y < score.pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score.pages[p].systems[y];
      for (int k = 1; k < sys.nofstaves; ++k)
        if (sys.staves[k].nofbars != sys.staves[0].nofbars) return false;
    }
  return true;
}

std::string Explain(const std::string& tag) {
  if (tag == "Xopenxml") return "the output file cannot be made";
  if (tag == "Xwritexml") return "the output file could not be written whole; any older file is kept";
  if (tag == "Xunprepxml") return "the model is not prepared for output";
  if (tag == "Xuneven") return "staves of one system differ in bar count";
  if (tag == "Xfatal") return "the model breaks an invariant of the engine";
  return "the score text file or its preparation was refused";
}

int Fail(const std::string& format, const std::string& tag) {
  Json()
      .Bool("ok", false)
      .Str("format", format)
      .Str("tag", tag)
      .Str("error", Explain(tag))
      .Print();
  return 1;
}

int ExportMxml(const std::string& format, const std::string& in, const std::string& out) {
  static MScriptScore score;
  const char* tag = nullptr;
  int parts = 0, measures = 0;
  bool even = true;
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(nullptr);
  const int run = environ_protect(
      [&] {
        tag = mscrptio_inputscore(&score, in.c_str());
        int changed = 0;
        if (tag == nullptr) tag = mscrutil_rationalisescore(&score, &changed);
        if (tag == nullptr && !(even = BarsEven(score))) return;
        if (tag == nullptr) {
          timevoic_doscore(&score, config_lookfortriplets() ? 1 : 0);
          attach_all(&score);
          exptutil_augmentscore(&score);
          tag = exptmxml_mscripttofile(&score, out.c_str(), format == "mxml11" ? EXPTMXML_11 : EXPTMXML_10);
        }
        if (tag == nullptr) {
          parts = exptutil_nofpartsinscore(&score);
          measures = exptmxml_measureswritten();
        }
      },
      &tag);
  environ_setinsisthandler(nullptr);
  if (run != ENVIRON_DONE && tag == nullptr) tag = "Xfatal";
  if (tag == nullptr && !even) tag = "Xuneven";
  mscrptio_tidyup(&score);
  mscrutil_tidyup();
  exptutil_tidyup();
  if (tag != nullptr) return Fail(format, tag);
  struct stat st {};
  const long long bytes = stat(out.c_str(), &st) == 0 ? (long long)st.st_size : -1;
  Json()
      .Bool("ok", true)
      .Str("format", format)
      .Raw("tag", "null")
      .Int("parts", parts)
      .Int("measures", measures)
      .Int("bytes", bytes)
      .Print();
  return 0;
}

// ---- end of the MusicXML formats ----

// ---- the formats of the engine's MIDI, NIFF and score text writers ----
int EngineExport(const Args& args) {
  if (!args.empty() && (args[0] == "mxml" || args[0] == "mxml11")) {
    if (args.size() != 3) return ToolUsage("a format, a score text file and an output file are needed");
    return ExportMxml(args[0], args[1], args[2]);
  }
  std::string format, in, out, dispatch, from;
  bool mci = false, repeats = false, haveFrom = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--mci") {
      mci = true;
    } else if (args[i] == "--repeats") {
      repeats = true;
    } else if (args[i] == "--from" && i + 1 < args.size()) {
      from = args[++i];
      haveFrom = true;
    } else if (args[i] == "--dispatch" && i + 1 < args.size()) {
      dispatch = args[++i];
      format = "dispatch";
    } else if (format.empty() && args[i].rfind("--", 0) != 0) {
      format = args[i];
    } else if (in.empty() && args[i].rfind("--", 0) != 0) {
      in = args[i];
    } else if (out.empty() && args[i].rfind("--", 0) != 0) {
      out = args[i];
    } else {
      return ToolUsage(std::string("unexpected ") + args[i]);
    }
  }
  if (format != "midi" && format != "niff" && format != "niff-nogrey" && format != "mro" && format != "dispatch")
    return ToolUsage("the format must be midi, niff, niff-nogrey or mro, or --dispatch FORMATS");
  if (in.empty() || out.empty()) return ToolUsage("a score text file and an output path are needed");
  if (format != "midi" && (mci || repeats || haveFrom)) return ToolUsage("--mci, --from and --repeats are for midi");
  exptmidi_barplace bar{-1, 0, 0, 0};
  if (haveFrom && !ParseBar(from, &bar)) return ToolUsage("--from takes PAGE,SYSTEM,STAVE,BAR");

  const char* tag = nullptr;
  int silence = 0;
  environ_setinsisthandler(QuietCheck);
  environ_registerruntidyup(nullptr);
  const std::string savedFormat = config_outputformat();
  const int run = environ_protect(
      [&] {
        tag = mscrptio_inputscore(&thescore, in.c_str());
        if (tag != nullptr) return;
        if (format == "dispatch") {
          config_setoutputformat(dispatch.c_str());
          tag = mscript_output(Utf16(out).c_str());
          return;
        }
        tag = preparescoreforsdkoutput(&thescore);
        if (tag != nullptr) return;
        if (format == "midi") {
          exptMIDI_overriderepeats(repeats ? 1 : -1);
          tag = exptMIDI_mscripttofile(&thescore, out.c_str(), mci ? 1 : 0, haveFrom ? &bar : nullptr);
          silence = exptMIDI_initialsilence(&thescore);
        } else if (format == "niff") {
          tag = exptNIFFg_mscripttofile(&thescore, out.c_str());
        } else if (format == "niff-nogrey") {
          tag = exptNIFFm_mscripttofile(&thescore, out.c_str());
        } else {
          tag = mscrptio_outputscore(&thescore, out.c_str());
        }
      },
      &tag);
  environ_setinsisthandler(nullptr);
  if (run != ENVIRON_DONE && tag == nullptr) tag = "Xfatal";
  config_setoutputformat(savedFormat.c_str());
  exptMIDI_overriderepeats(-1);
  const int leftout = exptMIDI_nofkeysleftout();
  exptMIDI_tidyup();
  exptniff_tidyup();
  mscript_tidyup();
  mscrutil_tidyup();
  exptutil_tidyup();
  if (tag != nullptr) return ToolFail(tag);
  Json()
      .Bool("ok", true)
      .Str("format", format == "dispatch" ? dispatch : format)
      .Str("out", out)
      .Int("bytes", FileBytes(out))
      .Int("keysleftout", leftout)
      .Int("initialsilence", silence)
      .Print();
  return 0;
}
// ---- end of the MIDI, NIFF and score text formats ----

TM_TOOL_COMMAND_HELP("engine-export", kUsage,
                     "Reads one of the engine's score text files, prepares the model as the engine's output step\n"
                     "does and writes it as MusicXML 1.0 (mxml) or 1.1 with the printed layout (mxml11), MIDI\n"
                     "(--mci for MCI playback, --from a start bar, --repeats to play repeats), NIFF with or\n"
                     "without grey notes, or a score text file; --dispatch FORMATS runs the engine's output step\n"
                     "over that format text. Prints one JSON line.",
                     EngineExport);

}  // namespace
}  // namespace tool
