// PDF import: each page of a PDF is rendered through the Ghostscript
// library into an 8-bit grey BMP file in the page store's "PDF" folder, and
// those page files are put on the open queue right behind the PDF, where
// the image loader opens them like scanned pages.
//
// One Ghostscript instance renders a whole document: it opens the PDF once,
// gives its page count and each page's size, and renders page after page
// on request, so the interpreter starts once per document, not per page.
// It always runs sandboxed (-dSAFER) with read access to the working copy
// of the PDF and write access to its own page files only. Every path and
// the password go to it as arguments of their own; the PostScript sent to
// it is fixed text and page numbers: nothing taken from a document or its
// name is ever run as PostScript or passes through a shell.
//
// A page whose picture at the chosen resolution would not fit in memory is
// refused with message 470 before it is rendered; the other pages are
// imported. The import renders no more pages than the open queue can take,
// and says so when that leaves pages out.
#ifndef TALLOWMERE_IMAGEINPUT_PDFIMPORT_H
#define TALLOWMERE_IMAGEINPUT_PDFIMPORT_H

#include <string>
#include <vector>

#include "imageinput/DscPages.h"

constexpr int PDF_MAX_PAGE_COUNT = 400;
constexpr int PDF_LIKELY_PAGE_COUNT = 20;

// 0 when cancelled or when no working copy could be made, else 1 (also when
// no page was found). `password` null or empty: none.
int LoadPDF(const char16_t* path, const char16_t* password);
// Empties and recreates the "PDF" folder.
void ResetPDFTempFolder();
// Escape (or Command-period) held down.
bool HasUserCancelledPDFImport();

class GhostscriptInterface {
 public:
  // Renders every page of the working copy into page files named after
  // `name`: the page count, 0 when nothing could be done, -1 when cancelled.
  // At most `maxPages` pages are rendered.
  static int ConvertPDFToBitmaps(const char16_t* workingCopy, const char16_t* name, int resolution,
                                 const char16_t* password, int maxPages = PDF_MAX_PAGE_COUNT);
  // The page count, 0 when unknown.
  static int NumberOfPages(const char16_t* pdf, const char16_t* password);
  // The page count and each page's media size.
  static DscPages DescribePages(const char16_t* pdf, const char16_t* password);
  // Renders one page to a BMP file; 1 when the interpreter ran normally.
  static int ConvertPDFToBitmap(const char16_t* output, const char16_t* pdf, int page,
                                int resolution, const char16_t* password);
  // What the interpreter printed during its last run (for diagnosis).
  static const std::string& LastOutput();
};

// One page conversion. Conversions run to their end when started, so a
// converter is finished as soon as StartConversion returns.
class CPDFConverter {
 public:
  void StartConversion(const char16_t* output, const char16_t* pdf, int page,
                       const char16_t* password);
  void CancelImport() {}
  bool IsFinished() const { return true; }
  bool DidSucceed() const { return m_succeeded; }
  const std::u16string& GetBitmapLocation() const { return m_output; }
  // The page file opens and holds more than 2,048 bytes; a file of fewer
  // than 2,048 bytes is a failed page and is deleted.
  bool DidCreateFile();
  void TidyUp() {}

 private:
  std::u16string m_output;
  bool m_succeeded = false;
};

// Renders a PDF one page per step without knowing its page count first: it
// finds the count by bisection between 0 and PDF_MAX_PAGE_COUNT, starting
// at page PDF_LIKELY_PAGE_COUNT, then renders the pages it skipped.
class CPDFImportMonitor {
 public:
  // The program path of page `page`'s file for the PDF name `name`.
  static void MakePDFOutputFilename(char16_t* out, const char16_t* name, int page);

  void StartLoadingPDF(const char16_t* pdf, const char16_t* name, const char16_t* password);
  // Polled: 100 when the loader is done, else the progress in percent.
  int CheckStatus();
  int GetPercentageProgress() const;
  bool CountKnown() const { return m_countKnown; }
  int PageCount() const { return m_count; }
  int PagesRead() const { return m_pagesRead; }

 private:
  void Init();
  void StartLoadingPDFPage();
  void OnPDFFinishReadingPage(bool rendered);
  int FirstPageNotPresent() const;

  std::u16string m_pdf, m_name, m_password;
  CPDFConverter m_converter;
  int m_pagesRead = 0, m_lower = 0, m_upper = PDF_MAX_PAGE_COUNT, m_current = 1;
  int m_count = 0, m_progress = 0;
  bool m_countKnown = false, m_done = false;
  bool m_present[PDF_MAX_PAGE_COUNT] = {};
};

// Version texts as decimal numbers ("10.00" is 10.0; "" is 0), and their
// order: false for an empty a, true for an empty b.
double GetVersionNumber(const std::u16string& version);
bool IsLaterVersionThan(const std::u16string& a, const std::u16string& b);

// Whether a picture of `width` x `height` points at `dpi` fits the page
// image areas and the machine's memory.
bool PdfPageFitsMemory(double width, double height, int dpi);

// Where the page files of the last import came from (the PDF's path, the
// page number and how many pages of it were queued); false for a file the
// last import did not make.
bool PdfPageSource(const char16_t* pageFile, std::u16string* pdf, int* page,
                   int* pages = nullptr);

#endif
