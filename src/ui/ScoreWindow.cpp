/*
 * Runs the score window: its title and work area, the page buttons, page changes and deletions,
 * pointer shapes, scrolling and two of its menus. A page change sets CurrentPage first, then
 * clears what belonged to the old page with fillPageNum, looks up the time signature, recalculates
 * the strip height with PageChanged and only then sizes the window, because each step reads what
 * the one before it set. The page buttons split this work: PageButtonStep changes just the number,
 * and PageHandler loads the page after the presses pause. Page contents lie in parallel streams,
 * manuscriptArea, with their lengths in manuscriptPtr and page starts in PagePtr, and these must
 * be changed together. Calls that leave the window go through replaceable links with built-in
 * fallbacks.
 */
#include "ui/ScoreWindow.h"

#include "ui/PointerTracking.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/Backup.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "document/UndoRing.h"
#include "export/MusicXMLExport.h"
#include "export/NiffExport.h"
#include "host/Window.h"
#include "imageinput/SaveImage.h"
#include "imageinput/ScanNames.h"
#include "platform/AlertText.h"
#include "platform/CarbonWindow.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Menu.h"
#include "platform/Msgs.h"
#include "platform/Pointer.h"
#include "platform/TextBytes.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/task/ReadingTask.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/RedrawEntry.h"
#include "rendering/WindowFurniture.h"
#include "rendering/ScoreRenderer.h"
#include "ui/AppDispatch.h"
#include "ui/Choices.h"
#include "ui/DocumentWindows.h"
#include "ui/Playback.h"
#include "ui/Scanned.h"
#include "ui/Scrolling.h"
#include "ui/Toolbars.h"
#include "ui/ViewPages.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"

// True while leaveOutput runs if the pointer went somewhere other than the strip, or a stave is
// being placed. It is passed to leaveOutputMarks and cleared at the end of each leave.
bool outputMOpened = false;
int ARdelay = 32, ARrate = 15;
// When the last page button step was taken; PageHandler measures its pause from here.
uint32_t PageTime = 0;
// True from the first step of a run of page presses until PageHandler loads the page, so the
// handler is claimed once per run.
bool PageHOn = false;
// The menu that was opened last; MenuSelected uses it to choose the handler.
int lastmenuopen = 0;
bool MultipleRead = false;
int g_ScorePageLoads = 0;

// Built on the first call, so it can be used whatever the order of static initialisation.
ScoreWindowLinks& ScoreWindowLinksInUse() {
  static ScoreWindowLinks links;
  return links;
}

