/*
 * Finds a page's staves through a replaceable engine and turns the results into stave records and
 * line tables. FindStaves checks for ink, runs the engine under its lock, copies the results out
 * before releasing it, regroups the staves into systems from the page's ink, drops those of three
 * lines or fewer and marks the scan with a message where one applies. It uses checkResolution as a
 * plain test; given a buffer, that function also composes advice. SetStaveGapForOneLineStaves
 * works apart, on records already filled, and estimates a spacing that a single line cannot
 * supply.
 */
#include "reading/StaveFinding.h"

#include <cstring>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Onebpp.h"
#include "Code/Varden/Varden.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "imageinput/Progress.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"
#include "reading/StaveGeometry.h"

bool g_ReadingDottedStavelinePaper = false;
bool ShowPercussionStavesWarning = true;
ReadingProgressHooks g_ReadScanProgress;

namespace {

void ReleaseEngine() {
  onebpp_tidyup();
  DeinitialiseVarden();
}

const StaveFinderEngine kEngine = {
    InitialiseVarden,      onebpp_tallowmerebmpsetup, VardenFindFiveLineStaves,
    findstav_nofstaves,    findstav_noflines,         findstav_systemnum,
    findstav_leftposn,     findstav_rightposn,        findstav_lineposn,
    findstav_linethickness, findstav_lineedgestddev,  ReleaseEngine,
};
const StaveFinderEngine* g_engine = &kEngine;

void NoProgress(int) {}
void DialogProgress(int percent) { UpdateProgressDialog(percent); }
int CarryOn(int flag) { return MTcheck(unsigned(flag)); }

// Marks scan `index` with a pending message for `reason`.
void MarkScan(int index, int reason) {
  // The reason goes into bits 8 to 15 and replaces any earlier one; an index outside the scan list
  // is ignored.
  if (index < 0 || index >= nScans) return;
  ScanList[index].flags = (ScanList[index].flags & ~0xFF00u) | SCANFLAG_STAVE_MESSAGE | (uint32_t(reason & 0xFF) << 8);
}

}  // namespace

const StaveFinderEngine& EngineStaveFinder() { return *g_engine; }
// The table is kept by pointer, so it must outlive its use; null restores the built-in engine.
void SetStaveFinderEngine(const StaveFinderEngine* engine) { g_engine = engine ? engine : &kEngine; }

