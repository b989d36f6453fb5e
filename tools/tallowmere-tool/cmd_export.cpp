// tallowmere-tool export musicxml|midi|niff|aiff IN.opt OUT: opens a score
// document and exports it through the same code as the program's Save As
// (aiff: the score's sound, rendered by the synthesiser).
//
// The page data the document carries pass through a private page store in a
// temporary folder, so the user's own page store is never touched. OUT is
// written through a temporary file and renamed over the target only when
// complete.
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "export/MIDIWriter.h"
#include "export/MusicXMLExport.h"
#include "export/NiffExport.h"
#include "platform/File.h"
#include "ui/Playback.h"
#include "ToolCommand.h"
#include "DocumentSession.h"

namespace {

const char kUsage[] = "export musicxml|midi|niff|aiff IN.opt OUT";

// The program's message, naming the file it is about by its ordinary path
// (its own messages give the program's ':' form, or no path at all).
std::string AboutFile(const std::string& message, const std::string& file,
                      const tool::DocumentSession& session) {
  const std::string text = tool::NormalPaths(message, {session.inPosix, session.outPosix});
  return text.find(file) == std::string::npos ? file + ": " + text : text;
}

int Export(const tool::Args& args) {
  if (args.size() != 3) return tool::ToolUsage("a format, IN.opt and OUT are needed");
  const std::string& format = args[0];
  if (format != "musicxml" && format != "midi" && format != "niff" && format != "aiff")
    return tool::ToolUsage("unknown format \"" + format + "\"");
  tool::DocumentSession session;
  std::string error;
  if (!session.Start(args[1], args[2], &error)) return tool::ToolFail(error);
  // The instrument names give the parts their abbreviations.
  char16_t resources[kMaxPathUnits + 1];
  if (File_ProgramPath(ResStrings_Folder(), resources, kMaxPathUnits + 1))
    LoadInstrumentFiles(resources);

  bool ok = session.Open();
  std::string message =
      ok ? "" : AboutFile(session.firstMessage.empty() ? "the document could not be opened"
                                                       : session.firstMessage,
                          session.inPosix, session);
  if (ok) {
    session.ClearMessages();
    if (format == "musicxml") ok = SaveMusicXMLFile(session.out);
    else if (format == "midi") ok = SaveMIDIFile(session.out, nullptr, nullptr, nullptr, false);
    else if (format == "aiff") ok = SaveAIFFFile(session.out);
    else ok = SaveNIFFFile(session.out);
    // A warning of a good export stands as the program gave it.
    message = ok ? session.firstMessage
                 : AboutFile(session.firstMessage.empty() ? "the score could not be exported"
                                                          : session.firstMessage,
                             session.outPosix, session);
  }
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