namespace {

// References of 10 or less never count as a window here.
bool Exists(WindowRef w) { return w > 10 && HostWindow(w) != nullptr; }

std::u16string Text(int16_t number, int units) {
  // One unit more than the lookup is told of leaves room for the closing zero; the text is then
  // cut at the first zero.
  std::u16string buffer(size_t(units) + 1, u'\0');
  Msgs_Lookup(number, buffer.data(), units);
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

std::u16string Number(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  platform::Utf16ToBytes(text.c_str(), text.size(), &out);
  return out;
}

// The leaf of a program path (after its last ':'; a host path's '/' too).
std::u16string Leaf(const char16_t* path) {
  if (!path) return {};
  std::u16string p(path, std::char_traits<char16_t>::length(path));
  const size_t cut = p.find_last_of(u":/");
  return cut == std::u16string::npos ? p : p.substr(cut + 1);
}

bool IsActive(WindowRef w) {
  host::Window* hw = HostWindow(w);
  return hw && host::ActiveWindow() == hw;
}

void BringForward() {
  for (WindowRef w : {outputWin, outputBar, outimageWin})
    if (Exists(w)) FW_SelectWindow(w);
  if (Exists(outputWin)) SendWindowEvent(outputWin, host::kWindowActivated);
}

// The bar's button that stands for page-bar item `item`; -1 when the bar
// has none (the partner buttons exist only with their partners).
int BarIndex(int item) {
  // Bounded by 32 as well as by the button count, so the search stays within the first 32 entries.
  for (int i = 0; i < outputTBn && i < 32; ++i)
    if (outputTB[i].code == item) return i;
  return -1;
}

void GreyBarItem(int item, bool grey) {
  const int i = BarIndex(item);
  if (i >= 0) SetTBStatus(outputTB, i, grey);
}

void PutNumber(char16_t* out, const std::u16string& text) {
  size_t i = 0;
  // Copies at most 7 units and then the zero, so `out` needs room for 8 and a longer text is cut.
  for (; i < text.size() && i < 7; ++i) out[i] = text[i];
  out[i] = 0;
}

void ShowPageFields() {
  // Without a page, two fixed texts stand in place of the numbers.
  if (CurrentPage == 0) {
    PutNumber(currpageText, Text(625, 8));
    PutNumber(numpagesText, Text(626, 8));
  } else {
    DarkDialogColor();
    PutNumber(currpageText, Number(CurrentPage));
    PutNumber(numpagesText, Number(NumPages));
  }
  if (Exists(outputBar)) Window_ForceWholeRedraw(outputBar);
}

void UpdateOutImage(bool all, bool pointer) {
  const auto& hook = ScoreWindowLinksInUse().updateOutImage;
  // The fallback ignores both arguments and redraws the whole strip.
  if (hook) hook(all, pointer);
  else if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

void StopPlayback() {
  const auto& hook = ScoreWindowLinksInUse().stopPlayback;
  if (hook) hook();
  else if (g_EditorAnswers.StopMIDI) g_EditorAnswers.StopMIDI();
}

void ShowMessagesForPage(int page) { Viewpages_ShowMessagesForPage(page); }

void SortPane() {
  if (g_PageStoreHooks.SortViewPages) g_PageStoreHooks.SortViewPages(false, -1);
}

// Where the strip lies: along the score window's top, below its bar.
void PlaceStrip() {
  host::Window* w = HostWindow(outputWin);
  if (!w || !Exists(outimageWin)) return;
  const host::PortRect c = w->Content();
  // The width leaves 15 pixels free at the right and is kept at 1 or more, even in a very narrow
  // window.
  SetWindowPos(outimageWin, 0, c.left, c.top + 26, std::max(1, (c.right - c.left) - 15),
               CScoreRenderer::GetScanWinHeight() + 2, 4 | 8);
}

// The end of every change of the shown page: the page laid out anew.
void PageChanged() {
  // Must run before setOutputSize, which places the strip using the height calculated here.
  CScoreRenderer::ReCalculateOutimageHeight(true);
  ++g_ScorePageLoads;
}

// The score's streams, pages and page links emptied (closing and emptying
// share it).
void EmptyStreams() {
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    // The data is disposed of before the length is zeroed, and afterwards no slot has a length,
    // page start or link left from the old score.
    DisposeManHandle(s);
    manuscriptPtr[s] = 0;
  }
  std::memset(PagePtr, 0, sizeof PagePtr);
  // The page links go with the pages.
  for (int p = 0; p < kMaxPages; ++p) {
    pageids[p] = ScoreId[p] = -1;
    PageList[p] = PageListEntry{};
  }
  openScan.nScoreStaves = 0;
  CurrentPage = NumPages = 0;
}

void ZeroPageSizes() {
  DocPageSizeX = DocPageSizeY = 0;
  openScan.pageWidth = openScan.pageHeight = 0;
  openScan.originX = openScan.originY = 0;
  // 1 and not 0, because setOutputSize divides by the stave size and does nothing when it is 0.
  StaveSize = StaveWidth = 1;
}

void Backup() {
  const auto& hook = ScoreWindowLinksInUse().backup;
  if (hook) hook();
  else makeBackup(true, false);
}

// The working copy of a page's data in the page store, when it exists.
void DeleteWorkingPageData(int scanId) {
  // A negative id means that the page has no scan, so there is no file to delete.
  if (scanId < 0) return;
  char16_t name[64];
  char hex[32];
  // Each folder covers 32 scans: scan 40 gives folder 40 / 32 = 1 and the name
  // "TDir0001:Data0028". The masks keep both numbers to four hex digits.
  std::snprintf(hex, sizeof hex, "TDir%04X:Data%04X", unsigned(scanId / 32) & 0xFFFF,
                unsigned(scanId) & 0xFFFF);
  size_t n = 0;
  for (; hex[n] && n < 63; ++n) name[n] = char16_t(hex[n]);
  name[n] = 0;
  char16_t path[260];
  MakeZodedUruraFileName(path, name);
  if (File_Exists(path)) File_Delete(path);
}

}  // namespace

// --- Title and saved state ---------------------------------------------------

void setOutputWindowTitle(const char16_t* path) {
  host::Window* w = HostWindow(outputWin);
  if (!w || outputWin <= 10) return;
  // The path's leaf stands between two copies of the same separator, followed by the zoom as a
  // percentage (a factor of 0.5 shows 50). Unsaved changes add one more text at the end.
  std::u16string t = Text(522, 256) + Text(614, 16) + Leaf(path) + Text(614, 16) + Text(525, 256) +
                     Text(615, 8) + Number(int(CScoreRenderer::GetZoomFactor() * 100)) + Text(620, 8);
  if (!outputSaved) t += Text(627, 8);
  w->SetTitle(Utf8(t));
}

void setOutputWindowTitle() {
  // The title names the file of the kind last chosen in SaveFilter; every value but 2 and 3 gives
  // the manuscript path.
  setOutputWindowTitle(SaveFilter == 3 ? qtmPath : SaveFilter == 2 ? midiPath : manscrptPath);
}

void setSaved(bool saved) {
  // Set before the title is built, since the title reads this flag.
  outputSaved = saved;
  setOutputWindowTitle();
}

// --- Opening and the work area ------------------------------------------------

void openOutput() {
  if (!Exists(outputWin)) {
    CreateOutput();
    BringForward();
  } else if (!IsActive(outputWin)) {
    // A window that is already active is left as it is; it is still scrolled to its top left
    // corner below.
    FW_ShowWindow(outputWin);
    BringForward();
  }
  // The flag keeps its value; the call is made to rebuild the title.
  setSaved(outputSaved);
  if (!Exists(outputWin)) return;
  outputWinData.vertical.value = 0;
  HandleScroll(outputWin, kVerticalBar, kBarThumb);
  outputWinData.horizontal.value = 0;
  HandleScroll(outputWin, kHorizontalBar, kBarThumb);
}

void setOutputSize(bool show) {
  host::Window* w = HostWindow(outputWin);
  if (outputWin <= 9 || !w) return;
  // A stave size of 0 would divide by it: the old size stays.
  if (StaveSize <= 0) return;
  // With a stave size of 48, k is 0.5, so a page 4000 wide and 6000 high at zoom 1 gives WinSizeX
  // 2000 and WinSizeY 3000. Outside the performance view the work area becomes 2000 + 102 + 2 =
  // 2104 wide and 3001 high.
  const double k = 24.0 / StaveSize;
  mm0_1topix = k;
  mm0_5topix = 5 * k;
  const double z = CScoreRenderer::GetAbsoluteZoomFactor();
  // A page without page data of its own has the score's page size.
  const double width = openScan.pageWidth > 0 ? openScan.pageWidth : DocPageSizeX;
  const double height = openScan.pageHeight > 0 ? openScan.pageHeight : DocPageSizeY;
  WinSizeX = int(width * k * z);
  WinSizeY = int(height * k * z);
  int64_t right = WinSizeX, bottom = int64_t(z * height * k);
  // -1 marks a page whose height has not been taken yet. Once it is set, the work area does not
  // get shorter than this height, so a page change puts -1 back before it sizes the window.
  if (ShownPage().dispWinSizeY == -1) ShownPage().dispWinSizeY = WinSizeY;
  bottom = std::max<int64_t>(bottom, ShownPage().dispWinSizeY);
  if (g_PerformanceMode) {
    Rect client;
    GetClientRect(outputWin, &client);
    // The performance view adds the height of the client area below the page, and the 102 extra
    // pixels of the normal view are left out.
    bottom += client.bottom;
    WinSizeY += client.bottom;
    WinSizeX += client.right;
  } else {
    right += 102;
  }
  outputRect = Rect{};
  // Rect holds 16-bit values, so a large page at a high zoom is capped at 32767 and does not wrap
  // to a negative size.
  outputRect.right = int16_t(std::clamp<int64_t>(right + 2, 0, 32767));
  outputRect.bottom = int16_t(std::clamp<int64_t>(bottom + 1, 0, 32767));
  Wimp_SetScroll(outputWin);
  if (!g_PerformanceMode && Exists(outimageWin)) {
    PlaceStrip();
    Window_ForceWholeRedraw(outimageWin);
  }
  // `show` brings a visible window forward but does not open a hidden one.
  if (show && w->Visible()) {
    if (g_PerformanceMode) FW_ShowWindow(outputWin);
    else if (!IsActive(outputWin)) BringForward();
  }
}

// --- The bar ------------------------------------------------------------------

void updatePageIcons() {
  const bool none = NumPages <= 0;
  if (Exists(outputBar) || outputTBn > 0) {
    for (int item : {21, 22, 23, 24, 26, 27, 28, 29, 30}) GreyBarItem(item, none);
    // On page 1 of 3, item 19 is grey and item 20 is not; on page 3 it is the other way round.
    GreyBarItem(19, none || CurrentPage < 2);
    GreyBarItem(20, none || CurrentPage >= NumPages);
    GreyBarItem(29, true);
    GreyBarItem(24, true);
    // Without a synthesiser and a sound device there is nothing to play on.
    if (!CanPlaybackMIDI) GreyBarItem(30, true);
  }
  if (Exists(paletteWin))
    for (int i = 2; i <= 8 && i < paletteTBn; ++i) SetTBStatus(paletteTB, i, none);
  if (outputMenuOn) {
    // The menu bar follows each change through the menus' observer.
    for (unsigned c : {23805u, 23806u, 20716u, 209u}) EnableMenuItem(c, !none);
    EnableMenuItem(24301, !none && CantavelInstalled());
    EnableMenuItem(24302, !none && Q4Installed());
  }
  // The palette and detail windows have nothing to work on without a page. They are hidden here
  // but not shown again when pages return.
  if (none) {
    if (Exists(paletteWin)) FW_HideWindow(paletteWin);
    if (Exists(detailWin)) FW_HideWindow(detailWin);
  }
}

void fillPageNum() {
  // The drawn objects, selection, edit item and instrument buttons are indexes into the old page's
  // drawing. They are cleared here, before the new page is drawn, so none of them points at an
  // object of the wrong page.
  ndrawn = 0;
  ShowPageFields();
  if (placeobject) {
    placeobject = false;
    GFX_SetDefaultPtr();
  }
  if (nedmults > 0 && Exists(outputWin)) {
    // The redraw takes the old highlights off the window; it is asked for only when there was
    // something to take off.
    Window_ForceWholeRedraw(outputWin);
    nedmults = 0;
  }
  if (editrectn >= 0 && Exists(outputWin)) {
    editrectn = -1;
    Window_ForceWholeRedraw(outputWin);
  }
  Buttons().menuicon = 0;
  Buttons().ninstbutts = 0;
  currStave = -1;
  ndstaves = 0;
  oninstbutts = 0;
  updatePageIcons();
}

void fillPageNum2() {
  // This is the light form used while page presses are still coming: it shows the new number and
  // the waiting image but loads nothing. With no object rectangles, the pointer code treats the
  // page as not read yet.
  openScan.nObjRects = 0;
  ndrawn = 0;
  ShownPage().imageexists = false;
  std::memcpy(openScanImage.imageName, kWaitImageName, sizeof kWaitImageName);
  UpdateOutImage(true, false);
  ShowPageFields();
}

// --- The pointer --------------------------------------------------------------

void setOutputPtr() {
  if (!inoutput) return;
  const bool read = openScan.nObjRects != 0;
  const ScoreWindowLinks& links = ScoreWindowLinksInUse();
  const bool menu = links.menuOpen ? links.menuOpen() : false;
  // Crosses and selection shapes need a page that can be edited, no open menu and no instrument
  // under the pointer.
  const bool calm = overinst < 0 && !menu && !ShownPage().uneditable;
  // Placing an object comes first and ignores `calm`. The shape follows the voice from 0 to 3; for
  // another voice the present shape stays.
  if (placeobject && read) {
    switch (CavVoice) {
      case 0: GFX_SetPtr(ptr_adjust); break;
      case 1: GFX_SetPtr(ptr_adjust2); break;
      case 2: GFX_SetPtr(ptr_adjust3); break;
      case 3: GFX_SetPtr(ptr_adjust4); break;
      default: break;
    }
    return;
  }
  if (selrectn < 0 && read && calm) {
    if (CScoreRenderer::OutImageHeight() != 65536) GFX_SetPtr(ptr_cross);
    else GFX_SetDefaultPtr();
    return;
  }
  // Without the link the shape is 0, which leads to the default pointer.
  const int shape = links.selectionPointer ? links.selectionPointer() : 0;
  if (shape != 0 && read && calm) GFX_SetPtr(shape);
  else GFX_SetDefaultPtr();
}

void enterOutput() {
  if (draggingObject || !IsActive(outputWin)) return;
  // Set before setOutputPtr, which does nothing while the pointer is outside.
  inoutput = true;
  setOutputPtr();
  UpdateOutImage(false, true);
}

int OutputHandler(event_pollblock*, void*) {
  // Keeps the strip following the pointer, but not during a drag, on an unread page or while
  // another window is active.
  if (!draggingObject && !DragSel && !DraggingPage && openScan.nObjRects != 0 && IsActive(outputWin))
    UpdateOutImage(false, true);
  return 0;
}

void leaveOutput() {
  // An object drag may cross the edge of the window, so its pointer and marks must stay.
  if (draggingObject) return;
  GFX_SetDefaultPtr();
  inoutput = false;
  const host::PortPoint p = host::PointerPosition();
  bool inside = false;
  // The strip is a window of its own. Moving onto it also leaves the score window, but then the
  // current row has to remain.
  host::Window* under = host::WindowAt(p.x, p.y, &inside);
  const bool overStrip = under && Exists(outimageWin) && under == HostWindow(outimageWin);
  if (!overStrip) outputMOpened = true;
  const ScoreWindowLinks& links = ScoreWindowLinksInUse();
  if (placeobject && (links.placeStave ? links.placeStave() : -1) >= 0) outputMOpened = true;
  host::Window* score = HostWindow(outputWin);
  const int top = score ? score->Content().top : 0;
  if (score && Exists(outimageWin)) {
    // Leaving over the top edge brings the strip back to its place under the bar.
    if (p.y <= top) {
      ShowWindow2(outimageWin);
      // PlaceStrip asks for 26 pixels below the top, so the test for more than 27 picks out a
      // strip that has moved down to a stave; only such a strip is hidden.
      PlaceStrip();
    } else if (!outputMOpened && MoveOutImage && currStave >= 0 && overStrip &&
               HostWindow(outimageWin)->Content().top > top + 27) {
      FW_HideWindow(outimageWin);
    }
  }
  // The highlight or the stave cursor comes off, and the row and strip are
  // drawn again unless the pointer went where they stay.
  if (openScan.nObjRects != 0 && Exists(outputWin)) leaveOutputMarks(outputMOpened);
  if (ShownPage().imageexists) {
    if (Exists(detailWin)) Window_ForceWholeRedraw(detailWin);
    if (!outputMOpened) {
      if (currStave != -1 && Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
      currStave = -1;
    }
  }
  outputMOpened = false;
}

// --- The held page button -----------------------------------------------------

bool PageHandler(event_pollblock*, void*) {
  ARdelay = 32;
  // A higher AutoRepeat shortens the pause: 20 gives 15 - 5 = 10, 40 gives 5, and anything above
  // that stays at 5.
  ARrate = AutoRepeat / 4 > 10 ? 5 : 15 - AutoRepeat / 4;
  // Each press renews PageTime, so while the button repeats faster than this the pages passed over
  // are never loaded; only the one stopped at is.
  if (Time_Elapsed(PageTime, Time_Monotonic()) <= ARrate) return true;
  CloseScannedWindow();
  fillPageNum();
  setPTimeSig();
  ShownPage().dispWinSizeY = -1;
  currStave = -1;
  // The flag and the claim end together; the next press then starts a new run and claims the
  // handler again.
  PageHOn = false;
  Event_Release(0, event_ANY, event_ANYI, PageHandler);
  redobarlinex = true;
  FirstRedraw = true;
  PageChanged();
  setOutputSize(false);
  if (Exists(outputWin)) {
    outputWinData.vertical.value = 0;
    HandleScroll(outputWin, kVerticalBar, kBarThumb);
    RedrawScoreWindows();
  }
  ShowMessagesForPage(CurrentPage);
  return true;
}

void PageButtonStep(int step) {
  const int page = CurrentPage + step;
  // A step beyond the first or last page is ignored and does not wrap round.
  if (NumPages <= 0 || page < 1 || page > NumPages) return;
  // The backup and the emptying of the undo ring happen at the first press of a run only, before
  // CurrentPage moves away from the edited page.
  if (NotEverSaved && !PageHOn) Backup();
  if (!PageHOn) resetUndoBuffer();
  CurrentPage = page;
  PageTime = Time_Monotonic();
  fillPageNum2();
  updatePageIcons();
  if (!PageHOn) {
    PageHOn = true;
    Event_Claim(0, event_ANY, event_ANYI, PageHandler);
  }
}

// --- The time signature at the page start -------------------------------------

void setPTimeSig() {
  // Both stay -1 on page 1, in a score without streams after slot 0, and when no time signature
  // comes before the page.
  Pnbeats = Pbeattype = -1;
  const int streams = openScan.nScoreStaves;
  if (CurrentPage < 2 || CurrentPage > kMaxPages || streams <= 1) return;
  int bestL = -1, bestB = -1;
  const int version = CurrentScoreVersion.load();
  for (int s = 1; s < streams && s < kMaxScoreSlots; ++s) {
    const uint8_t* data = manuscriptArea[s];
    if (!data) continue;
    // The walk stops where the current page starts, so only earlier signatures count, and it never
    // goes past the stream's data.
    const int32_t end = std::min(PagePtr[CurrentPage - 1][s], manuscriptPtr[s]);
    // L counts the line ends passed and B the barlines since the last one; together they give a
    // position that can be compared between streams.
    int L = 0, B = 0;
    for (int32_t off = 0; off < end;) {
      const int n = ItemLengthAt(data, manuscriptPtr[s], off, version);
      // An item without a positive length would keep `off` in place and the loop would never end.
      if (n <= 0) break;
      const uint8_t* it = data + off;
      const int kind = ItemKindOf(it[0]);
      if (kind == kItemBarline && (it[0] & 0x50) == 0) {
        ++B;
        if (it[0] == kEndOfLine) {
          ++L;
          B = 0;
        }
      } else if (kind == kItemTimeSig && n >= 2 && (it[1] & 0x80) == 0) {
        if (L > bestL || (L == bestL && B >= bestB)) {
          // The number of beats lies in the upper five bits of the first byte, so bits 00100 give
          // 4; the beat type is the low three bits of the second.
          Pnbeats = (it[0] >> 3) & 31;
          Pbeattype = it[1] & 7;
          bestL = L;
          bestB = B;
        }
      }
      off += n;
    }
  }
}

int16_t Max(int16_t a, int16_t b) { return a > b ? a : b; }
int16_t Min(int16_t a, int16_t b) { return a < b ? a : b; }

// --- Pages --------------------------------------------------------------------

bool DisplayPageInScore(int n) {
  if (NumPages <= 0) return false;
  // Out-of-range numbers go to the nearest page: in a score of 5 pages, 0 shows page 1 and 9 shows
  // page 5.
  const int p = std::max(1, std::min<int>(n, NumPages));
  openOutput();
  // False means that the page was already shown; the window has still been opened and scrolled to
  // its top.
  if (p == CurrentPage) return false;
  if (NotEverSaved) Backup();
  // The undo ring does not carry over from one page to another.
  resetUndoBuffer();
  CloseScannedWindow();
  CurrentPage = p;
  fillPageNum();
  redobarlinex = true;
  FirstRedraw = true;
  setPTimeSig();
  ShownPage().dispWinSizeY = -1;
  PageChanged();
  setOutputSize(false);
  RedrawScoreWindows();
  ShowMessagesForPage(p);
  return true;
}

void DeletePage(bool quiet) {
  // Deletes the current page. With `quiet` there are no questions and no redraw, and CurrentPage,
  // the page fields and the view are left to the caller, who must set CurrentPage again when the
  // last page was deleted.
  if (NumPages <= 0 || CurrentPage < 1 || CurrentPage > NumPages) return;
  const bool reading = ReadingThread.load() != 0;
  if (reading && CurrentPage == 1) {
    Msgs_Report(0, 1202);
    return;
  }
  if (!quiet) {
    if (NumPages == 1) {
      // Removing the only page is the same as closing the score, so DeleteScore takes over with
      // its own question.
      DeleteScore(kCloseScoreQuestion);
      return;
    }
    if (Msgs_ReportErrorR(513) != 1) return;
  }
  // A quiet call leaves a single page alone; the score is not closed without a question.
  if (quiet && NumPages <= 1) return;
  StopPlayback();
  if (!quiet) ShownPage().imageexists = false;
  const int gone = CurrentPage;
  const int idx = gone - 1;
  // The scan behind the page stays in the list but loses its link to the document.
  for (int i = 0; i < nScans && i < kMaxScans; ++i)
    if (ScanList[i].globalId == pageids[idx]) {
      ShownPage().imageexists = true;
      ScanList[i].docPath[0] = 0;
      ScanList[i].docPage = 0;
      break;
    }
  // Must come before the page tables are shifted, while this index still belongs to the deleted
  // page.
  if (openScan.nObjRects != 0 && PageList[idx].scanId != -1) DeleteWorkingPageData(PageList[idx].scanId);
  const bool last = gone == NumPages;
  for (int s = 0; s < kMaxScoreSlots; ++s) {
    uint8_t* data = manuscriptArea[s];
    const int32_t length = manuscriptPtr[s];
    const int32_t start = PagePtr[idx][s];
    // A stream without data, or with a page start outside its length, is left unchanged.
    if (!data || start < 0 || start > length) continue;
    if (!last) {
      const int32_t next = std::clamp(PagePtr[idx + 1][s], start, length);
      // With page starts 0, 100 and 250 and length 400, deleting page 2 cuts 150 bytes: the bytes
      // from 250 move to 100, the old third page starts at 250 - 150 = 100, and the length becomes
      // 250.
      const int32_t cut = next - start;
      std::memmove(data + start, data + next, size_t(length - next));
      for (int q = idx; q + 1 < NumPages; ++q) PagePtr[q][s] = PagePtr[q + 1][s] - cut;
      PagePtr[NumPages - 1][s] = 0;
      if (cut > 0) MoreManMem(s, -cut);
      manuscriptPtr[s] = length - cut;
    } else {
      // The stream ends after the previous page, with the end of the score.
      if (start >= length) continue;
      // With a start of 250 and length 400, byte 250 becomes the end mark, 149 bytes are released
      // and the new length is 251.
      data[start] = kEndOfScore;
      const int32_t cut = length - (start + 1);
      if (cut > 0) MoreManMem(s, -cut);
      manuscriptPtr[s] = start + 1;
      PagePtr[idx][s] = 0;
    }
  }
  // The three link tables move down together, so every index still means the same page in each of
  // them; the freed last entry is emptied below.
  for (int q = idx; q + 1 < NumPages; ++q) {
    pageids[q] = pageids[q + 1];
    ScoreId[q] = ScoreId[q + 1];
    PageList[q] = PageList[q + 1];
  }
  pageids[NumPages - 1] = ScoreId[NumPages - 1] = -1;
  PageList[NumPages - 1] = PageListEntry{};
  // Lowered only after the loops above, which need the old number of pages.
  --NumPages;
  // A page being read keeps its place among the pages that stay.
  if (reading && gone < readPage) --readPage;
  if (!quiet) {
    // After the last page is deleted, the new last page is shown.
    if (CurrentPage > NumPages) CurrentPage = NumPages;
    redobarlinex = true;
    fillPageNum();
    PageChanged();
    updatePageIcons();
    FirstRedraw = true;
    setPTimeSig();
    if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
    if (Exists(outputWin)) Window_ForceWholeRedraw(outputWin);
    ShowMessagesForPage(CurrentPage);
  }
  resetUndoBuffer();
  SortPane();
}

void NoManscrpt() {
  // Empties the score without asking and leaves the window open; DeleteScore is the way that asks
  // first and closes the window.
  StopPlayback();
  ShownPage().uneditable = true;
  EmptyStreams();
  fillPageNum();
  redobarlinex = true;
  if (Exists(outputWin)) {
    Window_ForceWholeRedraw(outputWin);
    SendWindowEvent(outputWin, kWindowInitialise);
    deleteTempData();
    if (host::Window* w = HostWindow(outputWin)) w->SetTitle(Utf8(Text(522, 256)));
    updatePageIcons();
  }
  // Set directly, since setSaved would build the title with a file name again.
  outputSaved = true;
  FirstRedraw = true;
  ZeroPageSizes();
  setPTimeSig();
  ManFileChecked[0] = 0;
  if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
}

bool DeleteScore(int message) {
  // True means that no score is left and the caller may go on. False means that a reading task is
  // running, the user cancelled, or the score is still unsaved.
  if (NumPages <= 0) return true;
  if (ReadingThread.load() != 0) {
    Msgs_Report(0, 1203);
    return false;
  }
  if (!outputSaved) {
    if (host::Window* front = host::ActiveWindow()) host::SetActiveWindow(front);
    GFX_SetDefaultPtr();
    const std::u16string text = Text(int16_t(message == 0 ? 510 : message), 256);
    // Answer 1 saves first and 2 cancels; any other answer goes on and drops the changes.
    const int answer = platform::RunAlert(131, text.c_str());
    if (answer == 2) return false;
    if (answer == 1) {
      const ScoreWindowLinks& links = ScoreWindowLinksInUse();
      bool saved = false;
      if (links.save) saved = links.save();
      else if (g_ScoreDocHooks.FileSave) saved = g_ScoreDocHooks.FileSave(23805) != 0;
      // A save counts only if it also set outputSaved; otherwise Save As is offered, and if the
      // score is still unsaved after that it is kept.
      saved = saved && outputSaved;
      if (!saved) {
        if (links.saveAs) links.saveAs();
        else if (g_ScoreDocHooks.FileSaveAs) g_ScoreDocHooks.FileSaveAs(23805);
      }
      if (!outputSaved) return false;
    }
    outputSaved = true;
  }
  StopPlayback();
  ShownPage().uneditable = true;
  ShownPage().imageexists = false;
  EmptyStreams();
  fillPageNum();
  redobarlinex = true;
  deleteTempData();
  updatePageIcons();
  setSaved(true);
  FirstRedraw = true;
  ZeroPageSizes();
  WinSizeX = WinSizeY = 0;
  ShownPage().dispWinSizeY = 0;
  setPTimeSig();
  if (Exists(outputWin)) Window_ForceWholeRedraw(outputWin);
  if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
  // The window is closed last, once the score is empty and marked as saved.
  if (Exists(outputWin)) Wimp_CloseWindow(outputWin);
  imageinput::lastScName = u"!*Use*Default*!";
  for (char16_t* name : {ManFileChecked, BmpFileChecked, TIFFileChecked, XMLFileChecked, NIFFileChecked})
    name[0] = 0;
  SortPane();
  return true;
}

// --- The window handlers -------------------------------------------------------

int PtrEnter(event_pollblock* block, void*) {
  // A missing block gives 0, which matches no window, so nothing happens.
  const WindowRef w = block ? block->data[0] : 0;
  if (w > 10 && w == scannedWin) enterScanned();
  else if (w > 10 && w == outputWin) enterOutput();
  return 1;
}

int PtrLeave(event_pollblock* block, void*) {
  const WindowRef w = block ? block->data[0] : 0;
  if (w > 10 && w == scannedWin) leaveScanned();
  else if (w > 10 && w == outputWin) leaveOutput();
  return 1;
}

void ScrollOffsets(const ScrollRequest& r, int32_t* scrollx, int32_t* scrolly) {
  // Scroll offsets fall below zero as the view moves down the page, so dy -1 and -2 go down and 1
  // and 2 go up. A page step sideways keeps 64 pixels in view: an 800 wide view moves by 736.
  int32_t x = r.scrollx;
  switch (r.dx) {
    case -1: x -= 64; break;
    case 1: x += 64; break;
    case 2: x += (r.x1 - r.x0) - 64; break;
    case -2: x -= (r.x1 - r.x0) - 64; break;
    default: break;
  }
  const int32_t S0 = r.scrolly, V = r.y1 - r.y0, u = screen_delta[1];
  const int32_t G = CScoreRenderer::GetScanWinHeight();
  // B is the height covered by the bar and the strip at the top; P is what remains visible below
  // them and serves as the page step.
  const int32_t B = (G + 26) * u, P = V - B;
  const int32_t H = CScoreRenderer::OutImageHeight();
  // The stave count is clamped to the size of the position table before any loop uses it.
  const int n = std::clamp(ndstaves, 0, kDrawnStaveEntries);
  auto D = [](int i) { return dstavey[i]; };
  // The lower limit of stave i, with the strip's height as the room kept below its position.
  auto T = [&](int i) { return -(D(i) + H); };
  int32_t S = S0;
  bool snapped = false;
  switch (r.dy) {
    case -1:
      // Finds the first stave that reaches below the view and puts its lower limit on the bottom
      // edge. With V 600, H 100 and a stave at 700, T is -800 and S becomes -200, so the view ends
      // at -800.
      for (int i = 0; i < n && !snapped; ++i)
        if (T(i) < r.y0) S = V + T(i), snapped = true;
      // A snap that moves 3 or less would seem to do nothing, so the fixed step is added to it.
      if (!snapped || std::abs(S - S0) <= 3) S -= 64;
      break;
    case 1:
      // Finds the nearest stave above and puts it just below the bar and strip. With H 100, G 80,
      // u 1 and a stave at 500, S is 156 - 500 = -344, and the free area starts at -344 - 106 =
      // -450, which is 50 above the stave.
      for (int i = n - 1; i >= 0 && !snapped; --i)
        if (H / 2 - D(i) > r.y1 - G - 26) S = (H / 2 + G + 26) * u - D(i), snapped = true;
      if (!snapped || std::abs(S - S0) <= 3) S += 64;
      break;
    case -2: {
      int found = -1;
      // Looks for the first stave too low for the next page, then puts the one before it on the
      // bottom edge. When all remaining staves fit, the last one goes there instead.
      for (int i = 0; i < n && found < 0; ++i)
        if (T(i) < r.y0 - P) found = i;
      if (found >= 0) {
        S = V + T(std::max(0, found - 1));
        snapped = true;
      } else {
        for (int i = 0; i < n && !snapped; ++i)
          if (T(i) < r.y0) snapped = true;
        if (snapped) S = V + T(n - 1);
      }
      if (!snapped || std::abs(S - S0) <= 3) S -= P;
      break;
    }
    case 2: {
      int found = -1;
      // Searches upwards for a stave too high for the previous page and puts the stave after it
      // under the strip. If there is none, or it is the last stave, the view moves by P.
      for (int i = n - 1; i >= 0 && found < 0; --i)
        if ((H / 2) * u - D(i) > r.y1 + P - B) found = i;
      if (found >= 0 && found != n - 1) {
        S = (H / 2 + G + 26) * u - D(found + 1);
        snapped = true;
      }
      if (!snapped || std::abs(S - S0) < 2 * u) S += P;
      break;
    }
    default: break;
  }
  *scrollx = x;
  *scrolly = S;
}

int Scroll(event_pollblock* block, void*) {
  if (!block) return 1;
  const WindowRef w = block->data[0];
  if (w <= 10 || w != outputWin || !Exists(w)) return 1;
  ScrollRequest r;
  // Words 1 to 4 hold the visible rectangle, 5 and 6 the present offsets, and 8 and 9 the
  // directions of the scroll.
  r.x0 = block->data[1], r.y0 = block->data[2], r.x1 = block->data[3], r.y1 = block->data[4];
  r.scrollx = block->data[5], r.scrolly = block->data[6];
  r.dx = int(block->data[8]), r.dy = int(block->data[9]);
  int32_t x = 0, y = 0;
  ScrollOffsets(r, &x, &y);
  // The window's own offsets grow downwards from its top.
  outputWinData.horizontal.value = x;
  HandleScroll(outputWin, kHorizontalBar, kBarThumb);
  outputWinData.vertical.value = -y;
  HandleScroll(outputWin, kVerticalBar, kBarThumb);
  return 1;
}

void HandleStInstMenu(event_pollblock* block, void*) {
  if (!block) return;
  InstrumentButtons& b = Buttons();
  // menuicon is the button number plus 4, so 6 means button 2; 0 means that no button has its menu
  // open.
  const int button = b.menuicon - 4;
  const int choice = int(block->data[0]);
  if (b.menuicon == 0 || button < 0 || button >= b.ninstbutts || button >= kMaxInstButtons) return;
  // Choice 0 stands for slot 1, so the last valid choice is two below the slot count.
  if (choice < 0 || choice + 1 >= ScoreSlotCount()) return;
  // The state before the change is stored first. Clearing currUndoStored afterwards records that
  // the present state is no longer the one in the last snapshot.
  updateUndoBuffer();
  shiftStaveChannels(b.buttstave[button], choice + 1);
  if (Exists(outputWin)) Window_ForceWholeRedraw(outputWin);
  currUndoStored = false;
}

void HandleReadPosMenu(event_pollblock* block, void*, int level) {
  if (!block || level < 0 || level > 9) return;
  // A running task is still using readPage, so it must not be changed now.
  if (ReadingThread.load() != 0) return;
  const int c = int(block->data[level]);
  switch (c) {
    // Sets the page to read into: 0 puts it after the last page, so a score of 4 pages gives 5;
    // the other choices count from the current page. An unknown choice starts nothing.
    case 0: readPage = NumPages + 1; break;
    case 1: readPage = CurrentPage - 1; break;
    case 2: readPage = CurrentPage + 1; break;
    case 3: readPage = CurrentPage; break;
    default: return;
  }
  MultipleRead = false;
  const auto& hook = ScoreWindowLinksInUse().readScan;
  if (hook) hook(currScan);
  else ReadManuscript(currScan, false);
}

void MenuSelected(event_pollblock* block, void* handle) {
  if (lastmenuopen == kStInstMenu) HandleStInstMenu(block, handle);
  if (lastmenuopen == kReadPosMenu) HandleReadPosMenu(block, handle, 0);
}

// --- Installing ----------------------------------------------------------------

void InstallScoreWindowHooks() {
  g_ScoreDocHooks.setSaved = setSaved;
  g_ScoreDocHooks.setOutputWindowTitle = setOutputWindowTitle;
  g_ScoreDocHooks.fillPageNum = fillPageNum;
  g_ScoreDocHooks.NoManscrpt = NoManscrpt;
  g_PageStoreHooks.setOutputSize = setOutputSize;
  ToolbarHooksInUse().pageButton = PageButtonStep;
  // The pointer crossing the score window's edge (the scanned-image window's
  // hooks route both document windows).
  g_EditorAnswers.ptrEnter = [](WindowRef) { enterOutput(); };
  g_EditorAnswers.ptrLeave = [](event_pollblock*) { leaveOutput(); };
  ViewPagesLinks& pane = ViewPagesLinksInUse();
  pane.DisplayPageInScore = DisplayPageInScore;
  // The pane always deletes quietly, while the application command passes on its own choice.
  pane.DeletePage = [] { DeletePage(true); };
  pane.NoManscrpt = NoManscrpt;
  AppCommandHooksInUse().DeletePage = [](bool quiet) { DeletePage(quiet); };
}

void ResetScoreWindowState() {
  outputMOpened = false;
  ARdelay = 32;
  ARrate = 15;
  PageTime = 0;
  PageHOn = false;
  lastmenuopen = 0;
  MultipleRead = false;
  g_ScorePageLoads = 0;
  // Also drops every link that was set, so they must be put in again; the hooks made by
  // InstallScoreWindowHooks are not touched.
  ScoreWindowLinksInUse() = ScoreWindowLinks{};
}
