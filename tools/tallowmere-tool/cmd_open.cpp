// open FILE... --out DIR [--dpi N] [--password-stdin]: runs the files
// through the open queue as the program does (PDF import included),
// pre-processes every page and writes it as DIR/page-NNN.tif. The
// resolution dialog answers N whenever it is asked (else its proposal); the PDF
// password dialog takes the first line of standard input with
// --password-stdin (else no password).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "ToolCommand.h"
#include "document/PageRecord.h"
#include "host/Alert.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenDocuments.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/PdfImport.h"
#include "imageinput/Progress.h"
#include "imageinput/SaveImage.h"
#include "platform/File.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"

namespace tool {
namespace {

struct OpenedPageRecord {
  std::string file, source;
  int page = 1, dpi = 0, width = 0, height = 0, staves = 0;
};

std::vector<OpenedPageRecord> g_pages;
std::vector<std::string> g_messages;
std::string g_outDir;

std::string Posix(const std::u16string& path) {
  std::string out;
  return File_PosixPath(path.c_str(), &out) ? out : std::string(UnicodeToUTF8(path.c_str()));
}

// The page store's part: each page taken in is written out.
void WritePage() {
  const std::u16string head = g_FilesToOpen[0];
  std::u16string pdf;
  int pdfPage = 0;
  const bool fromPdf = PdfPageSource(head.c_str(), &pdf, &pdfPage);
  const int image = g_ImageNumberInFile;
  if (!LoadMainSprite(head.c_str())) return;
  openScan.nStaves = 0;
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, "page-%03d.tif", int(g_pages.size()) + 1);
  const std::string out = g_outDir + "/" + leaf;
  char16_t outPath[kMaxPathUnits];
  if (!File_ProgramPath(out, outPath, kMaxPathUnits) || !SaveTIFFFile(outPath)) {
    g_messages.push_back("cannot write " + out);
    return;
  }
  OpenedPageRecord r;
  r.file = leaf;
  r.source = Posix(fromPdf ? pdf : head);
  r.page = fromPdf ? pdfPage : image + 1;
  r.dpi = openScan.dpi;
  r.width = OpenedPage().openScan.width;
  r.height = OpenedPage().openScan.height;
  g_pages.push_back(r);
}

void SideFileStaves() {
  if (!g_pages.empty()) g_pages.back().staves = openScan.nStaves;
}

int Open(const Args& args) {
  std::vector<std::string> files;
  bool passwordFromStdin = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      g_outDir = args[++i];
    } else if (args[i] == "--dpi" && i + 1 < args.size()) {
      imageinput::SetDpiDialogAnswers({}, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--password-stdin") {
      passwordFromStdin = true;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty() || g_outDir.empty())
    return ToolFail("usage: open FILE... --out DIR [--dpi N] [--password-stdin]");
  std::error_code ec;
  std::filesystem::create_directories(g_outDir, ec);
  g_outDir = std::filesystem::absolute(g_outDir, ec).string();
  if (!SetUpWorkFolder()) return ToolFail("the work folder cannot be set up");

  imageinput::ProgressRecord().quiet = true;
  if (passwordFromStdin) {
    imageinput::SetPasswordSource([] {
      std::string line;
      std::getline(std::cin, line);
      return std::u16string(AnsiToUnicode(line.c_str()));
    });
  }
  host::SetAlertObserver(
      [](const host::AlertRequest& r, int) {
        if (r.id != kPasswordDialog) g_messages.push_back(r.text);
      });
  g_OpenQueueLinks.setDpi = WritePage;
  g_OpenQueueLinks.StoreSideFileStaves = SideFileStaves;
  HandleDocuments(files);
  host::SetAlertObserver(nullptr);

  if (g_pages.empty() && !g_messages.empty()) {
    std::string all;
    for (const std::string& m : g_messages) all += (all.empty() ? "" : " | ") + m;
    return ToolFail(all);
  }
  std::string pages = "[", messages = "[";
  for (const OpenedPageRecord& p : g_pages) {
    pages += (pages.size() > 1 ? "," : "") +
             Json().Str("file", p.file).Str("source", p.source).Int("page", p.page)
                 .Int("dpi", p.dpi).Int("width", p.width).Int("height", p.height)
                 .Int("staves", p.staves).Text();
  }
  for (const std::string& m : g_messages) messages += (messages.size() > 1 ? "," : "") + Json::Quote(m);
  Json().Bool("ok", true).Raw("pages", pages + "]").Raw("messages", messages + "]").Print();
  return 0;
}

TM_TOOL_COMMAND("open", "open FILE... --out DIR [--dpi N] [--password-stdin]", Open);

}  // namespace
}  // namespace tool
