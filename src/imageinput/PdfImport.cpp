// PDF import through the Ghostscript library.
#include "imageinput/PdfImport.h"

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "imageinput/OpenDialogs.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/PageImage.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Hourglass.h"
#include "platform/Kbd.h"
#include "platform/Msgs.h"
#include "platform/SafeFile.h"
#include "platform/WorkFolder.h"

namespace {

// Our own message: the queue was full before every page of a PDF was queued.
constexpr int16_t kMsgPdfQueueFull = 790;

struct PageSource {
  std::u16string file, pdf;
  int page = 0;
};
std::vector<PageSource>& Sources() {
  static auto* sources = new std::vector<PageSource>;
  return *sources;
}

std::string& Output() {
  static auto* out = new std::string;
  return *out;
}

int GsNoInput(void*, char*, int) { return 0; }
int GsCollect(void*, const char* text, int n) {
  if (n > 0 && Output().size() < 65536) Output().append(text, size_t(n));
  return n;
}

// One interpreter instance for one run: made, given the arguments (which
// run the job), ended and deleted. True when it ran to its end normally.
bool RunGhostscript(const std::vector<std::string>& args) {
  Output().clear();
  void* minst = nullptr;
  if (gsapi_new_instance(&minst, nullptr) < 0) return false;
  gsapi_set_stdio(minst, GsNoInput, GsCollect, GsCollect);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  int code = gsapi_init_with_args(minst, int(argv.size()), argv.data());
  const int exitCode = gsapi_exit(minst);
  if (code == 0 || code == gs_error_Quit) code = exitCode;
  gsapi_delete_instance(minst);
  return code == 0 || code == gs_error_Quit;
}

// The interpreter's fixed options: sandboxed, no pages held, no questions.
std::vector<std::string> BaseArguments() {
  return {"tallowmere", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-dQUIET"};
}

// The file system form of a program path; only absolute paths, so that no
// argument can be taken for an option or an argument file.
bool PosixArgument(const char16_t* path, std::string* out) {
  return File_PosixPath(path, out) && !out->empty() && (*out)[0] == '/';
}

void AddPassword(std::vector<std::string>& args, const char16_t* password) {
  if (password && *password) args.push_back(std::string("-sPDFPassword=") + UnicodeToAnsi(password));
}

// The output device reads "%d" and the like in its file name as a page
// number format; "%%" is a plain '%'.
std::string OutputFileArgument(const std::string& path) {
  std::string out = "-sOutputFile=";
  for (char c : path) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

void CopyField(char16_t* out, int capacity, const char16_t* text) {
  int i = 0;
  for (; text && text[i] && i < capacity - 1; ++i) out[i] = text[i];
  out[i] = 0;
}

// Where "%PDF-" starts within the first 1,024 bytes (where readers accept
// the header); -1 when it is not there.
int PdfHeaderOffset(const char16_t* path) {
  FILE* f = Uni_fopen(path, u"rb");
  if (!f) return -1;
  char head[1024];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  for (size_t i = 0; i + 5 <= n; ++i)
    if (std::memcmp(head + i, "%PDF-", 5) == 0) return int(i);
  return -1;
}

// The working copy starts at the header: the interpreter takes a file that
// begins with anything else for PostScript and would run it, and PDF
// offsets count from the header anyway.
file_error* CopyFromHeader(const char16_t* from, const char16_t* to, int offset) {
  if (offset == 0) return File_Copy(from, to);
  FILE* in = File_Open(from, FILE_ACCESS_READ, false);
  if (!in) return File_Copy(from, to);  // its message says why
  CSafeFileWriter out(to);
  bool ok = out.Stream() && !File_Seek(in, offset);
  std::vector<char> buf(65536);
  size_t n;
  while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
    ok = !File_WriteBytes(out.Stream(), buf.data(), int(n));
  ok = ok && !std::ferror(in);
  File_Close(in);
  if (ok && !out.Commit()) return nullptr;  // Commit answers null on success
  out.Abandon();
  fl_error.errnum = 0;
  UniLoadString(nullptr, 668, fl_error.errmess, int(sizeof fl_error.errmess / sizeof(char16_t)));
  return &fl_error;
}

// Only a PDF that names an encryption dictionary can want a password; that
// key always stands in clear text (in the trailer or the cross-reference
// stream's dictionary).
bool MayBeProtected(const char16_t* path) {
  FILE* f = Uni_fopen(path, u"rb");
  if (!f) return false;
  static const char kKey[] = "/Encrypt";
  const size_t keyLen = sizeof kKey - 1;
  std::vector<char> buf(65536 + keyLen);
  size_t kept = 0;
  bool found = false;
  for (;;) {
    const size_t n = std::fread(buf.data() + kept, 1, 65536, f);
    if (n == 0) break;
    const size_t total = kept + n;
    for (size_t i = 0; i + keyLen <= total && !found; ++i)
      if (std::memcmp(buf.data() + i, kKey, keyLen) == 0) found = true;
    if (found) break;
    kept = std::min(total, keyLen - 1);
    std::memmove(buf.data(), buf.data() + total - kept, kept);
  }
  std::fclose(f);
  return found;
}

std::u16string PdfFolderFile(const std::u16string& leaf) {
  char16_t out[kMaxPathUnits + 40];
  MakeZodedUruraFileName(out, (u"PDF:" + leaf).c_str());
  return out;
}

std::u16string Decimal(int v) {
  std::u16string s;
  const std::string a = std::to_string(v);
  s.assign(a.begin(), a.end());
  return s;
}

// The working copy keeps the PDF's own extension when it is plain letters
// and digits; any other becomes ".pdf", so the name stays ours.
std::u16string WorkingExtension(const char16_t* ext) {
  std::u16string e = ext ? ext : u"";
  bool plain = e.size() >= 2 && e.size() <= 8 && e[0] == u'.';
  for (size_t i = 1; plain && i < e.size(); ++i) {
    const char16_t c = e[i];
    plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
  }
  return plain ? e : u".pdf";
}

}  // namespace

const std::string& GhostscriptInterface::LastOutput() { return Output(); }

bool HasUserCancelledPDFImport() { return Kbd_EscapePressed(); }

void ResetPDFTempFolder() {
  char16_t folder[kMaxPathUnits + 40];
  MakeZodedUruraFileName(folder, u"PDF");
  File_WipeDirectory(folder);
  if (!File_Exists(folder)) File_NewDir(folder);
}

void CPDFImportMonitor::MakePDFOutputFilename(char16_t* out, const char16_t* name, int page) {
  char16_t word[32];
  UniLoadString(nullptr, 1007, word, 32);
  const int l = int(std::char_traits<char16_t>::length(word));
  std::u16string cut = name ? name : u"";
  const size_t keep = size_t(std::max(0, 32 - l));
  if (cut.size() > keep) cut.resize(keep);
  std::u16string leaf = cut + word + Decimal(page) + u".pdf.bmp";
  if (leaf.size() > 255) leaf.resize(255);
  char16_t full[kMaxPathUnits + 300];
  MakeZodedUruraFileName(full, (u"PDF:" + leaf).c_str());
  CopyField(out, kMaxPathUnits, full);
}

bool PdfPageFitsMemory(double width, double height, int dpi) {
  const double px = std::ceil(width * dpi / 72.0), py = std::ceil(height * dpi / 72.0);
  if (!(px >= 1 && py >= 1)) return false;
  if (px > imageinput::PageImage::kMaxSide || py > imageinput::PageImage::kMaxSide) return false;
  const double bytes = double(imageinput::PageImage::RowBytesFor(int(px), 8)) * py;
  if (bytes > double(INT32_MAX) - 4096) return false;
  // The grey picture, its 1-bit page and the working copies of the turns
  // all live at once: keep them within a quarter of the machine's memory.
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0 && bytes * 4 > double(pages) * double(pageSize)) return false;
  return true;
}

DscPages GhostscriptInterface::DescribePages(const char16_t* pdf, const char16_t* password) {
  const std::u16string desc = PdfFolderFile(u"PDFdesc.ps");
  File_Delete(desc.c_str());
  std::string pdfPath, descPath;
  if (!PosixArgument(pdf, &pdfPath) || !PosixArgument(desc.c_str(), &descPath)) return DscPages();
  std::vector<std::string> args = BaseArguments();
  args.push_back("-dNODISPLAY");
  args.push_back("--permit-file-read=" + pdfPath);
  args.push_back("--permit-file-write=" + descPath);
  AddPassword(args, password);
  args.push_back("-sPDFname=" + pdfPath);
  args.push_back("-sDSCname=" + descPath);
  args.push_back("pdf2dsc.ps");
  RunGhostscript(args);
  DscPages pages;
  if (FILE* f = Uni_fopen(desc.c_str(), u"rb")) {
    pages = ReadDscPages(f);
    std::fclose(f);
  }
  File_Delete(desc.c_str());
  return pages;
}

int GhostscriptInterface::NumberOfPages(const char16_t* pdf, const char16_t* password) {
  return DescribePages(pdf, password).count;
}

int GhostscriptInterface::ConvertPDFToBitmap(const char16_t* output, const char16_t* pdf, int page,
                                             int resolution, const char16_t* password) {
  std::string outPath, pdfPath;
  if (!PosixArgument(output, &outPath) || !PosixArgument(pdf, &pdfPath)) return 0;
  std::vector<std::string> args = BaseArguments();
  args.push_back("-sDEVICE=bmpgray");
  args.push_back("-r" + std::to_string(resolution));
  args.push_back("-dFirstPage=" + std::to_string(page));
  args.push_back("-dLastPage=" + std::to_string(page));
  args.push_back(OutputFileArgument(outPath));
  args.push_back("--permit-file-read=" + pdfPath);
  args.push_back("--permit-file-write=" + outPath);
  AddPassword(args, password);
  args.push_back(pdfPath);
  return RunGhostscript(args) ? 1 : 0;
}

int GhostscriptInterface::ConvertPDFToBitmaps(const char16_t* workingCopy, const char16_t* name,
                                              int resolution, const char16_t* password,
                                              int maxPages) {
  gsapi_revision_t revision;
  if (gsapi_revision(&revision, sizeof revision) != 0) {
    Error_Report(0, u"Ghostscript revision: revision structure size is incorrect");
    return 0;
  }
  if (revision.revision < 600) {
    Msgs_Report(0, 743);
    return 0;
  }
  const DscPages pages = DescribePages(workingCopy, password);
  const int n = pages.count;
  if (n <= 0) return 0;
  char16_t workingName[256];
  _wsplitpath(workingCopy, nullptr, nullptr, workingName, nullptr);
  const int last = std::min(n, std::max(0, maxPages));
  char16_t from[kMaxPathUnits], to[kMaxPathUnits];
  for (int i = 1; i <= last; ++i) {
    CPDFImportMonitor::MakePDFOutputFilename(from, workingName, i);
    File_Delete(from);
    const DscPageSize size =
        size_t(i) <= pages.media.size() ? pages.media[size_t(i) - 1] : DscPageSize();
    const bool known = size.width > 0 && size.height > 0;
    if (known && !PdfPageFitsMemory(size.width, size.height, resolution)) {
      Msgs_Report(0, 470);
    } else {
      ConvertPDFToBitmap(from, workingCopy, i, resolution, password);
      if (File_Exists(from)) {
        CPDFImportMonitor::MakePDFOutputFilename(to, name, i);
        File_Delete(to);
        File_Rename(from, to);
      }
    }
    UpdateProgressDialog((100 * i) / last);
    if (HasUserCancelledPDFImport()) {
      for (int k = 1; k <= i; ++k) {
        CPDFImportMonitor::MakePDFOutputFilename(to, name, k);
        File_Delete(to);
      }
      return -1;
    }
  }
  return n;
}

bool PdfPageSource(const char16_t* pageFile, std::u16string* pdf, int* page) {
  for (const PageSource& s : Sources()) {
    if (s.file == pageFile) {
      if (pdf) *pdf = s.pdf;
      if (page) *page = s.page;
      return true;
    }
  }
  return false;
}

int LoadPDF(const char16_t* path, const char16_t* password) {
  const bool hasPassword = password && *password;
  ResetPDFTempFolder();
  if (!hasPassword) Sources().clear();
  // A file that is no PDF never reaches the interpreter.
  const int header = PdfHeaderOffset(path);
  if (header < 0) {
    Msgs_Report(0, 1193);
    return 1;
  }
  if (!hasPassword) {
    CopyField(scannedFile, 260, path);
    g_OpeningPDF = true;
    ShowDpiModalDlg();
    g_OpeningPDF = false;
  }
  char16_t name[256], ext[256];
  _wsplitpath(path, nullptr, nullptr, name, ext);
  name[21] = 0;
  OpenProgressDialog(742, false, true);

  const int room = kMaxFilesToOpen - g_NFilesToOpen;
  const int resolution = openScan.dpi > 0 ? openScan.dpi : 300;
  int result = 0;
  bool made = false;
  for (int digit = 0; digit <= 4 && !made; ++digit) {
    const std::u16string copy = PdfFolderFile(u"PDF" + Decimal(digit) + WorkingExtension(ext));
    File_Delete(copy.c_str());
    if (File_Exists(copy.c_str())) continue;
    if (file_error* e = CopyFromHeader(path, copy.c_str(), header)) {
      CloseProgressDialog();
      Error_Report(0, e->errmess);
      return 0;
    }
    Hourglass_On();
    result = GhostscriptInterface::ConvertPDFToBitmaps(copy.c_str(), name, resolution, password,
                                                       room);
    File_Delete(copy.c_str());
    Hourglass_Off();
    CloseProgressDialog();
    made = true;
  }
  if (!made) {
    CloseProgressDialog();
    Error_Report(0, u"LoadPDF: Cannot create temporary PDF file.\n\nPlease try restarting your "
                    u"computer and deleting the PDF folder inside the ZodedUrura_v5 folder.");
    return 0;
  }
  if (result == -1) return 0;
  if (result > 0) {
    // The pages go right behind the PDF (the head), in page order.
    int j = std::min(1, g_NFilesToOpen);
    char16_t file[kMaxPathUnits];
    for (int i = 1; i <= result && g_NFilesToOpen < kMaxFilesToOpen; ++i) {
      CPDFImportMonitor::MakePDFOutputFilename(file, name, i);
      if (!File_Exists(file)) continue;
      for (int k = g_NFilesToOpen; k > j; --k) {
        std::memcpy(g_FilesToOpen[k], g_FilesToOpen[k - 1], sizeof g_FilesToOpen[0]);
        std::memcpy(g_FileExtensionsToOpen[k], g_FileExtensionsToOpen[k - 1],
                    sizeof g_FileExtensionsToOpen[0]);
      }
      CopyField(g_FilesToOpen[j], kMaxPathUnits, file);
      CopyField(g_FileExtensionsToOpen[j], kMaxPathUnits, u".pdf");
      ++g_NFilesToOpen;
      ++j;
      Sources().push_back(PageSource{file, path, i});
    }
    // Pages the queue had no room for were never rendered: say so, rather
    // than import fewer pages than the file holds without a word.
    if (result > room)
      Msgs_Report(0, kMsgPdfQueueFull);
    return 1;
  }
  if (!hasPassword && MayBeProtected(path)) {
    g_PDFPassword[0] = 0;
    ShowPDFPasswordModalDlg();
    if (g_PDFPassword[0]) {
      const std::u16string typed = g_PDFPassword;
      return LoadPDF(path, typed.c_str());
    }
  }
  Msgs_Report(0, 1193);
  return 1;
}
