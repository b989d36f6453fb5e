// tallowmere-tool export musicxml|midi|niff|aiff IN.opt OUT: opens a score
// document and exports it through the same code as the program's Save As
// (aiff: the score's sound, rendered by the synthesiser).
//
// The page data the document carries pass through a private page store in a
// temporary folder, so the user's own page store is never touched. OUT is
// written through a temporary file and renamed over the target only when
// complete.
#include <string>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "export/MIDIWriter.h"
#include "export/MusicXMLExport.h"
#include "export/NiffExport.h"
#include "ui/Playback.h"
#include "ToolCommand.h"
#include "DocumentSession.h"

namespace {

const char kUsage[] = "export musicxml|midi|niff|aiff IN.opt OUT";

int Export(const tool::Args& args) {
  if (args.size() != 3) return tool::ToolUsage("a format, IN.opt and OUT are needed");
  const std::string& format = args[0];
  if (format != "musicxml" && format != "midi" && format != "niff" && format != "aiff")
    return tool::ToolUsage("unknown format \"" + format + "\"");
  tool::DocumentSession session;
  std::string message;
  if (!session.OpenDocument(args[1], args[2], &message,
                            tool::DocumentSession::Naming::kUnlessNamed))
    return tool::ToolFail(message);
  bool ok = false;
  if (format == "musicxml") ok = SaveMusicXMLFile(session.out);
  else if (format == "midi") ok = SaveMIDIFile(session.out, nullptr, nullptr, nullptr, false);
  else if (format == "aiff") ok = SaveAIFFFile(session.out);
  else ok = SaveNIFFFile(session.out);
  // A warning of a good export stands as the program gave it.
  message = ok ? session.firstMessage
               : session.AboutOut(session.firstMessage.empty() ? "the score could not be exported"
                                                               : session.firstMessage);
  int pages = NumPages;
  if (!ok) return tool::ToolFail(message);
  tool::Json j;
  j.Bool("ok", true).Str("format", format).Int("pages", pages).Int("parts",
                                                                     openScan.nScoreStaves - 1);
  if (!message.empty()) j.Str("warning", message);
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("export", kUsage,
                     "Opens a score document and saves it as MusicXML, a Standard MIDI File,\n"
                     "NIFF or an AIFF audio file, through the same code as the program's Save As.",
                     Export);
