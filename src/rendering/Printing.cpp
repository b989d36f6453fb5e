#include "rendering/Printing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "Code/Unicode/Utils/UniString.h"
#include "imageinput/Progress.h"
#include "platform/Kbd.h"
#include "platform/Msgs.h"
#include "rendering/PagePass.h"
#include "rendering/ScoreRenderer.h"

namespace {

// 600-dpi units; margins of a quarter of an inch on every side.
const PaperSpec kPapers[] = {
    {"a4", 4961, 7016, 150, 150, 150, 150},
    {"letter", 5100, 6600, 150, 150, 150, 150},
};

double g_lastShrink = 1;
double g_oldUnitFactor = 0;
bool g_unitFactorSaved = false;
int g_oldWindowWidth = 0;
bool g_windowWidthSaved = false;

enum class BandKind { kBlank, kMono, kGrey, kColour };

// Printer pixels in a whole number of points (600 dpi, 72 points an inch).
constexpr int kPointPixels = 25;
static_assert(kPrintBandRows % kPointPixels == 0, "bands start on whole points");

// The inked part of a band (its non-white pixels' bounding box) and the
// least that holds its pixels exactly.
BandKind LookAtBand(host::Port& band, host::PortRect* inked) {
  const int w = band.Width(), h = band.Height(), stride = band.Stride();
  const uint8_t* data = band.Data();
  int left = w, right = 0, top = h, bottom = 0;
  bool grey = false, colour = false;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x] & 0xFFFFFF;
      if (p == 0xFFFFFF) continue;
      left = std::min(left, x), right = std::max(right, x + 1);
      top = std::min(top, y), bottom = y + 1;
      if (p == 0) continue;
      const uint32_t b = p & 0xFF;
      if (((p >> 8) & 0xFF) != b || (p >> 16) != b) colour = true;
      else grey = true;
    }
  }
  if (right <= left) return BandKind::kBlank;
  // Whole points: the PDF keeps a masked image's bounds in whole points,
  // and one falling between printer pixels would cut and shift it.
  auto down = [](int v) { return v / kPointPixels * kPointPixels; };
  auto up = [](int v) { return (v + kPointPixels - 1) / kPointPixels * kPointPixels; };
  *inked = host::PortRect{down(left), down(top), up(right), up(bottom)};
  return colour ? BandKind::kColour : grey ? BandKind::kGrey : BandKind::kMono;
}

// Part of the band as a surface the PDF stores compactly: a 1-bit mask
// of its black pixels (kMono), or its pixels as they are (kColour; the PDF
// keeps an image of greys only as 8-bit grey). Masks of grey levels are
// avoided: the PDF holds them as soft masks, which readers and printers
// composite off the pixel grid.
cairo_surface_t* BandImage(host::Port& band, const host::PortRect& r, BandKind kind) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const cairo_format_t format = kind == BandKind::kMono ? CAIRO_FORMAT_A1 : CAIRO_FORMAT_RGB24;
  cairo_surface_t* image = cairo_image_surface_create(format, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return image;
  cairo_surface_flush(image);
  uint8_t* out = cairo_image_surface_get_data(image);
  const int outStride = cairo_image_surface_get_stride(image);
  const uint8_t* data = band.Data();
  const int stride = band.Stride();
  // Pixels of r beyond the band (rounding to whole points) stay empty:
  // white, or nothing in a mask.
  const int rows = std::min(h, band.Height() - r.top), columns = std::min(w, band.Width() - r.left);
  if (kind != BandKind::kMono) std::memset(out, 0xFF, size_t(outStride) * size_t(h));
  else std::memset(out, 0, size_t(outStride) * size_t(h));
  for (int y = 0; y < rows; ++y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(data + size_t(y + r.top) * size_t(stride)) + r.left;
    uint8_t* o = out + size_t(y) * size_t(outStride);
    if (kind != BandKind::kMono) {
      std::memcpy(o, row, size_t(columns) * 4);
    } else {
      // A1 keeps 32 pixels a word, the first in the word's lowest bit on a
      // little-endian machine.
      uint32_t* words = reinterpret_cast<uint32_t*>(o);
      for (int x = 0; x < columns; ++x)
        if ((row[x] & 0xFFFFFF) == 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
          words[x >> 5] |= 0x80000000u >> (x & 31);
#else
          words[x >> 5] |= 1u << (x & 31);
#endif
        }
    }
  }
  cairo_surface_mark_dirty(image);
  return image;
}

