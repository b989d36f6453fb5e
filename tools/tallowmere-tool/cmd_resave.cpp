// tallowmere-tool resave IN.opt OUT.opt: opens a score document and saves it
// again through the program's own reader and writer. A document of the
// current version that the program holds whole comes out byte for byte as it
// went in; anything that does not come back as it was read is named in
// "changed", each with the reason, and an older document comes out in the
// version the program keeps it in after opening. A damaged document is
// refused (message 667) and nothing is written.
//
// The page data the document carries pass through a private page store in a
// temporary folder, so the user's own page store is never touched. OUT is
// written through a temporary file and renamed over the target.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/CodePages.h"
#include "ToolCommand.h"
#include "DocumentSession.h"
#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "platform/File.h"
#include "platform/Msgs.h"

namespace {

const char kUsage[] = "resave IN.opt OUT.opt";

std::vector<uint8_t> FileBytes(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

std::string Utf8(const std::u16string& s) {
  return codepage::Encode(s.data(), s.size(), kTextEncodingUTF8, 0);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// What differs between the document read and the document written, each
// with why. Only documents of one version are compared part by part.
std::vector<std::string> Changes(const std::vector<uint8_t>& inBytes, const DocContent& in,
                                 const std::vector<uint8_t>& outBytes, const DocContent& out) {
  std::vector<std::string> changed;
  if (in.version != out.version) {
    changed.push_back("version " + std::to_string(in.version) + " became " +
                      std::to_string(out.version) +
                      ": the program keeps an opened document of this version in its own");
    return changed;
  }
  if (in.pageX != out.pageX || in.pageY != out.pageY || in.staveSize != out.staveSize ||
      in.staveWidth != out.staveWidth)
    changed.push_back("the page geometry: written as the program holds it");
  if (in.slots.size() != out.slots.size())
    changed.push_back("the number of parts: written as the program holds it");
  for (size_t k = 0; k < in.slots.size() && k < out.slots.size(); ++k) {
    const DocSlot &a = in.slots[k], &b = out.slots[k];
    const std::string part = "part " + std::to_string(k);
    if (a.abbreviation != b.abbreviation)
      changed.push_back(part + "'s abbreviation " + Quoted(Utf8(a.abbreviation)) + " became " +
                        Quoted(Utf8(b.abbreviation)) +
                        ": opening keeps no abbreviation, saving makes it from the instrument name");
    if (a.instrument != b.instrument)
      changed.push_back(part + "'s instrument name: the program keeps at most 31 units of it");
    if (a.flags != b.flags)
      changed.push_back(part + "'s attributes: bits the program does not keep were dropped");
    if (a.stream != b.stream)
      changed.push_back(part + "'s items: written as the program holds them");
  }
  if (in.markers != out.markers)
    changed.push_back("the structure markers: made again from the items");
  if (in.pageIds != out.pageIds || in.scoreIds != out.scoreIds || in.pageCount != out.pageCount ||
      in.pages.size() != out.pages.size())
    changed.push_back("the page table: made again for the pages the items hold");
  for (size_t p = 0; p < in.pages.size() && p < out.pages.size(); ++p) {
    const DocPage &a = in.pages[p], &b = out.pages[p];
    const std::string page = "page " + std::to_string(p + 1);
    if (a.scanId != b.scanId || a.dpi != b.dpi || a.globalId != b.globalId)
      changed.push_back(page + "'s link to its scan: written as the program holds it");
    if (a.data == b.data) continue;
    if (a.scanId == -1) {
      changed.push_back(page + " has no scan (id -1), so its page data has no place in the page "
                        "store: written as empty page data");
      continue;
    }
    size_t other = p;
    for (size_t q = 0; q < in.pages.size(); ++q)
      if (q != p && in.pages[q].scanId == a.scanId) other = q;
    if (other != p) {
      changed.push_back(page + " shares scan " + std::to_string(a.scanId) + " with page " +
                        std::to_string(other + 1) +
                        ", and a scan keeps one page data: " + page + " now carries page " +
                        std::to_string(other + 1) + "'s");
    } else {
      changed.push_back(page + "'s page data: written as the page store holds it");
    }
  }
  if (in.trailingBytes > 0)
    changed.push_back(std::to_string(in.trailingBytes) +
                      " bytes after the last page were dropped: they are no part of the document");
  if (changed.empty() && inBytes != outBytes)
    changed.push_back("the bytes: written in the program's own form (" +
                      std::to_string(inBytes.size()) + " in, " + std::to_string(outBytes.size()) +
                      " out)");
  return changed;
}

int Resave(const tool::Args& args) {
  if (args.size() != 2) return tool::ToolFail(std::string("usage: ") + kUsage);
  tool::DocumentSession session;
  std::string error;
  if (!session.Start(args[0], args[1], &error)) return tool::ToolFail(error);
  // The instrument names give the parts their abbreviations, as in the
  // program, which loads them at start-up.
  char16_t resources[kMaxPathUnits + 1];
  if (File_ProgramPath(ResStrings_Folder(), resources, kMaxPathUnits + 1))
    LoadInstrumentFiles(resources);

  const std::vector<uint8_t> inBytes = FileBytes(session.inPosix);
  DocContent read;
  const bool decoded =
      DecodeScoreDocument(inBytes.data(), inBytes.size(), false, &read) == DocError::kNone;

  bool ok = session.Open();
  int version = CurrentScoreVersion.load();
  int pages = NumPages;
  if (ok) {
    // Rhythm printing is the user's preference, not the document's; the
    // document records it in bit 17 of its tablature slots, and opening a
    // tablature score turns it off. Put back the state the document was
    // written with, so that the same bits go out again.
    bool rhythmOff = false;
    for (const DocSlot& slot : read.slots)
      if ((slot.flags & (1u << 23)) && (slot.flags & (1u << 17))) rhythmOff = true;
    g_PrintGuitarTabRhythm = !rhythmOff;
    ok = SaveManscrptFile(session.out, true, 0, false, false, 0);
  }
  if (!ok)
    return tool::ToolFail(session.lastMessage.empty() ? "the document could not be resaved"
                                                      : session.lastMessage);
  std::string outPosix;
  File_PosixPath(session.out, &outPosix);
  const std::vector<uint8_t> outBytes = FileBytes(outPosix);
  DocContent written;
  std::vector<std::string> changed;
  if (!decoded ||
      DecodeScoreDocument(outBytes.data(), outBytes.size(), false, &written) != DocError::kNone)
    changed.push_back("the document: the file written does not read back");
  else
    changed = Changes(inBytes, read, outBytes, written);

  tool::Json j;
  j.Bool("ok", true)
      .Int("version", version)
      .Int("pages", pages)
      .Int("slots", openScan.nScoreStaves)
      .Bool("identical", inBytes == outBytes);
  if (!changed.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < changed.size(); ++i)
      list += (i ? "," : "") + tool::Json::Quote(changed[i]);
    j.Raw("changed", list + "]");
  }
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("resave", kUsage, Resave);
