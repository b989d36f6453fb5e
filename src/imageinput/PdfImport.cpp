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
// Keeps the end of what the interpreter prints: the answers to our queries
// come last, after any warnings a damaged file gives.
int GsCollect(void*, const char* text, int n) {
  if (n <= 0) return n;
  std::string& out = Output();
  out.append(text, size_t(n));
  if (out.size() > 65536) out.erase(0, out.size() - 32768);
  return n;
}

// The interpreter's fixed options: sandboxed, no pages held, no questions.
std::vector<std::string> BaseArguments() {
  return {"tallowmere", "-q", "-dSAFER", "-dNOPAUSE", "-dNOPROMPT", "-dQUIET"};
}

// One interpreter instance for one document: made with its options (the
// device and the output file among them), it opens the PDF named by the
// /PDFname argument and then renders page after page, each on request, so
// that the interpreter starts once however many pages there are. What is
// sent as PostScript is fixed text and page numbers: the path, the password
// and the output file reach the interpreter only as arguments of their own.
class GsDocument {
 public:
  GsDocument(std::vector<std::string> args, const std::string& pdfPath) {
    Output().clear();
    if (gsapi_new_instance(&m_instance, nullptr) < 0) {
      m_instance = nullptr;
      return;
    }
    gsapi_set_stdio(m_instance, GsNoInput, GsCollect, GsCollect);
    args.push_back("-sPDFname=" + pdfPath);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (gsapi_init_with_args(m_instance, int(argv.size()), argv.data()) < 0) return;
    m_running = true;
    // A file the interpreter cannot open as a PDF (damaged, or protected
    // without its password) has no pages.
    m_pages = std::max(0, Query("mark { PDFname (r) file runpdfbegin } stopped "
                                "{ cleartomark (\ntm-answer -1\n) print } "
                                "{ cleartomark (\ntm-answer ) print pdfpagecount = } ifelse "
                                "flush\n"));
    m_open = m_pages > 0;
  }
  ~GsDocument() {
    if (!m_instance) return;
    if (m_open) Run("mark { runpdfend } stopped cleartomark\n");
    gsapi_exit(m_instance);
    gsapi_delete_instance(m_instance);
  }
  GsDocument(const GsDocument&) = delete;
  GsDocument& operator=(const GsDocument&) = delete;

  int Pages() const { return m_pages; }

  // The page's media box in points; false when the PDF gives none.
  bool PageSize(int page, double* width, double* height) {
    if (!m_open) return false;
    Output().clear();
    Run("mark { " + std::to_string(page) + " pdfgetpage dup /MediaBox known "
        "{ /MediaBox get (\ntm-box ) print { =only ( ) print } forall (\n) print } if } "
        "stopped cleartomark flush\n");
    const size_t at = Output().rfind("\ntm-box ");
    double box[4];
    if (at == std::string::npos ||
        std::sscanf(Output().c_str() + at + 8, "%lf %lf %lf %lf", &box[0], &box[1], &box[2],
                    &box[3]) != 4)
      return false;
    *width = std::fabs(box[2] - box[0]);
    *height = std::fabs(box[3] - box[1]);
    return std::isfinite(*width) && std::isfinite(*height);
  }

  // Renders the page through the device; true when it ran to its end.
  bool RenderPage(int page) {
    if (!m_open) return false;
    return Query("mark { " + std::to_string(page) + " pdfgetpage pdfshowpage } stopped "
                 "{ cleartomark (\ntm-answer 0\n) print } "
                 "{ cleartomark (\ntm-answer 1\n) print } ifelse flush\n") == 1;
  }

 private:
  int Run(const std::string& text) {
    if (!m_running) return -1;
    int exitCode = 0;
    const int code = gsapi_run_string(m_instance, text.c_str(), 0, &exitCode);
    if (code == gs_error_Quit || code <= gs_error_Fatal) m_running = m_open = false;
    return code;
  }
  // Runs text that prints "tm-answer N"; answers N, -1 when it printed none.
  int Query(const std::string& text) {
    Output().clear();
    Run(text);
    const size_t at = Output().rfind("\ntm-answer ");
    return at == std::string::npos ? -1 : std::atoi(Output().c_str() + at + 11);
  }

  void* m_instance = nullptr;
  bool m_running = false, m_open = false;
  int m_pages = 0;
};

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
std::string PercentEscaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