bool FindStaves(const char* bits, int words, int rows, stave* staves, int* count, readscanattr* page) {
  const StaveFinderEngine& e = *g_engine;
  const PageBits img = PageBitsOf(page);
  // `words` is one less than a row's 32-bit words. Likewise `rows`, used only without an image, is
  // one less than the number of rows.
  const long rowBytes = long(words) * 4 + 4;
  const int width = img.bits ? img.width : int(rowBytes * 8);
  const int height = img.bits ? img.height : rows + 1;
  const bool shown = page == &openScan;
  *count = 0;

  // Blank page: the engine is left alone.
  bool any = false;
  for (int r = 0; r < height && !any; ++r)
    for (int c = 0; c < width / 8; ++c)
      if (bits[r * rowBytes + c]) {
        any = true;
        break;
      }
  // Returns before the engine, the dialog or the scan's message flags are touched.
  if (!any) return false;

  // The hooks serve only the page being read, and only when both are set.
  const bool reading = page == &readScan && g_ReadScanProgress.start && g_ReadScanProgress.report;
  if (reading) g_ReadScanProgress.start();
  if (shown) {
    OpenProgressDialog(kMsgFindingStaves, false, false);
    Hourglass_On();
  }
  auto closeShown = [&] {
    if (shown) {
      Hourglass_Off();
      CloseProgressDialog();
    }
  };

  // Held until the last result has been copied: the getters answer from the engine's state, so
  // their calls must come before its release.
  varden_lock();
  if (e.initialise() != 0) {
    e.release();
    varden_unlock();
    closeShown();
    char16_t text[256];
    UniLoadString(nullptr, kMsgEngineSetUpFailed, text, 256);
    Error_Report(0, text);
    return false;
  }
  bool done = false;
  bool cut = false;  // the engine found staves beyond the page's 13
  int n = 0;
  // The finder's finishing step fails when it ran to its end but kept no
  // stave (or only ones too big to be staves): a page without music.
  bool noMusic = false;
  // Setup answers null on success.
  if (e.setup(reinterpret_cast<const unsigned char*>(bits), width, height,
              g_ReadingDottedStavelinePaper ? 1 : 0) == nullptr) {
    const int result = e.find(1, reading ? g_ReadScanProgress.report : shown ? DialogProgress : NoProgress, CarryOn);
    done = result == 0;
    noMusic = result == kFinderFinishFailed;
  }
  if (done) {
    const int found = e.nofstaves();
    int i = 0;
    // i runs over engine staves and n over records; they part when two engine staves make one
    // record.
    for (; i < found && n < kPageStaves; ++i) {
      stave& r = staves[n];
      std::memset(&r, 0, sizeof r);
      const int lines = e.noflines(i);
      r.nlines = int16_t(lines);
      r.kind = uint16_t(lines == 4 || lines == 6 ? 1 : lines <= 3 ? 2 : 0);
      r.group = int16_t(e.systemnum(i));
      r.ingroup = int16_t(n == 0 || e.systemnum(i) != staves[n - 1].group ? 0 : staves[n - 1].ingroup + 1);
      // A next stave whose top line is no lower than this one's middle line lies beside it, so the
      // two are halves of one stave. With lines at rows 100, 110, 120, 130 and 140, a next top at
      // 104 joins and one at 200 does not.
      const bool split = i + 1 < found && e.lineposn(i + 1, 0, 0) <= e.lineposn(i, lines / 2, 0);
      const int l0 = e.leftposn(i), r0 = e.rightposn(i);
      int l1 = l0, r1 = r0;
      if (split) {
        l1 = e.leftposn(i + 1);
        r1 = e.rightposn(i + 1);
        const int top0 = e.lineposn(i, 0, 0), top1 = e.lineposn(i + 1, 0, 0);
        const int bot0 = e.lineposn(i, lines - 1, 0), bot1 = e.lineposn(i + 1, e.noflines(i + 1) - 1, 0);
        r.xst = int16_t(l0 < l1 ? l0 : l1);
        r.xen = int16_t(r0 > r1 ? r0 : r1);
        r.y1 = int16_t(top0 < top1 ? top0 : top1);
        r.y2 = int16_t(bot0 > bot1 ? bot0 : bot1);
        // Mean of the two halves' thicknesses, each widened by its edge deviation; the sum stays
        // in fixed point until the end.
        r.thick = int16_t(fxdpttoint((e.linethickness(i) + e.lineedgestddev(i) + e.linethickness(i + 1) +
                                      e.lineedgestddev(i + 1)) / 2));
        // Halves spanning 50 to 900 and 920 to 1800 give a stave from 50 to 1800 with its break
        // from 900 to 920.
        r.splitxen = int16_t(r0 < r1 ? r0 : r1);
        r.splitxst = int16_t(l0 > l1 ? l0 : l1);
      } else {
        r.xst = int16_t(l0);
        r.xen = int16_t(r0);
        r.y1 = int16_t(e.lineposn(i, 0, 0));
        r.y2 = int16_t(e.lineposn(i, lines - 1, 0));
        r.thick = int16_t(fxdpttoint(e.linethickness(i) + e.lineedgestddev(i)));
        r.splitxen = r.splitxst = -1;
      }
      for (int j = 0; j < lines && j < kMaxStaveLines; ++j)
        for (int k = 0; k < kLineTableSamples; ++k) {
          // Samples lie 1/1024 of the stave's width apart: on a stave from 100 to 2148, sample 10
          // is column 120.
          const int c = r.xst + int(k * double(r.xen - r.xst) / 1024 + 0.5);
          int half = i, col = c;
          // A column in neither half, such as one in the break, takes stave i's row at its last
          // column.
          if (c >= l0 && c < r0) half = i;
          else if (split && c >= l1 && c < r1) half = i + 1;
          else col = r0 - 1;
          // Offsets are from y1, which for a split stave is the higher of the two tops, so the
          // lower half's offsets include the difference.
          page->lineTables[n][j][k] = int16_t(e.lineposn(half, j, col) - r.y1);
        }
      r.xmid = int16_t((r.xst + r.xen) / 2);
      r.ymid = r.yend = r.y1;
      page->hasLineTable[n] = 1;
      page->irregular[n] = 0;
      ++n;
      if (split) ++i;
    }
    // Engine staves past the page's 13 records are not read: the scan's
    // message says so.
    cut = i < found;
  }
  e.release();
  varden_unlock();

  // Systems: staves joined at their left ends across nine tenths of the gap.
  if (n > 0) staves[0].group = 0;
  // Search margin beside the staves' left ends: 18 columns at 300 dpi.
  const int t = page->dpi / 16;
  int m = n > 0 ? staves[0].xst : 0, group = 0;
  for (int k = 1; k < n; ++k) {
    // m is the leftmost start in the current system; the strip searched for ink runs from there to
    // the lower stave's start, plus the margins.
    if (staves[k].xst < m) m = staves[k].xst;
    const int gapRows = staves[k].y1 - staves[k - 1].y2;
    int inked = 0;
    for (int y = staves[k - 1].y2 + 1; y <= staves[k].y1; ++y) {
      if (y < 0 || y >= height) continue;
      int from = m - t;
      if (from < 0) from = 0;
      // Whole bytes are tested, so the strip starts on a multiple of 8, and one inked byte is
      // enough for the row.
      from = (from / 8) * 8;
      int to = staves[k].xst + t;
      if (to > width) to = width;
      for (int c = from / 8; c * 8 < to; ++c)
        if (bits[y * rowBytes + c]) {
          ++inked;
          break;
        }
    }
    // Of 100 rows between two staves, 90 inked ones join them and 89 do not. Staves with no rows
    // between them start a new system, which also avoids a division by zero.
    if (gapRows <= 0 || inked * 100 / gapRows <= 89) {
      ++group;
      m = staves[k].xst;
    }
    // Replaces the engine's system number.
    staves[k].group = int16_t(group);
  }
  closeShown();

  const int scan = page == &readScan ? ReadingPage : currScan;
  // Clears what an earlier search left before a new reason can be set below.
  if (scan >= 0 && scan < nScans) ScanList[scan].flags &= ~(SCANFLAG_STAVE_MESSAGE | 0xFF00u);

  // Staves of three lines or fewer go, with their tables.
  bool removed = false;
  // k stays put after a removal, because the next stave has moved into its place. System numbers
  // were given before this and are not closed up.
  for (int k = 0; k < n;) {
    if (staves[k].nlines > 3) {
      ++k;
      continue;
    }
    for (int q = k; q + 1 < n; ++q) {
      staves[q] = staves[q + 1];
      std::memcpy(page->lineTables[q], page->lineTables[q + 1], sizeof page->lineTables[q]);
      page->hasLineTable[q] = page->hasLineTable[q + 1];
      page->irregular[q] = page->irregular[q + 1];
    }
    --n;
    removed = true;
  }
  // Later reasons override earlier ones: poor resolution replaces too many staves, which replaces
  // removed staves. After a finished search, the no-staves reason is used only when no other is
  // set.
  int reason = -1;
  if (removed && ShowPercussionStavesWarning) reason = kReasonStavesRemoved;
  bool warn = false;
  if (cut) {
    reason = kReasonTooManyStaves;
    warn = true;
  }
  if (!done) {
    // Only a finder stopped or failed early says nothing; a page in which
    // it found no stave gets the no-staves message like one whose staves
    // were all dropped.
    n = 0;
    reason = noMusic ? kReasonNoStaves : -1;
    warn = noMusic;
  } else {
    if (n == 0) {
      if (reason < 0) reason = kReasonNoStaves;
      warn = true;
    }
    if (!checkResolution(nullptr, 0, staves, n, page->dpi)) {
      reason = kReasonResolution;
      warn = true;
    }
  }
  if (reason >= 0) MarkScan(scan, reason);
  if (warn && nDodgyPages <= kMaxScans - 1) DodgyPage[nDodgyPages++] = scan;
  *count = n;
  // True means that the engine finished, so it can come with a count of 0.
  return done;
}

