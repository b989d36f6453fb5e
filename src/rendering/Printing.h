// Printing the score: a print session, the page loop and the mapping from
// document units to printer units that makes each page (with its borders)
// fill the printable area of the paper as far as its proportions allow.
//
// The printing service here is a PDF file. Each page is drawn by the page
// drawing pass at the printer's 600 dpi, band by band: a page-wide port
// kPrintBandRows high takes one band of the page at a time (the pass is
// run with its origin moved up by the band's top), and each band is placed
// on the PDF page as a compressed image of its inked part, 1-bit where it
// holds only black and white, grey or colour otherwise. So a page never
// needs a raster of the whole paper. Every page and paper rectangle is
// given in 600-dpi printer units. The print dialog belongs to the windows; until one is
// installed (g_PrintDialog) the whole document is printed as chosen by the
// caller's options. Main thread only.
#ifndef TALLOWMERE_RENDERING_PRINTING_H
#define TALLOWMERE_RENDERING_PRINTING_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Port.h"
#include "platform/Fonts.h"  // SIZE
#include "rendering/PageImageAA.h"


constexpr int kPrinterDpi = 600;
// The rows of page drawn at a time (a whole number of points).
constexpr int kPrintBandRows = 500;
// The service's "all pages" last-page value.
constexpr int kAllPages = 0x7FFFFFFF;

// A paper: its size and printable area in 600-dpi units.
struct PaperSpec {
  const char* name;
  int width, height;                        // paper
  int marginLeft, marginTop, marginRight, marginBottom;
};
// "a4" or "letter"; null for another name.
const PaperSpec* FindPaper(const std::string& name);

// The print settings: the page range.
struct PrintSettings {
  int firstPage = 1;
  int lastPage = kAllPages;
};

class CPrintOptions {
 public:
  CPrintOptions() { Init(); }
  CPrintOptions(const CPrintOptions& other) { CopyFrom(other); }
  CPrintOptions& operator=(const CPrintOptions& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  ~CPrintOptions() { Release(); }
  void Init() { m_settings = std::make_unique<PrintSettings>(); }
  void Release() { m_settings.reset(); }
  void CopyFrom(const CPrintOptions& other);
  // The dialog offers first .. last; the chosen last page is reset to all.
  void SetPageRange(int first, int last);
  int GetFirstPage() const { return m_settings ? m_settings->firstPage : 1; }
  int GetLastPage() const { return m_settings ? m_settings->lastPage : kAllPages; }
  void SetFirstPage(int page) { if (m_settings) m_settings->firstPage = page; }
  void SetLastPage(int page) { if (m_settings) m_settings->lastPage = page; }
  CPrintOptions& GetOptions() { return *this; }
  int RangeFirst() const { return m_rangeFirst; }
  int RangeLast() const { return m_rangeLast; }

 private:
  std::unique_ptr<PrintSettings> m_settings;
  int m_rangeFirst = 1, m_rangeLast = 1;
};

// The print job's destination (the headless service): the PDF file and
// the paper.
struct PrintTarget {
  std::string pdfPath;
  const PaperSpec* paper = nullptr;
};
// Set by whoever starts a print (the tool, the print command).
extern PrintTarget g_PrintTarget;
// A printer behind the PDF, set by the print dialog: handed the complete
// file, which is then removed (false: it could not be sent, reported as a
// failed job). Empty: the PDF is the result.
extern std::function<bool(const std::string& pdfPath)> g_PrintSender;
// The print dialog: may change the options' chosen pages and the target;
// false when the user cancels. Null: confirmed with the options as they are.
extern bool (*g_PrintDialog)(CPrintOptions& options);

struct PrintJob;  // the open PDF and the page being drawn

class CPrintSession {
 public:
  explicit CPrintSession(int lastPage);
  ~CPrintSession();
  CPrintSession(const CPrintSession&) = delete;
  CPrintSession& operator=(const CPrintSession&) = delete;

  bool StartPrintSession(const char16_t* title, int lastPage);
  // True when the document could not begin (refused).
  bool StartDoc();
  bool StartPage();
  bool EndPage();
  // One band of the page: StartBand clears the port (GetDC) for the rows
  // top .. top + kPrintBandRows - 1 of the paper; EndBand puts what was
  // drawn there on the page. The band is the job's state, not the
  // session's, hence const.
  void StartBand(int top) const;
  void EndBand() const;
  // The paper's rows and columns at printer resolution.
  int PageRows() const;
  int PageColumns() const;
  // Ends the document: the file appears under its name only when complete.
  bool EndDoc();
  // Ends without keeping anything (the temporary file is removed).
  void AbandonDoc();
  host::Port* GetDC() const;
  void MacGetPageDimensions(SIZE& paper, SIZE& page, SIZE& topLeft, SIZE& bottomRight) const;
  CPrintOptions& GetOptions() { return m_options; }
  bool EndPrintSession() { return true; }
  bool Confirmed() const { return m_confirmed; }
  const std::u16string& Title() const { return m_title; }
  const PaperSpec* Paper() const { return m_paper; }
  int PagesEnded() const { return m_pagesEnded; }

 private:
  std::unique_ptr<PrintJob> m_job;
  const PaperSpec* m_paper = nullptr;  // the page format
  bool m_confirmed = false;
  CPrintOptions m_options;
  std::u16string m_title;
  int m_pagesEnded = 0;
};

// Where a printed page lands on the paper: the zoom the page is drawn with
// and the window origin of the page's top-left corner, in printer pixels
// from the paper's top-left.
struct PrintedPlacement {
  double zoom = 0;
  int originX = 0, originY = 0;
};

class CPrintManager {
 public:
  static void OnPrint();
  static void PrintDoc(CPrintSession& session);
  static void RenderCurrentPage(const CPrintSession& session);
  // Maps the current page to the paper (printing on, the page
  // mapping set and the window as wide as the printed page: undo with
  // RestorePageMappingMode and printing off); false, with printing off,
  // when the page cannot be mapped.
  static bool PlaceCurrentPage(const CPrintSession& session, PrintedPlacement* placement);
  static bool GetPageDimensionsForPrinter(host::Port* port, SIZE& logical, SIZE& device,
                                          SIZE& origin, const CPrintSession& session);
  static void GetPageDimensionsForScreen(host::Port* port, SIZE& logical, SIZE& device,
                                         const PageRect* r);
  static void SetPageMappingMode(host::Port* port, SIZE& logical, const SIZE& device);
  static void RestorePageMappingMode(host::Port* port);
  static bool GetPrinterName(const char16_t** name);

  static double OldZoomFactor;
  // What the last PrintDoc did: the pages printed, the progress values set.
  struct Record {
    std::vector<int> pages;
    std::vector<int> progress;
    bool printed = false;  // the document was ended and kept
    // The bands placed on the pages, by how they were stored.
    int blankBands = 0, monoBands = 0, greyBands = 0, colourBands = 0;
  };
  static Record& LastPrint();
  // The shrink factor of the last printer mapping (1: the page fits).
  static double LastShrink();
};

#endif