std::string OutputFileArgument(const std::string& path) {
  return "-sOutputFile=" + PercentEscaped(path);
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

namespace {

// The start of a page file's name: the PDF's name, cut to leave room for
// the text of string 1007, then that text. The page number and ".pdf.bmp"
// follow it.
std::u16string PageFileStem(const char16_t* name) {
  char16_t word[32];
  UniLoadString(nullptr, 1007, word, 32);
  const int l = int(std::char_traits<char16_t>::length(word));
  std::u16string cut = name ? name : u"";
  const size_t keep = size_t(std::max(0, 32 - l));
  if (cut.size() > keep) cut.resize(keep);
  return cut + word;
}

void PageFileName(char16_t* out, const char16_t* name, int page) {
  std::u16string leaf = PageFileStem(name) + Decimal(page) + u".pdf.bmp";
  if (leaf.size() > 255) leaf.resize(255);
  char16_t full[kMaxPathUnits + 300];
  MakeZodedUruraFileName(full, (u"PDF:" + leaf).c_str());
  CopyField(out, kMaxPathUnits, full);
}

// The device's output file for page files named after `name`, the device
// putting its page count where the number goes; and the files it may write.
bool PageFilePattern(const char16_t* name, std::string* output, std::string* writable) {
  char16_t stem[kMaxPathUnits + 300];
  MakeZodedUruraFileName(stem, (u"PDF:" + PageFileStem(name)).c_str());
  std::string path;
  if (!PosixArgument(stem, &path)) return false;
  *output = "-sOutputFile=" + PercentEscaped(path) + "%d.pdf.bmp";
  *writable = path + "*.pdf.bmp";
  return true;
}

}  // namespace

void CPDFImportMonitor::MakePDFOutputFilename(char16_t* out, const char16_t* name, int page) {
  PageFileName(out, name, page);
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
  std::string pdfPath;
  if (!PosixArgument(pdf, &pdfPath)) return DscPages();
  std::vector<std::string> args = BaseArguments();
  args.push_back("-dNODISPLAY");
  args.push_back("--permit-file-read=" + pdfPath);
  AddPassword(args, password);
  GsDocument doc(args, pdfPath);
  DscPages pages;
  // As in a page-description file, a count beyond any real document reads
  // as none.
  pages.count = doc.Pages() <= kMaxDscPages ? doc.Pages() : 0;
  for (int i = 1; i <= pages.count; ++i) {
    DscPageSize size;
    doc.PageSize(i, &size.width, &size.height);
    pages.media.push_back(size);
  }
  return pages;
}

int GhostscriptInterface::NumberOfPages(const char16_t* pdf, const char16_t* password) {
  std::string pdfPath;
  if (!PosixArgument(pdf, &pdfPath)) return 0;
  std::vector<std::string> args = BaseArguments();
  args.push_back("-dNODISPLAY");
  args.push_back("--permit-file-read=" + pdfPath);
  AddPassword(args, password);
  return GsDocument(args, pdfPath).Pages();
}

namespace {

// The options that render into `output` (a page number format when it holds
// "%d") at `resolution`, reading only `pdfPath` and writing only `output`.
std::vector<std::string> RenderArguments(const std::string& output, const std::string& writable,
                                         const std::string& pdfPath, int resolution,
                                         const char16_t* password) {
  std::vector<std::string> args = BaseArguments();
  args.push_back("-sDEVICE=bmpgray");
  args.push_back("-r" + std::to_string(resolution));
  args.push_back(output);
  args.push_back("--permit-file-read=" + pdfPath);
  args.push_back("--permit-file-write=" + writable);
  AddPassword(args, password);
  return args;
}

}  // namespace

int GhostscriptInterface::ConvertPDFToBitmap(const char16_t* output, const char16_t* pdf, int page,
                                             int resolution, const char16_t* password) {
  std::string outPath, pdfPath;
  if (!PosixArgument(output, &outPath) || !PosixArgument(pdf, &pdfPath)) return 0;
  GsDocument doc(RenderArguments(OutputFileArgument(outPath), outPath, pdfPath, resolution,
                                 password),
                 pdfPath);
  return page >= 1 && page <= doc.Pages() && doc.RenderPage(page) ? 1 : 0;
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
  char16_t workingName[256];
  _wsplitpath(workingCopy, nullptr, nullptr, workingName, nullptr);
  // The device numbers its files by the pages it has put out, counting from
  // 1: the working copy's page files take that number, and each is renamed
  // to the page file of the PDF's page once it is complete.
  std::string output, writable, pdfPath;
  if (!PageFilePattern(workingName, &output, &writable) || !PosixArgument(workingCopy, &pdfPath))
    return 0;
  char16_t from[kMaxPathUnits], to[kMaxPathUnits];
  GsDocument doc(RenderArguments(output, writable, pdfPath, resolution, password), pdfPath);
  const int n = doc.Pages();
  if (n <= 0) return 0;
  const int last = std::min(n, std::max(0, maxPages));
  int made = 0;  // page files the device has written
  for (int i = 1; i <= last; ++i) {
    double width = 0, height = 0;
    const bool known = doc.PageSize(i, &width, &height) && width > 0 && height > 0;
    if (known && !PdfPageFitsMemory(width, height, resolution)) {
      Msgs_Report(0, 470);
    } else {
      PageFileName(from, workingName, made + 1);
      File_Delete(from);
      doc.RenderPage(i);
      if (File_Exists(from)) {
        ++made;
        CPDFImportMonitor::MakePDFOutputFilename(to, name, i);
        File_Delete(to);
        File_Rename(from, to);
      }
    }
    UpdateProgressDialog((100 * i) / last);
    ReportPageProgress(i, last);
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

bool PdfPageSource(const char16_t* pageFile, std::u16string* pdf, int* page, int* pages) {
  for (const PageSource& s : Sources()) {
    if (s.file == pageFile) {
      if (pdf) *pdf = s.pdf;
      if (page) *page = s.page;
      if (pages)
        *pages = int(std::count_if(Sources().begin(), Sources().end(),
                                   [&](const PageSource& o) { return o.pdf == s.pdf; }));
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
