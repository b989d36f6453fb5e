// engine-export FORMAT IN.mro OUT: reads one of the engine's score text
// files, prepares it for output as the engine's output step does
// (rationalising, times and voices, attachments, pitches and bar start
// times) and writes it with the engine's writer of FORMAT:
//   mxml    MusicXML 1.0 partwise
//   mxml11  MusicXML 1.1 partwise, with the printed layout
// Prints {"ok","format","tag","parts","measures","bytes"}: "tag" is null
// on success; "measures" counts the first part's measures, "bytes" the
// file written. A refused file, a failed step or a failed write gives
// {"ok":false,"format","tag","error"} (exit status 1) and leaves OUT as it
// was; a model that breaks an invariant gives the tag "Xfatal".
#include <sys/stat.h>

#include <string>

#include "Code/Varden/Attach.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptmxml.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Timevoic.h"
#include "ToolCommand.h"

namespace tool {
namespace {

const char kUsage[] = "engine-export mxml|mxml11 IN OUT";

void QuietCheck(const char*, int) {}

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

// ------------------------------------------------------------- MusicXML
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

int EngineExport(const Args& args) {
  if (args.size() != 3) return ToolUsage("a format, a score text file and an output file are needed");
  const std::string& format = args[0];
  if (format == "mxml" || format == "mxml11") return ExportMxml(format, args[1], args[2]);
  return ToolUsage("unknown format " + format);
}

TM_TOOL_COMMAND_HELP("engine-export", kUsage,
                     "Reads one of the engine's score text files, prepares it for output as the engine\n"
                     "does and writes it with the engine's writer: mxml (MusicXML 1.0) or mxml11\n"
                     "(MusicXML 1.1 with the printed layout). Prints the parts, the first part's\n"
                     "measures and the bytes written; a failure answers the writer's tag and keeps OUT.",
                     EngineExport);

}  // namespace
}  // namespace tool