namespace {

// Appends to a caller's buffer, never past its end.
struct Composer {
  char16_t* text;
  int capacity;
  int used = 0;
  void Add(const char16_t* s) {
    // Leaves room for the terminator and cuts the text short when the buffer is full.
    for (; *s && used < capacity - 1; ++s) text[used++] = *s;
    text[used] = 0;
  }
  void AddMessage(int msg) {
    char16_t buf[512];
    Msgs_Lookup(int16_t(msg), buf, 512);
    Add(buf);
  }
  // `units` excludes the terminator; the local buffer limits it to 31.
  void AddString(int id, int units) {
    char16_t buf[32];
    UniLoadString(nullptr, unsigned(id), buf, units + 1 < 32 ? units + 1 : 32);
    Add(buf);
  }
  void AddNumber(int v) {
    const std::string s = std::to_string(v);
    char16_t buf[16];
    size_t i = 0;
    for (; i < s.size() && i < 15; ++i) buf[i] = char16_t(s[i]);
    buf[i] = 0;
    Add(buf);
  }
};

}  // namespace

// True when no stave of more than three lines measures under 40 px from top to bottom line. Null
// `staves` takes the open scan's summary and ignores `count`.
bool checkResolution(char16_t* text, int capacity, const stave* staves, int count, int dpi) {
  int heights[kPageRecordStaves], lines[kPageRecordStaves];
  if (!staves) {
    count = openScan.nStaves < kPageRecordStaves ? openScan.nStaves : kPageRecordStaves;
    for (int i = 0; i < count; ++i) {
      heights[i] = openScan.staves[i].bottom - openScan.staves[i].top;
      lines[i] = openScan.staves[i].lines;
    }
  } else {
    if (count > kPageRecordStaves) count = kPageRecordStaves;
    for (int i = 0; i < count; ++i) {
      heights[i] = staves[i].y2 - staves[i].y1;
      lines[i] = staves[i].nlines;
    }
  }
  int small[kPageRecordStaves], nSmall = 0, h = 0;
  for (int i = 0; i < count; ++i)
    if (lines[i] > 3 && heights[i] < 40) {
      // The smallest stave sets the advice, and stave numbers are counted from 1 for the reader.
      if (nSmall == 0 || heights[i] < h) h = heights[i];
      small[nSmall++] = i + 1;
    }
  if (nSmall == 0) return true;
  if (!text || capacity <= 0) return false;
  Composer out{text, capacity};
  text[0] = 0;
  if (!justscanned && scannedFile[0]) {
    out.Add(Str_LeafName(scannedFile));
    out.AddString(614, 16);
  }
  // The resolution at which the smallest stave would reach 40 px: 25 px at 200 dpi gives 320,
  // rounded to 300.
  const int c = dpi * 40 / (h > 0 ? h : 1);
  int R = c % 100 <= 49 ? c - c % 100 : c - c % 100 + 100;
  // Rounding can fall back to the current value: 34 px at 200 dpi gives 235, then 200, raised here
  // to 300.
  if (R <= dpi) R = dpi + 100;
  if (R > 400) R = 400;
  // From 400 dpi up, the cap leaves nothing higher to suggest.
  if (R <= dpi) return false;
  if (nSmall == count) {
    out.AddMessage(498);
    out.AddString(615, 8);
  } else {
    out.AddMessage(nSmall > 1 ? 505 : 506);
    out.AddString(615, 8);
    // Neighbouring staves are merged into ranges: 1, 2, 3 and 5 become the range 1 to 3, then 5
    // alone.
    for (int i = 0; i < nSmall;) {
      int j = i;
      while (j + 1 < nSmall && small[j + 1] == small[j] + 1) ++j;
      if (i > 0) out.AddString(624, 8);
      out.AddNumber(small[i]);
      if (j > i) {
        out.AddString(621, 8);
        out.AddNumber(small[j]);
      }
      i = j + 1;
    }
    out.AddString(615, 8);
    out.AddMessage(nSmall > 1 ? 499 : 500);
    out.AddString(615, 8);
  }
  if (R == 200 || R == 300 || R == 400) {
    out.AddMessage(R == 200 ? 501 : R == 300 ? 502 : 503);
    out.AddString(615, 8);
    out.AddMessage(508);
  } else {
    out.AddMessage(504);
    out.AddNumber(R);
    out.AddString(615, 8);
    out.AddMessage(507);
  }
  return false;
}

// Only the first one-line stave gets a spacing, and only when no stave has more than three lines.
void SetStaveGapForOneLineStaves(stave* staves, int count, int dpi, long headHeightSum, int heads) {
  if (count <= 0) return;
  int first = -1;
  for (int i = 0; i < count; ++i) {
    if (staves[i].nlines > 3) return;
    if (staves[i].nlines == 1 && first < 0) first = i;
  }
  if (first < 0) return;
  stave& st = staves[first];
  // Integer division: 300 dpi gives 25 and 200 dpi gives 16. This value stands when no heads were
  // measured.
  st.gap1 = double(dpi / 12);
  // The heads' mean height plus half a line (in reals: 20-px heads on
  // 3-px lines give 22).
  if (heads > 0) st.gap1 = double(int(double(headHeightSum) / heads + st.thick / 2.0 + 0.5));
}
