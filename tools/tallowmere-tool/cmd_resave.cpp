// tallowmere-tool resave IN.opt OUT.opt: opens a score document and saves it
// again through the program's own reader and writer. A document of the
// current version comes out byte for byte as it went in; an older one comes
// out in the version the program keeps it in after opening.
//
// The page data the document carries pass through a private page store in a
// temporary folder, so the user's own page store is never touched. OUT is
// written through a temporary file and renamed over the target.
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "ToolCommand.h"
#include "ToolDocument.h"

namespace {

const char kUsage[] = "resave IN.opt OUT.opt";

// True when a tablature slot of the document has the rhythm-off bit.
bool TabRhythmOffInFile(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DocContent doc;
  if (DecodeScoreDocument(bytes.data(), bytes.size(), false, &doc) != DocError::kNone) return false;
  for (const DocSlot& slot : doc.slots) {
    if ((slot.flags & (1u << 23)) && (slot.flags & (1u << 17))) return true;
  }
  return false;
}

int Resave(const tool::Args& args) {
  if (args.size() != 2) return tool::ToolFail(std::string("usage: ") + kUsage);
  tool::DocumentSession session;
  std::string error;
  if (!session.Start(args[0], args[1], &error)) return tool::ToolFail(error);

  bool ok = session.Open();
  int version = CurrentScoreVersion.load();
  int pages = NumPages;
  if (ok) {
    // Rhythm printing is the user's preference, not the document's; the
    // document records it in bit 17 of its tablature slots, and opening a
    // tablature score turns it off. Put back the state the document was
    // written with, so that the same bits go out again.
    g_PrintGuitarTabRhythm = !TabRhythmOffInFile(session.inPosix);
    ok = SaveManscrptFile(session.out, true, 0, false, false, 0);
  }
  if (!ok)
    return tool::ToolFail(session.lastMessage.empty() ? "the document could not be resaved"
                                                      : session.lastMessage);
  tool::Json()
      .Bool("ok", true)
      .Int("version", version)
      .Int("pages", pages)
      .Int("slots", openScan.nScoreStaves)
      .Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("resave", kUsage, Resave);
