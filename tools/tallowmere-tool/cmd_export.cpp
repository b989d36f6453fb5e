// tallowmere-tool export musicxml|midi|niff IN.opt OUT: opens a score
// document and exports it through the same code as the program's Save As.
//
// The page data the document carries pass through a private page store in a
// temporary folder, so the user's own page store is never touched. OUT is
// written through a temporary file and renamed over the target only when
// complete.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "ToolCommand.h"
#include "app/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "export/MIDIWriter.h"
#include "export/MusicXMLExport.h"
#include "export/NiffExport.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"

namespace {

const char kUsage[] = "export musicxml|midi|niff IN.opt OUT";

int Export(const tool::Args& args) {
  if (args.size() != 3) return tool::ToolFail(std::string("usage: ") + kUsage);
  const std::string& format = args[0];
  if (format != "musicxml" && format != "midi" && format != "niff")
    return tool::ToolFail(std::string("unknown format \"") + format + "\"; usage: " + kUsage);
  std::string lastMessage;
  host::SetAlertObserver([&lastMessage](const host::AlertRequest& r, int) {
    if (lastMessage.empty()) lastMessage = r.text;
  });

  char16_t in[kMaxPathUnits + 1], out[kMaxPathUnits + 1], work[kMaxPathUnits + 1];
  char16_t resources[kMaxPathUnits + 1];
  std::string absIn = std::filesystem::absolute(args[1]).string();
  std::string absOut = std::filesystem::absolute(args[2]).string();
  if (!File_ProgramPath(absIn, in, kMaxPathUnits + 1) ||
      !File_ProgramPath(absOut, out, kMaxPathUnits + 1)) {
    return tool::ToolFail("path too long");
  }
  // The instrument names give the parts their abbreviations.
  if (File_ProgramPath(ResStrings_Folder(), resources, kMaxPathUnits + 1))
    LoadInstrumentFiles(resources);
  char temp[] = "/tmp/tallowmere-export-XXXXXX";
  if (!mkdtemp(temp)) return tool::ToolFail("cannot make a temporary folder");
  std::filesystem::create_directories(std::string(temp) + "/ZodedUrura_v5/Transfers");
  File_ProgramPath(temp, work, kMaxPathUnits + 1);
  for (int i = 0; i <= kMaxPathUnits; ++i) {
    ZodedUruraPath[i] = work[i];
    if (!work[i]) break;
  }

  outputSaved = true;  // nothing to ask about before opening
  bool ok = LoadManscrptFile(in, false, false);
  if (!ok && lastMessage.empty()) lastMessage = "the document could not be opened";
  if (ok) {
    lastMessage.clear();
    if (format == "musicxml") ok = SaveMusicXMLFile(out);
    else if (format == "midi") ok = SaveMIDIFile(out, nullptr, nullptr, nullptr, false);
    else ok = SaveNIFFFile(out);
  }
  int pages = NumPages;
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
  host::SetAlertObserver(nullptr);
  if (!ok) return tool::ToolFail(lastMessage.empty() ? "the score could not be exported" : lastMessage);
  tool::Json j;
  j.Bool("ok", true).Str("format", format).Int("pages", pages).Int("parts",
                                                                     openScan.nScoreStaves - 1);
  if (!lastMessage.empty()) j.Str("warning", lastMessage);
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("export", kUsage, Export);
