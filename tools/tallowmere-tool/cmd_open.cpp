// open FILE... --out DIR [--dpi N] [--password-stdin]: runs the files
// through the open queue as the program does (PDF import included),
// pre-processes every page and writes it as DIR/page-NNN.tif. The
// resolution dialog answers N whenever it is asked (else its proposal); the PDF
// password dialog takes the first line of standard input with
// --password-stdin (else no password).
//
// Every named file gets its outcome in "files": the pages taken from it, or
// why none was (a missing file, a kind the queue does not open, the
// program's message). "ok" is false and the exit status 1 when any named
// file gave no page. Messages are kept with the file being opened when they
// were shown. Progress goes to standard error as "FILE: page N of M".
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "ToolCommand.h"
#include "document/PageRecord.h"
#include "host/Alert.h"
#include "imageinput/FileTypes.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenDocuments.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/PdfImport.h"
#include "imageinput/Progress.h"
#include "imageinput/SaveImage.h"
#include "platform/File.h"
#include "platform/Sprite.h"
#include "platform/WorkFolder.h"
#include "ui/DialogBoxes.h"

namespace tool {
namespace {

const char kHelp[] =
    "Opens TIFF, BMP and PDF files as the program does (a PDF's pages are rendered\n"
    "at the chosen resolution), pre-processes every page and writes it to DIR as\n"
    "page-001.tif, page-002.tif ... in the order the files are opened (by name).\n"
    "  --dpi N            the answer to the resolution question (150 to 600)\n"
    "  --password-stdin   a protected PDF's password: the first line of standard input\n"
    "Each file's outcome is listed under \"files\"; the exit status is 1 when any\n"
    "file gave no page.";

struct OpenedPageRecord {
  std::string file, source;
  int page = 1, dpi = 0, width = 0, height = 0, staves = 0;
};

// What became of one named file.
struct FileOutcome {
  std::string path;  // absolute, as the queue holds it
  int pages = 0;
  std::string error;  // why it was not opened at all
  std::vector<std::string> messages;
};

std::vector<OpenedPageRecord> g_pages;
std::vector<FileOutcome> g_files;
std::vector<std::string> g_messages;  // messages while no named file was open
std::vector<std::string> g_paths;     // every path a message may name
std::string g_outDir;
int g_imageCount = 1;  // images of the file being loaded

std::string Posix(const std::u16string& path) {
  std::string out;
  return File_PosixPath(path.c_str(), &out) ? out : std::string(UnicodeToUTF8(path.c_str()));
}

// The named file the head of the queue comes from (a PDF's page files
// belong to the PDF); null when the queue is empty.
FileOutcome* HeadOutcome(int* page = nullptr, int* pages = nullptr) {
  if (g_NFilesToOpen <= 0) return nullptr;
  std::u16string head = g_FilesToOpen[0], pdf;
  if (PdfPageSource(head.c_str(), &pdf, page, pages)) head = pdf;
  const std::string posix = Posix(head);
  for (FileOutcome& f : g_files)
    if (f.path == posix) return &f;
  return nullptr;
}

// The page store's part: each page taken in is written out.
void WritePage() {
  const std::u16string head = g_FilesToOpen[0];
  std::u16string pdf;
  int pdfPage = 0, pdfPages = 0;
  const bool fromPdf = PdfPageSource(head.c_str(), &pdf, &pdfPage, &pdfPages);
  const int image = g_ImageNumberInFile;
  FileOutcome* from = HeadOutcome();
  if (!LoadMainSprite(head.c_str())) return;
  openScan.nStaves = 0;
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, "page-%03d.tif", int(g_pages.size()) + 1);
  const std::string out = g_outDir + "/" + leaf;
  char16_t outPath[kMaxPathUnits];
  if (!File_ProgramPath(out, outPath, kMaxPathUnits) || !SaveTIFFFile(outPath)) {
    const std::string message = "cannot write " + out;
    if (from) from->messages.push_back(message);
    else g_messages.push_back(message);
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
  if (from) ++from->pages;
  const int of = fromPdf ? pdfPages : g_imageCount;
  std::fprintf(stderr, "%s: page %d of %d\n", r.source.c_str(), r.page, of);
}

void SideFileStaves() {
  if (!g_pages.empty()) g_pages.back().staves = openScan.nStaves;
}

// The kind the queue will take a file for (its name's extension, else its
// system type, else its first bytes), as a file kind; 0 for none.
int KindOfFile(const char16_t* path) {
  std::u16string ext = ExtensionOfPath(path);
  if (ext.empty()) ext = TypeHintForFileType(SystemFileType(path));
  if (ext.empty()) {
    char16_t found[16];
    GetFileExtensionFromContents(path, found);
    ext = found;
  }
  return FileKindOfExtension(ext);
}

// Pages rendered from a PDF, and the image count of a file being loaded
// (its pages are said as each is written).
void PageProgress(int done, int total) {
  if (g_NFilesToOpen <= 0) return;
  if (KindOfFile(g_FilesToOpen[0]) != FILEKIND_PDF) {
    g_imageCount = total;
    return;
  }
  if (const FileOutcome* f = HeadOutcome())
    std::fprintf(stderr, "%s: rendering page %d of %d\n", f->path.c_str(), done, total);
}

bool StartsWith(const std::string& path, const char* magic, size_t n) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[8] = {};
  const size_t got = std::fread(head, 1, n, f);
  std::fclose(f);
  return got == n && std::memcmp(head, magic, n) == 0;
}

// Why the queue would not open the file, or "" when it would.
std::string Refusal(const std::string& path, const char16_t* program) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a file";
  switch (KindOfFile(program)) {
    case FILEKIND_BMP:
    case FILEKIND_TIFF:
    case FILEKIND_PDF:
      return "";
    case FILEKIND_SCORE:
      return "a score document: open takes page images (TIFF, BMP) and PDF files";
    default:
      if (StartsWith(path, "\x89PNG", 4))
        return "PNG images are not read: convert the page to TIFF or BMP";
      return "not a TIFF, BMP or PDF file";
  }
}