// Whether r holds a pixel that is neither white nor black.
bool HasShades(host::Port& band, const host::PortRect& r) {
  const uint8_t* data = band.Data();
  const int stride = band.Stride();
  const int right = std::min(r.right, band.Width()), bottom = std::min(r.bottom, band.Height());
  for (int y = r.top; y < bottom; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = r.left; x < right; ++x) {
      const uint32_t p = row[x] & 0xFFFFFF;
      if (p != 0 && p != 0xFFFFFF) return true;
    }
  }
  return false;
}

// Shades (anti-aliased edges, greys, colours) go on the page in tiles this
// many printer pixels square (whole points), over the band's 1-bit black:
// so the black of a page is held at 1 bit a pixel until its page is done.
constexpr int kShadeTile = 100;
static_assert(kShadeTile % kPointPixels == 0, "tiles start on whole points");

void PlaceImage(cairo_t* cr, cairo_surface_t* image, int x, int y, bool mask) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  // Pixels land on printer pixels: nothing to smooth.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  if (mask) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask(cr, pattern);
  } else {
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
  }
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(image);
  cairo_restore(cr);
}

}  // namespace

PrintTarget g_PrintTarget;
std::function<bool(const std::string& pdfPath)> g_PrintSender;
bool (*g_PrintDialog)(CPrintOptions& options) = nullptr;
double CPrintManager::OldZoomFactor = 1;

const PaperSpec* FindPaper(const std::string& name) {
  for (const PaperSpec& p : kPapers)
    if (name == p.name) return &p;
  return nullptr;
}

void CPrintOptions::CopyFrom(const CPrintOptions& other) {
  m_settings = std::make_unique<PrintSettings>(other.m_settings ? *other.m_settings : PrintSettings{});
  m_rangeFirst = other.m_rangeFirst;
  m_rangeLast = other.m_rangeLast;
}

void CPrintOptions::SetPageRange(int first, int last) {
  m_rangeFirst = first;
  m_rangeLast = last;
  if (m_settings) m_settings->lastPage = kAllPages;
}

struct PrintJob {
  std::string path, temp;
  cairo_surface_t* pdf = nullptr;
  cairo_t* cr = nullptr;
  std::unique_ptr<host::Port> band;  // page-wide, kPrintBandRows high
  int bandTop = 0;                   // the paper row of the band's top row
  bool inPage = false;
  ~PrintJob() {
    if (cr) cairo_destroy(cr);
    if (pdf) cairo_surface_destroy(pdf);
  }
};

CPrintSession::CPrintSession(int lastPage) {
  const char16_t* leaf = Str_LeafName(manscrptPath);
  std::u16string name;
  for (int i = 0; leaf && leaf[i] && i < 260; ++i) name.push_back(leaf[i]);
  m_title = u"Tallowmere - " + name;
  m_confirmed = StartPrintSession(m_title.c_str(), lastPage);
}

CPrintSession::~CPrintSession() { AbandonDoc(); }

bool CPrintSession::StartPrintSession(const char16_t*, int lastPage) {
  m_options.SetPageRange(1, lastPage);
  // The dialog chooses the printer (the target) as well as the pages.
  const bool confirmed = g_PrintDialog ? g_PrintDialog(m_options) : true;
  m_paper = g_PrintTarget.paper ? g_PrintTarget.paper : &kPapers[0];
  if (!confirmed) return false;
  if (g_PrintTarget.pdfPath.empty()) {
    Msgs_Report(0, 759);
    return false;
  }
  return true;
}

bool CPrintSession::StartDoc() {
  if (!m_paper || g_PrintTarget.pdfPath.empty()) return true;
  auto job = std::make_unique<PrintJob>();
  job->path = g_PrintTarget.pdfPath;
  // Written beside the result and renamed when complete, so a failed job
  // never leaves part of a file under the name asked for.
  job->temp = job->path + ".part-" + std::to_string(getpid());
  job->pdf = cairo_pdf_surface_create(job->temp.c_str(), m_paper->width * 72.0 / kPrinterDpi,
                                      m_paper->height * 72.0 / kPrinterDpi);
  if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS) {
    std::error_code ec;
    std::filesystem::remove(job->temp, ec);
    return true;
  }
  job->cr = cairo_create(job->pdf);
  m_job = std::move(job);
  m_pagesEnded = 0;
  return false;
}

