// The page-by-page PDF loader and the Ghostscript version helpers.
#include <cstdlib>
#include <string>

#include "document/PageRecord.h"
#include "imageinput/PdfImport.h"
#include "platform/File.h"

// Finds how many pages a PDF has by trying to render them, then renders the pages the search
// jumped over; two helpers at the end compare version texts. StartLoadingPDF renders the first
// trial page before it returns, and a later CheckStatus call judges the page just rendered and
// starts the next, so a poll can last as long as one page takes. A trial page exists when the
// interpreter ran normally and left a large enough file. The monitor's bounds, counters and page
// flags carry the search from poll to poll.
void CPDFConverter::StartConversion(const char16_t* output, const char16_t* pdf, int page,
                                    const char16_t* password) {
  m_output = output ? output : u"";
  const int dpi = openScan.dpi > 0 ? openScan.dpi : 300;
  m_succeeded = GhostscriptInterface::ConvertPDFToBitmap(m_output.c_str(), pdf, page, dpi, password) != 0;
}

bool CPDFConverter::DidCreateFile() {
  FILE* f = File_Open(m_output.c_str(), FILE_ACCESS_READ, false);
  if (!f) return false;
  const int size = File_ReadExtent(f);
  File_Close(f);
  if (size >= 0 && size < 2048) File_Delete(m_output.c_str());
  return size > 2048;
}

void CPDFImportMonitor::Init() {
  m_pagesRead = 0;
  m_lower = 0;
  m_upper = PDF_MAX_PAGE_COUNT;
  m_current = PDF_LIKELY_PAGE_COUNT < PDF_MAX_PAGE_COUNT ? PDF_LIKELY_PAGE_COUNT : PDF_MAX_PAGE_COUNT;
  m_progress = 0;
  m_count = 0;
  m_countKnown = false;
  m_done = false;
  for (bool& p : m_present) p = false;
}

void CPDFImportMonitor::StartLoadingPDF(const char16_t* pdf, const char16_t* name,
                                        const char16_t* password) {
  m_pdf = pdf ? pdf : u"";
  m_name = name ? name : u"";
  m_password = password ? password : u"";
  Init();
  StartLoadingPDFPage();
}

void CPDFImportMonitor::StartLoadingPDFPage() {
  char16_t file[kMaxPathUnits];
  MakePDFOutputFilename(file, m_name.c_str(), m_current);
  // A file left by an earlier import could pass DidCreateFile and make a missing page look
  // rendered, so it goes first.
  File_Delete(file);
  m_converter.StartConversion(file, m_pdf.c_str(), m_current, m_password.c_str());
}

int CPDFImportMonitor::FirstPageNotPresent() const {
  for (int p = 1; p <= PDF_MAX_PAGE_COUNT; ++p)
    if (!m_present[p - 1]) return p;
  return PDF_MAX_PAGE_COUNT + 1;
}

int CPDFImportMonitor::GetPercentageProgress() const {
  // During a load m_pagesRead only grows and m_upper only shrinks, so the figure never falls; 3
  // pages read under a bound of 12 give 25.
  return m_upper > 0 ? (100 * m_pagesRead) / m_upper : 100;
}

int CPDFImportMonitor::CheckStatus() {
  if (m_done) return 100;
  if (m_converter.IsFinished()) {
    const bool rendered = m_converter.DidSucceed() && m_converter.DidCreateFile();
    OnPDFFinishReadingPage(rendered);
  }
  if (m_done) return 100;
  m_progress = GetPercentageProgress();
  return m_progress;
}

void CPDFImportMonitor::OnPDFFinishReadingPage(bool rendered) {
  if (m_upper < m_current) {
    m_done = true;
    return;
  }
  if (!m_countKnown) {
    if (rendered) {
      m_lower = m_current;
      ++m_pagesRead;
      m_present[m_current - 1] = true;
    } else if (m_current == 1) {
      m_countKnown = true;  // no pages at all
      m_count = 0;
      m_done = true;
      return;
    } else {
      m_upper = m_current - 1;
    }
    if (m_lower == m_upper) {
      m_countKnown = true;
      m_count = m_upper;
      if (m_pagesRead >= m_count) {
        m_done = true;
        return;
      }
      m_current = FirstPageNotPresent();
    } else {
      // Rounding up keeps the trial page above m_lower: bounds 4 and 5 try page 5, where rounding
      // down would try page 4 forever.
      m_current = (m_upper + m_lower + 1) / 2;
    }
    StartLoadingPDFPage();
    return;
  }
  // Once the count is known a failed page is marked as read too, or FirstPageNotPresent would pick
  // it again without end.
  ++m_pagesRead;
  m_present[m_current - 1] = true;
  if (m_pagesRead >= m_count) {
    m_done = true;
    return;
  }
  m_current = FirstPageNotPresent();
  if (m_current > m_count) {
    m_done = true;
    return;
  }
  StartLoadingPDFPage();
}

double GetVersionNumber(const std::u16string& version) {
  if (version.empty()) return 0;
  std::string ascii;
  for (char16_t c : version) ascii += (c < 0x80) ? char(c) : '?';
  // strtod stops at the first character that cannot continue the number, so "1.2.3" gives 1.2.
  return std::strtod(ascii.c_str(), nullptr);
}

bool IsLaterVersionThan(const std::u16string& a, const std::u16string& b) {
  if (a.empty()) return false;
  if (b.empty()) return true;
  return GetVersionNumber(a) > GetVersionNumber(b);
}