// "300" in 150..600: the values the resolution dialog accepts.
bool ParseDpi(const std::string& text, int* dpi) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *dpi = std::atoi(text.c_str());
  return *dpi >= 150 && *dpi <= 600;
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& m : items) out += (out.size() > 1 ? "," : "") + Json::Quote(m);
  return out + "]";
}

int Open(const Args& args) {
  std::vector<std::string> files;
  bool passwordFromStdin = false;
  int dpi = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      g_outDir = args[++i];
    } else if (args[i] == "--dpi" && i + 1 < args.size()) {
      if (!ParseDpi(args[++i], &dpi))
        return ToolUsage("--dpi takes a resolution from 150 to 600, not \"" + args[i] + "\"");
    } else if (args[i] == "--password-stdin") {
      passwordFromStdin = true;
    } else {
      files.push_back(args[i]);
    }
  }
  if (g_outDir.empty()) return ToolUsage("--out DIR is missing");
  if (files.empty()) return ToolUsage("no file to open");
  std::error_code ec;
  std::filesystem::create_directories(g_outDir, ec);
  if (ec) return ToolFail("cannot make the folder " + g_outDir + ": " + ec.message());
  g_outDir = std::filesystem::absolute(g_outDir, ec).lexically_normal().string();
  if (!SetUpWorkFolder()) return ToolFail("the work folder cannot be set up");

  // Each file is checked as the queue would take it, so that one it would
  // pass over in silence gets its reason.
  std::vector<std::string> queued;
  for (const std::string& file : files) {
    FileOutcome f;
    f.path = std::filesystem::absolute(file, ec).lexically_normal().string();
    char16_t program[kMaxPathUnits];
    if (ec || !File_ProgramPath(f.path, program, kMaxPathUnits)) f.error = "path too long";
    else f.error = Refusal(f.path, program);
    if (f.error.empty()) queued.push_back(f.path);
    // A file named twice is opened twice, as the program would, and has
    // one outcome.
    bool listed = false;
    for (const FileOutcome& other : g_files) listed = listed || other.path == f.path;
    if (listed) continue;
    g_paths.push_back(f.path);
    g_files.push_back(f);
  }

  // The program's own resolution and password dialogs ask, taking --dpi and
  // the password from standard input as what is typed.
  InstallDialogBoxes();
  if (dpi) imageinput::SetDpiDialogAnswers({}, dpi);
  imageinput::ProgressRecord().quiet = true;
  imageinput::ProgressRecord().pageObserver = PageProgress;
  if (passwordFromStdin) {
    imageinput::SetPasswordSource([] {
      std::string line;
      std::getline(std::cin, line);
      return std::u16string(AnsiToUnicode(line.c_str()));
    });
  }
  host::SetAlertObserver([](const host::AlertRequest& r, int) {
    if (r.id == kPasswordDialog) return;
    std::vector<std::string> paths = g_paths;
    if (g_NFilesToOpen > 0) paths.push_back(Posix(g_FilesToOpen[0]));
    const std::string text = NormalPaths(r.text, paths);
    if (FileOutcome* f = HeadOutcome()) f->messages.push_back(text);
    else g_messages.push_back(text);
  });
  g_OpenQueueLinks.setDpi = WritePage;
  g_OpenQueueLinks.StoreSideFileStaves = SideFileStaves;
  if (!queued.empty()) HandleDocuments(queued);
  host::SetAlertObserver(nullptr);
  imageinput::ProgressRecord().pageObserver = nullptr;

  bool ok = true;
  std::string failures, outcomes = "[";
  for (FileOutcome& f : g_files) {
    if (f.error.empty() && f.pages == 0) {
      f.error = f.messages.empty() ? "no page could be opened" : f.messages.front();
      if (!f.messages.empty()) f.messages.erase(f.messages.begin());
    }
    Json j;
    j.Str("file", f.path).Bool("ok", f.error.empty()).Int("pages", f.pages);
    if (!f.error.empty()) {
      ok = false;
      j.Str("error", f.error);
      failures += (failures.empty() ? "" : " | ") + f.path + ": " + f.error;
      std::fprintf(stderr, "tallowmere-tool: %s: %s\n", f.path.c_str(), f.error.c_str());
    }
    j.Raw("messages", JsonList(f.messages));
    outcomes += (outcomes.size() > 1 ? "," : "") + j.Text();
  }
  std::string pages = "[";
  for (const OpenedPageRecord& p : g_pages) {
    pages += (pages.size() > 1 ? "," : "") +
             Json().Str("file", p.file).Str("source", p.source).Int("page", p.page)
                 .Int("dpi", p.dpi).Int("width", p.width).Int("height", p.height)
                 .Int("staves", p.staves).Text();
  }
  for (const std::string& m : g_messages) std::fprintf(stderr, "tallowmere-tool: %s\n", m.c_str());
  Json result;
  result.Bool("ok", ok);
  if (!ok) result.Str("error", failures);
  result.Raw("files", outcomes + "]").Raw("pages", pages + "]");
  result.Raw("messages", JsonList(g_messages));
  result.Print();
  return ok ? 0 : 1;
}

TM_TOOL_COMMAND_HELP("open", "open FILE... --out DIR [--dpi N] [--password-stdin]", kHelp, Open);

}  // namespace
}  // namespace tool