bool CPrintSession::StartPage() {
  if (!m_job || !m_paper) return true;
  if (!m_job->band) m_job->band = host::NewPicture(m_paper->width, kPrintBandRows);
  m_job->inPage = true;
  StartBand(0);
  return true;
}

void CPrintSession::StartBand(int top) const {
  if (!m_job || !m_job->band) return;
  host::Port& band = *m_job->band;
  m_job->bandTop = top;
  band.ClearClip();
  std::memset(band.Data(), 0xFF, size_t(band.Stride()) * size_t(band.Height()));
  band.Changed(host::PortRect{0, 0, band.Width(), band.Height()});
}

void CPrintSession::EndBand() const {
  if (!m_job || !m_job->band || !m_job->inPage) return;
  host::Port& band = *m_job->band;
  cairo_surface_flush(band.Surface());
  host::PortRect inked;
  const BandKind kind = LookAtBand(band, &inked);
  CPrintManager::Record& rec = CPrintManager::LastPrint();
  ++(kind == BandKind::kBlank  ? rec.blankBands
     : kind == BandKind::kMono ? rec.monoBands
     : kind == BandKind::kGrey ? rec.greyBands
                               : rec.colourBands);
  if (kind == BandKind::kBlank) return;
  cairo_t* cr = m_job->cr;
  const int top = m_job->bandTop;
  cairo_save(cr);
  cairo_scale(cr, 72.0 / kPrinterDpi, 72.0 / kPrinterDpi);
  PlaceImage(cr, BandImage(band, inked, BandKind::kMono), inked.left, top + inked.top, true);
  if (kind != BandKind::kMono) {
    for (int y = inked.top; y < inked.bottom; y += kShadeTile)
      for (int x = inked.left; x < inked.right; x += kShadeTile) {
        const host::PortRect tile{x, y, std::min(x + kShadeTile, inked.right),
                                  std::min(y + kShadeTile, inked.bottom)};
        if (HasShades(band, tile))
          PlaceImage(cr, BandImage(band, tile, BandKind::kColour), tile.left, top + tile.top, false);
      }
  }
  cairo_restore(cr);
}

int CPrintSession::PageRows() const { return m_paper ? m_paper->height : 0; }
int CPrintSession::PageColumns() const { return m_paper ? m_paper->width : 0; }

bool CPrintSession::EndPage() {
  if (!m_job || !m_job->inPage) return true;
  m_job->inPage = false;
  cairo_show_page(m_job->cr);
  ++m_pagesEnded;
  return true;
}

bool CPrintSession::EndDoc() {
  if (!m_job) return true;
  cairo_destroy(m_job->cr);
  m_job->cr = nullptr;
  cairo_surface_finish(m_job->pdf);
  const bool good = cairo_surface_status(m_job->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(m_job->pdf);
  m_job->pdf = nullptr;
  std::error_code ec;
  if (good && m_pagesEnded > 0) std::filesystem::rename(m_job->temp, m_job->path, ec);
  if (!good || m_pagesEnded == 0 || ec) {
    std::filesystem::remove(m_job->temp, ec);
    m_job.reset();
    return false;
  }
  m_job.reset();
  return true;
}

void CPrintSession::AbandonDoc() {
  if (!m_job) return;
  const std::string temp = m_job->temp;
  m_job.reset();
  std::error_code ec;
  std::filesystem::remove(temp, ec);
}

host::Port* CPrintSession::GetDC() const { return m_job ? m_job->band.get() : nullptr; }

void CPrintSession::MacGetPageDimensions(SIZE& paper, SIZE& page, SIZE& topLeft,
                                         SIZE& bottomRight) const {
  const PaperSpec& p = m_paper ? *m_paper : kPapers[0];
  paper = {p.width, p.height};
  page = {p.width - p.marginLeft - p.marginRight, p.height - p.marginTop - p.marginBottom};
  topLeft = {p.marginLeft, p.marginTop};
  bottomRight = {p.marginRight, p.marginBottom};
}

CPrintManager::Record& CPrintManager::LastPrint() {
  static Record record;
  return record;
}

double CPrintManager::LastShrink() { return g_lastShrink; }

void CPrintManager::OnPrint() {
  CPrintSession session(NumPages);
  if (session.Confirmed()) PrintDoc(session);
}

void CPrintManager::PrintDoc(CPrintSession& session) {
  Record& rec = LastPrint();
  rec = Record{};
  // Nothing to print, or no stave size to map the page with.
  if (NumPages < 1 || StaveSize <= 0) {
    Msgs_Report(0, 759);
    return;
  }
  CPrintOptions& opt = session.GetOptions();
  const int first = std::max(1, std::min<int>(NumPages, opt.GetFirstPage()));
  const int last = std::max(1, std::min<int>(NumPages, opt.GetLastPage()));
  opt.SetFirstPage(first);
  opt.SetLastPage(last);
  if (session.StartDoc()) {
    // The document could not begin: nothing is drawn for a job that
    // cannot be kept.
    Msgs_Report(0, 759);
    return;
  }
  const int32_t shown = CurrentPage;
  OpenProgressDialog(744, false, true);
  const int total = last - first + 1;
  int done = 0;
  for (int page = first; page <= last; ++page) {
    CurrentPage = page;
    loadPageData(false, false);
    session.StartPage();
    RenderCurrentPage(session);
    session.EndPage();
    rec.pages.push_back(page);
    ++done;
    const int progress = 100 * done / total;
    rec.progress.push_back(progress);
    UpdateProgressDialog(progress);
    std::fprintf(stderr, "printing: page %d, %d%%\n", page, progress);
    if (Kbd_EscapePressed()) break;
  }
  rec.printed = session.EndDoc();
  if (rec.printed && g_PrintSender) {
    rec.printed = g_PrintSender(g_PrintTarget.pdfPath);
    std::error_code ec;
    std::filesystem::remove(g_PrintTarget.pdfPath, ec);
  }
  CloseProgressDialog();
  if (!rec.printed) Msgs_Report(0, 759);
  CurrentPage = shown;
  loadPageData(false, false);
  Buttons().ninstbutts = 0;
  doStaveButts();
}

void CPrintManager::RenderCurrentPage(const CPrintSession& session) {
  host::Port* const port = session.GetDC();
  if (!port) return;
  PrintedPlacement at;
  if (!PlaceCurrentPage(session, &at)) return;
  const PassRect all{1, 1, 1, 1};
  // Each band is the page drawn with its origin moved up by the band's top.
  const int rows = session.PageRows();
  for (int top = 0; top < rows; top += kPrintBandRows) {
    session.StartBand(top);
    RedrawOutput(at.originX, at.originY + top, port, &all, true, &session);
    session.EndBand();
  }
  CScoreRenderer::SetIsPrinting(true);
  RestorePageMappingMode(port);
  CScoreRenderer::SetIsPrinting(false);
}

bool CPrintManager::PlaceCurrentPage(const CPrintSession& session, PrintedPlacement* placement) {
  host::Port* const port = session.GetDC();
  SIZE logical{}, device{}, origin{};
  CScoreRenderer::SetIsPrinting(true);
  if (!GetPageDimensionsForPrinter(port, logical, device, origin, session)) {
    CScoreRenderer::SetIsPrinting(false);
    return false;
  }
  SetPageMappingMode(port, logical, device);
  SIZE paper{}, page{}, topLeft{}, bottomRight{};
  session.MacGetPageDimensions(paper, page, topLeft, bottomRight);
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  placement->zoom = zoom;
  placement->originX = topLeft.cx + 1 + int(std::lround(origin.cx * zoom));
  placement->originY = 1 - topLeft.cy - int(std::lround(origin.cy * zoom));
  // Staves without scanned rectangles reach across the window: the printed
  // page is the window.
  if (!g_windowWidthSaved) g_oldWindowWidth = WinSizeX, g_windowWidthSaved = true;
  WinSizeX = device.cx;
  return true;
}

bool CPrintManager::GetPageDimensionsForPrinter(host::Port*, SIZE& logical, SIZE& device,
                                                SIZE& origin, const CPrintSession& session) {
  // A stave size or page side of 0 would divide below.
  if (StaveSize <= 0) return false;
  const double k = 24.0 / StaveSize;
  if (!g_unitFactorSaved) g_oldUnitFactor = mm0_1topix, g_unitFactorSaved = true;
  mm0_1topix = k;
  const int pageW = openScan.pageWidth ? openScan.pageWidth : DocPageSizeX;
  const int pageH = openScan.pageHeight ? openScan.pageHeight : DocPageSizeY;
  const int bT = int(g_PageBorder[0] * k / 2 + 0.5), bL = int(g_PageBorder[1] * k / 2 + 0.5);
  const int bB = int(g_PageBorder[2] * k / 2 + 0.5), bR = int(g_PageBorder[3] * k / 2 + 0.5);
  const double W = pageW * k + 0.5 - (bL + bR);
  const double H = pageH * k + 3 + 0.5 - (bT + bB);
  if (pageW <= 0 || pageH <= 0 || !(W > 0) || !(H > 0)) return false;
  SIZE paper{}, page{}, tl{}, br{};
  session.MacGetPageDimensions(paper, page, tl, br);
  const double pw = page.cx, ph = page.cy;
  const double mL = tl.cx, mT = tl.cy, mR = br.cx, mB = br.cy;
  if (pw <= 0 || ph <= 0) return false;
  const double r = H / W;
  double pw2 = pw, ph2 = ph;
  if (ph / pw > r) ph2 = int(r * pw + 0.5);
  else pw2 = int(ph / r + 0.5);
  const double s = pw2 / W;
  double f = 1;
  f = std::min(f, (pw + mL + mR) / (pw2 + (bL + bR) * s));
  f = std::min(f, (ph + mT + mB) / (ph2 + (bT + bB) * s));
  f = std::min(f, (pw + mR) / (pw2 + bR * s));
  f = std::min(f, (ph + mB) / (ph2 + bB * s));
  f = std::min(f, (pw + mL) / (pw2 + bL * s));
  f = std::min(f, (ph + mT) / (ph2 + bT * s));
  g_lastShrink = f;
  const int ox = int(std::max(0.0, f * bL * s - mL));
  const int oy = int(std::max(0.0, f * bT * s - mT));
  const int cx = int(ox + (pw + mR - f * (pw2 + bR * s) - ox) / 2);
  origin = {int(cx / (s * f)) - bL, int(oy / (s * f)) - bT};
  logical = {int(W * CScoreRenderer::GetPrecision()), int(H * CScoreRenderer::GetPrecision())};
  device = {int(pw2 * f), int(ph2 * f)};
  return logical.cx > 0 && logical.cy > 0 && device.cx > 0 && device.cy > 0;
}

void CPrintManager::GetPageDimensionsForScreen(host::Port*, SIZE& logical, SIZE& device,
                                               const PageRect* r) {
  if (!r) return;
  const int w = std::abs(r->right - r->left), h = std::abs(r->bottom - r->top);
  logical = {int(w * CScoreRenderer::GetPrecision()), int(h * CScoreRenderer::GetPrecision())};
  device = {w, h};
}

void CPrintManager::SetPageMappingMode(host::Port*, SIZE& logical, const SIZE& device) {
  if (!CScoreRenderer::IsPrinting() || logical.cy <= 0) return;
  OldZoomFactor = CScoreRenderer::GetAbsoluteZoomFactor();
  CScoreRenderer::SetAbsoluteZoomFactor(double(device.cy) / logical.cy, false);
}

void CPrintManager::RestorePageMappingMode(host::Port*) {
  if (!CScoreRenderer::IsPrinting()) return;
  CScoreRenderer::SetAbsoluteZoomFactor(OldZoomFactor, false);
  // The unit factor printing set goes back with the zoom.
  if (g_unitFactorSaved) mm0_1topix = g_oldUnitFactor, g_unitFactorSaved = false;
  if (g_windowWidthSaved) WinSizeX = g_oldWindowWidth, g_windowWidthSaved = false;
}

bool CPrintManager::GetPrinterName(const char16_t** name) {
  if (name) *name = nullptr;
  return false;
}
