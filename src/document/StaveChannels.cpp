// Moving staves between instrument channels, and the automatic page margins.
#include "document/StaveChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Code/Unicode/Utils/UniString.h"
#include "document/InstrumentAbbr.h"
#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/SystemNavigation.h"
#include "platform/Helpers.h"
#include "platform/Msgs.h"
#include "platform/ReadingState.h"

// Preferences: the automatic page margins; the preferences store sets them.
bool g_AutoPageMargins = true;
// Each value is turned into pixels by dividing by 2k in applyDocumentBorders: at 254 dpi k is 0.5,
// so 100 (10 mm) becomes 100 pixels.
int16_t g_PageBorder[4] = {100, 100, 100, 100};

namespace {

void NoOp() {}
// The function-local static gives callers the same set on each call, so button changes made
// through one reference are seen through the next.
InstrumentButtons* HeadlessButtons() {
  static InstrumentButtons buttons;
  return &buttons;
}
// Answering false sends applyDocumentBorders to the position stored in the item instead of a drawn
// one.
bool NoDrawnItem(int, int32_t, int*, int*) { return false; }
// Without a window the "redraw" lays the buttons out again, as drawing does.
void RedrawFromStreams() { SetupInstrumentButtonsFromStreams(); }

// Slot 0 is counted by ScoreSlotCount but is refused here, so the channel moves never take it as a
// source or target.
bool SlotInScore(int slot) { return slot >= 1 && slot < ScoreSlotCount(); }

// Undoes the offset of 4 in menuicon. The result is -1 when the index falls outside the laid-out
// buttons, which includes the moment after FinishMove has set ninstbutts to 0.
int MenuButton() {
  int b = Buttons().menuicon - 4;
  return b >= 0 && b < Buttons().ninstbutts ? b : -1;
}

// What belongs to a slot besides its stream. Moving a slot without these would leave its music
// under another stave's name, line count and brackets.
struct SlotAttrs {
  char16_t name[kInstrumentNameUnits];
  int32_t lines;
  int16_t tab, small, invisible, curly, thick, thin;
};

SlotAttrs GetAttrs(int s) {
  SlotAttrs a;
  std::memcpy(a.name, StaveInstrument[s], sizeof a.name);
  a.lines = StaveNumLines[s];
  a.tab = TabStave[s];
  a.small = SmallStave[s];
  a.invisible = InvisibleStave[s];
  a.curly = CurlyBracketId[s];
  a.thick = ThickSqBracketId[s];
  a.thin = ThinSqBracketId[s];
  return a;
}

// Without withName the target keeps its own instrument name and takes over the rest;
// transferStaveChannels uses this when the target channel is still empty.
void SetAttrs(int s, const SlotAttrs& a, bool withName) {
  if (withName) std::memcpy(StaveInstrument[s], a.name, sizeof a.name);
  StaveNumLines[s] = a.lines;
  TabStave[s] = a.tab;
  SmallStave[s] = a.small;
  InvisibleStave[s] = a.invisible;
  CurlyBracketId[s] = a.curly;
  ThickSqBracketId[s] = a.thick;
  ThinSqBracketId[s] = a.thin;
}

// Buffers, lengths, page-start columns and attributes of two slots.
void SwapSlots(int a, int b) {
  std::swap(manuscriptArea[a], manuscriptArea[b]);
  std::swap(manuscriptArea_H[a], manuscriptArea_H[b]);
  std::swap(manuscriptPtr[a], manuscriptPtr[b]);
  // Page starts are offsets into the slot's buffer, so they must travel with it; left behind, they
  // would index the other stream.
  for (int p = 0; p < kMaxPages; ++p) std::swap(PagePtr[p][a], PagePtr[p][b]);
  SlotAttrs x = GetAttrs(a);
  SetAttrs(a, GetAttrs(b), true);
  SetAttrs(b, x, true);
}

// Moves slot `from` into slot `to` (which must be free of any block).
void MoveSlot(int from, int to) {
  // The block changes owner, it is not copied. A block still held by `to` would be lost here, and
  // `from` is cleared below so that two slots never point at one block.
  manuscriptArea[to] = manuscriptArea[from];
  manuscriptArea_H[to] = manuscriptArea_H[from];
  manuscriptPtr[to] = manuscriptPtr[from];
  for (int p = 0; p < kMaxPages; ++p) PagePtr[p][to] = PagePtr[p][from];
  SetAttrs(to, GetAttrs(from), true);
  manuscriptArea[from] = nullptr;
  manuscriptArea_H[from] = nullptr;
  manuscriptPtr[from] = 0;
}

void RebuildAllPageTables() {
  for (int s = 0; s < ScoreSlotCount() && s < kPageSlots; ++s) setPageStat(s);
}

void Report(int16_t msgno) { Msgs_Report(0, msgno); }

// Returns the first button of that system with this slot, or -1 when the system does not show it.
int ButtonShowing(int sys, int slot) {
  for (int i = 0; i < Buttons().ninstbutts; ++i) {
    if (Buttons().buttgroup[i] == sys && Buttons().buttstave[i] == slot) return i;
  }
  return -1;
}

// Exchanges the two slots' tails from system `sys` of the current page on,
// then swaps the slots whole: each keeps its music from that system on under
// the other's instrument, and earlier systems keep their instruments.
bool ExchangeFromSystem(int a, int b, int sys) {
  int n = ScoreSlotCount();
  if (a == b || n >= kManSlots) return false;
  int32_t as = SystemStart(a, CurrentPage, sys);
  int32_t bs = SystemStart(b, CurrentPage, sys);
  if (as < 0 || bs < 0) return false;
  // The tails run to the end of the stream, so they carry the later systems and pages and the end
  // marks too, not just one system.
  int32_t alen = manuscriptPtr[a] - as;
  int32_t blen = manuscriptPtr[b] - bs;
  // The scratch is the reading set's spare slot.
  if (!MoreManMemT(n, alen + 16)) {
    Report(439);
    return false;
  }
  // Only the shorter stream needs to grow, by the difference. With a 100 long from 40 and b 90
  // long from 60, the tails are 60 and 30, so b grows by 30. Both growths come before any copying,
  // so a failure leaves the music of both slots as it was.
  if ((blen > alen && !MoreManMem(a, blen - alen)) || (alen > blen && !MoreManMem(b, alen - blen))) {
    DisposeManHandleT(n);
    manuscriptPtrT[n] = 0;
    Report(437);
    return false;
  }
  // a's tail is about to be overwritten, so it goes to the scratch first. In the example above a
  // ends at 40 + 30 = 70 and b at 60 + 60 = 120.
  std::memcpy(manuscriptAreaT[n], manuscriptArea[a] + as, static_cast<size_t>(alen));
  std::memcpy(manuscriptArea[a] + as, manuscriptArea[b] + bs, static_cast<size_t>(blen));
  manuscriptPtr[a] = as + blen;
  std::memcpy(manuscriptArea[b] + bs, manuscriptAreaT[n], static_cast<size_t>(alen));
  manuscriptPtr[b] = bs + alen;
  DisposeManHandleT(n);
  manuscriptPtrT[n] = 0;
  SwapSlots(a, b);
  // The tails brought their own later pages to new offsets, so the page starts of both slots have
  // to be worked out again.
  setPageStat(a);
  setPageStat(b);
  // Swapping the slots whole moved the music of earlier systems to the other number, so their
  // buttons follow it. From `sys` on, tail exchange and slot swap cancel out and the numbers stay.
  for (int i = 0; i < Buttons().ninstbutts; ++i) {
    if (Buttons().buttgroup[i] >= sys) continue;
    if (Buttons().buttstave[i] == a) {
      Buttons().buttstave[i] = b;
    } else if (Buttons().buttstave[i] == b) {
      Buttons().buttstave[i] = a;
    }
  }
  return true;
}

// The channels of the buttons after (before) button `b` in its system, in
// button order.
std::vector<int> LaterButtons(int b) {
  // The values are button indexes, which callers turn into slots through buttstave. The scan stops
  // at the first button of another system, so it relies on a system's buttons standing next to
  // each other.
  std::vector<int> out;
  for (int i = b + 1; i < Buttons().ninstbutts && Buttons().buttgroup[i] == Buttons().buttgroup[b]; ++i) out.push_back(i);
  return out;
}
std::vector<int> EarlierButtons(int b) {
  std::vector<int> out;
  for (int i = b - 1; i >= 0 && Buttons().buttgroup[i] == Buttons().buttgroup[b]; --i) out.insert(out.begin(), i);
  return out;
}

// Makes room at `to` for a stave moving down from `from`: the later staves of
// the system up to `to` shift down into free channels, keeping their order.
bool MakeRoomBelow(int b, int from, int to) {
  // First plans the targets, then moves. With from 2, to 4 and later staves in 3 and 5, the
  // targets are max(3, 5) = 5 and max(5, 6) = 6. A target beyond the last slot fails during
  // planning, before any music has moved.
  std::vector<int> later = LaterButtons(b);
  int n = ScoreSlotCount();
  std::vector<int> target(later.size());
  int prev = to;
  int last = from;
  for (size_t i = 0; i < later.size(); ++i) {
    int c = Buttons().buttstave[later[i]];
    if (c <= last) return false;  // not in channel order: no safe shift
    last = c;
    target[i] = std::max(c, prev + 1);
    prev = target[i];
    if (target[i] >= n) return false;
  }
  // Works from the last stave back, so a channel is vacated before the stave above enters it: 5
  // goes to 6, then 3 to 5. In the other order the items of two staves would end up together in
  // one channel.
  for (size_t i = later.size(); i-- > 0;) {
    int c = Buttons().buttstave[later[i]];
    if (target[i] == c) continue;
    if (!transferChannels(c, target[i], Buttons().buttgroup[b])) return false;
    Buttons().buttstave[later[i]] = target[i];
  }
  return true;
}

// The mirror of MakeRoomBelow: targets are planned from the nearest stave upwards and must stay at
// 1 or more. With from 5, to 3 and earlier staves in 2 and 4, stave 4 gets min(4, 2) = 2 and stave
// 2 gets min(2, 1) = 1.
bool MakeRoomAbove(int b, int from, int to) {
  std::vector<int> earlier = EarlierButtons(b);
  std::vector<int> target(earlier.size());
  int prev = to;
  int last = from;
  for (size_t i = earlier.size(); i-- > 0;) {
    int c = Buttons().buttstave[earlier[i]];
    if (c >= last) return false;
    last = c;
    target[i] = std::min(c, prev - 1);
    prev = target[i];
    if (target[i] < 1) return false;
  }
  // Here the topmost stave moves first, 2 to 1 and then 4 to 2, again so that the channel entered
  // has just been vacated.
  for (size_t i = 0; i < earlier.size(); ++i) {
    int c = Buttons().buttstave[earlier[i]];
    if (target[i] == c) continue;
    if (!transferChannels(c, target[i], Buttons().buttgroup[b])) return false;
    Buttons().buttstave[earlier[i]] = target[i];
  }
  return true;
}

// Setting the count to 0 drops the old layout before the redraw, which in the default services
// fills it again. Code that goes on using the buttons must allow for a count still at 0, as the
// step in shiftStaveChannels does.
void FinishMove() {
  g_ScoreWindow.markScoreChanged();
  Buttons().ninstbutts = 0;
  g_ScoreWindow.redrawScoreWindow();
}

// A new slot after `from` for the menu stave of system `sys`.
bool NewInstrumentSlot(int b, int from, int sys) {
  int n = ScoreSlotCount();
  int32_t fs, fe;
  // The new stream copies slot 1's framing, so the system must be one of its.
  if (n >= kMaxScoreSlots || CurrentPage < 1 || CurrentPage > NumPages ||
      sys >= SystemsOnPage(1, CurrentPage) || !SystemRange(from, CurrentPage, sys, &fs, &fe)) {
    Report(438);
    return false;
  }
  // The new stream: the framing of slot 1 on every page, this system's items.
  std::vector<uint8_t> stream;
  // Example: page 1 has two systems, page 2 has one, and the second system of page 1 is moved. The
  // stream becomes 80, items, 80, 88, 80, 88, 90.
  for (int p = 1; p <= NumPages; ++p) {
    int systems = SystemsOnPage(1, p);
    for (int y = 0; y < systems; ++y) {
      if (p == CurrentPage && y == sys) {
        stream.insert(stream.end(), manuscriptArea[from] + fs, manuscriptArea[from] + fe);
      }
      stream.push_back(kEndOfLine);
    }
    stream.push_back(kEndOfPage);
  }
  stream.push_back(kEndOfScore);
  // Leaves 32 bytes per page beyond the items as room to grow, but never asks for less than the
  // stream built above needs.
  int32_t room = (fe - fs) + 32 * NumPages;
  if (room < static_cast<int32_t>(stream.size())) room = static_cast<int32_t>(stream.size());
  // Slot n lies just past the score's last one. It serves as the building place, so a block it may
  // still hold is released first.
  DisposeManHandle(n);
  manuscriptPtr[n] = 0;
  if (!MoreManMem(n, room)) {
    Report(438);
    return false;
  }
  std::memcpy(manuscriptArea[n], stream.data(), stream.size());
  manuscriptPtr[n] = static_cast<int32_t>(stream.size());
  // The new stave looks like the one it came from, apart from its name. The name is copied as raw
  // units, so the last unit is forced to 0 to guarantee an end.
  SlotAttrs attrs = GetAttrs(from);
  std::memcpy(attrs.name, Buttons().newinstBuf, sizeof attrs.name);
  attrs.name[kInstrumentNameUnits - 1] = 0;
  // Shift slots from + 1 and later up by one; the new block lands at from + 1.
  ManHandle* h = manuscriptArea_H[n];
  // The new block is held in locals and slot n cleared, because the first MoveSlot below writes
  // into n and would otherwise drop the block.
  uint8_t* area = manuscriptArea[n];
  int32_t len = manuscriptPtr[n];
  manuscriptArea_H[n] = nullptr;
  manuscriptArea[n] = nullptr;
  manuscriptPtr[n] = 0;
  // Runs from the top down so that each slot lands in one just emptied. With n = 5 and from = 2,
  // slot 4 goes to 5, 3 goes to 4, and the new block takes 3.
  for (int s = n; s > from + 1; --s) MoveSlot(s - 1, s);
  manuscriptArea_H[from + 1] = h;
  manuscriptArea[from + 1] = area;
  manuscriptPtr[from + 1] = len;
  SetAttrs(from + 1, attrs, true);
  openScan.nScoreStaves = n + 1;
  // Buttons must follow the renumbered slots. Button b still shows `from`, so this loop leaves it
  // alone and it is set separately below.
  for (int i = 0; i < Buttons().ninstbutts; ++i) {
    if (Buttons().buttstave[i] > from) ++Buttons().buttstave[i];
  }
  // The items leave `from` after they were copied into the new stream. Slot `from` itself did not
  // shift, so fs and fe still hold.
  RemoveManBytes(from, fs, fe - fs, CurrentPage);
  Buttons().buttstave[b] = from + 1;
  RebuildAllPageTables();
  return true;
}

}  // namespace

// Each pointer gets a function, since callers use them without a null check; only
// instrumentButtons is tested, in Buttons().
ScoreWindowServices DefaultScoreWindowServices() {
  ScoreWindowServices s;
  s.instrumentButtons = HeadlessButtons;
  s.setupInstrumentButtons = SetupInstrumentButtonsFromStreams;
  s.updateScoreWindow = NoOp;
  s.redrawScoreWindow = RedrawFromStreams;
  s.clearStaveSelection = NoOp;
  s.storePageData = NoOp;
  s.markScoreChanged = NoOp;
  s.drawOpenPageInvisibly = NoOp;
  s.drawnItemPosition = NoDrawnItem;
  s.bordersChanged = NoOp;
  return s;
}

ScoreWindowServices g_ScoreWindow = DefaultScoreWindowServices();

InstrumentButtons& Buttons() {
  InstrumentButtons* b = g_ScoreWindow.instrumentButtons ? g_ScoreWindow.instrumentButtons() : nullptr;
  return b ? *b : *HeadlessButtons();
}

// The clamp keeps loops over the slot tables within kMaxScoreSlots, whatever count the scan
// attributes hold; a negative count reads as 0.
int ScoreSlotCount() {
  int n = openScan.nScoreStaves;
  if (n < 0) return 0;
  return n > kMaxScoreSlots ? kMaxScoreSlots : n;
}

void SetupInstrumentButtonsFromStreams() {
  Buttons().ninstbutts = 0;
  int n = ScoreSlotCount();
  if (n < 2) return;
  // Slot 1 decides how many systems the page has, which works because the slots share the same
  // framing.
  int systems = SystemsOnPage(1, CurrentPage);
  for (int y = 0; y < systems; ++y) {
    struct Stave {
      int top, slot;
    };
    std::vector<Stave> staves;
    for (int s = 1; s < n; ++s) {
      int32_t start, end;
      // A slot without items in this system has no stave there and gets no button.
      if (!SystemRange(s, CurrentPage, y, &start, &end) || start == end) continue;
      // A stave without a readable position sorts after the positioned ones: a y stored in two
      // bytes reaches at most 0xFFFF, while slot 3 gets 0x10003 here. Adding s keeps such staves
      // in slot order.
      int top = 0x10000 + s;
      itemcodec::StavePositionFields pos;
      if (itemcodec::DecodeStavePosition(manuscriptArea[s] + start, end - start, ItemVersion(), &pos))
        top = pos.y;
      staves.push_back({top, s});
    }
    std::stable_sort(staves.begin(), staves.end(),
                     [](const Stave& a, const Stave& b) { return a.top < b.top; });
    for (const Stave& st : staves) {
      if (Buttons().ninstbutts >= kMaxInstButtons) return;
      Buttons().buttgroup[Buttons().ninstbutts] = y;
      Buttons().buttstave[Buttons().ninstbutts] = st.slot;
      ++Buttons().ninstbutts;
    }
  }
}

// A slot with no buffer counts as empty, while one outside the score does not, so a false result
// does not prove that there is music.
bool emptyStave(int slot) {
  if (!SlotInScore(slot)) return false;
  const uint8_t* s = manuscriptArea[slot];
  for (int32_t i = 0; s && i < manuscriptPtr[slot]; ++i) {
    if (s[i] != kEndOfLine && s[i] != kEndOfPage && s[i] != kEndOfScore) return false;
  }
  return true;
}

bool instUsedAfterCurrentStaveInSystem(int slot) {
  int b = MenuButton();
  if (b < 0) return false;
  for (int i = b + 1; i < Buttons().ninstbutts; ++i) {
    if (Buttons().buttgroup[i] == Buttons().buttgroup[b] && Buttons().buttstave[i] == slot) return true;
  }
  return false;
}

bool instUsedBeforeCurrentStaveInSystem(int slot) {
  int b = MenuButton();
  if (b < 0) return false;
  for (int i = 0; i < b; ++i) {
    if (Buttons().buttgroup[i] == Buttons().buttgroup[b] && Buttons().buttstave[i] == slot) return true;
  }
  return false;
}

bool isstartstave(int button) {
  if (button < 0 || button >= Buttons().ninstbutts) return false;
  int slot = Buttons().buttstave[button];
  if (!SlotInScore(slot) || !manuscriptArea[slot]) return false;
  // The limit for the search of earlier pages. With a page number outside the table the whole
  // stream is searched, so any music in the slot then rules out a start stave.
  int32_t pageStart = CurrentPage >= 1 && CurrentPage <= kMaxPages
                          ? PagePtr[CurrentPage - 1][slot]
                          : manuscriptPtr[slot];
  if (pageStart > manuscriptPtr[slot]) pageStart = manuscriptPtr[slot];
  for (int32_t i = 0; i < pageStart; ++i) {
    uint8_t c = manuscriptArea[slot][i];
    if (c != kEndOfLine && c != kEndOfPage && c != kEndOfScore) return false;
  }
  // Earlier systems of this same page lie after pageStart, so they are covered through their
  // buttons instead.
  for (int i = 0; i < button; ++i) {
    if (Buttons().buttstave[i] == slot) return false;
  }
  return true;
}

bool isstartgroup(int button) {
  if (!isstartstave(button)) return false;
  int slot = Buttons().buttstave[button];
  const int16_t* ids[3] = {CurlyBracketId, ThickSqBracketId, ThinSqBracketId};
  for (int i = 0; i < Buttons().ninstbutts; ++i) {
    if (i == button || Buttons().buttgroup[i] != Buttons().buttgroup[button]) continue;
    int other = Buttons().buttstave[i];
    if (other < 0 || other >= kPageSlots) continue;
    // An id of 0 means no bracket, so two zeros do not join staves. Sharing any one of the three
    // kinds is enough, and only staves with a button in this system are looked at.
    for (const int16_t* id : ids) {
      if (id[slot] != 0 && id[other] == id[slot] && !isstartstave(i)) return false;
    }
  }
  return true;
}

void doStaveButts() {
  g_ScoreWindow.setupInstrumentButtons();
  g_ScoreWindow.updateScoreWindow();
}

bool transferChannels(int from, int to, int system) {
  if (from == to || !SlotInScore(from) || !SlotInScore(to)) return false;
  int32_t fs, fe, ts, te;
  if (!SystemRange(from, CurrentPage, system, &fs, &fe) ||
      !SystemRange(to, CurrentPage, system, &ts, &te)) {
    return false;
  }
  int32_t len = fe - fs;
  // Growing comes first, before either stream is touched, so a refusal leaves both as they were.
  // The buffer address is read afterwards, in case growing replaced the block.
  if (!MoreManMem(to, len + 16)) {
    Report(437);
    return false;
  }
  uint8_t* dst = manuscriptArea[to];
  // Opens a gap at the system's start; source and destination can overlap, hence memmove. With ts
  // 50, len 20 and 80 bytes in use, bytes 50 to 79 move to 70 and the new items fill 50 to 69.
  // Items already in that system stay, behind the new ones.
  std::memmove(dst + ts + len, dst + ts, static_cast<size_t>(manuscriptPtr[to] - ts));
  std::memcpy(dst + ts, manuscriptArea[from] + fs, static_cast<size_t>(len));
  manuscriptPtr[to] += len;
  MovePageStarts(to, CurrentPage, len);
  RemoveManBytes(from, fs, len, CurrentPage);
  return true;
}

// Takes one of three routes: a new instrument when `to` equals the slot count, an exchange when
// page 1's target stave is shown in the same system and one of the two is a start stave, otherwise
// a move after making room.
void transferStaveChannels(int from, int to) {
  int n = ScoreSlotCount();
  int b = MenuButton();
  if (from == to || b < 0 || !SlotInScore(from) || to < 1 || to > n) return;
  int sys = Buttons().buttgroup[b];

  if (to == n) {
    // Nothing before this stave uses the slot, so renaming it is enough and no new slot is needed.
    // The borders are applied again because the label's length affects the left margin.
    if (isstartstave(b)) {
      Uni_strlcpy(StaveInstrument[from], Buttons().newinstBuf, kInstrumentNameUnits);
      g_ScoreWindow.markScoreChanged();
      doStaveButts();
      applyDocumentBorders(openScan);
      g_ScoreWindow.storePageData();
    } else if (!NewInstrumentSlot(b, from, sys)) {
      return;
    }
    FinishMove();
    return;
  }

  int other = ButtonShowing(sys, to);
  if (other >= 0 && other != b && CurrentPage == 1 && (isstartstave(b) || isstartstave(other))) {
    // The exchange borrows the reading set's spare slot, which the reading
    // task may be writing.
    if (ReadingThread.load() != 0) {
      Report(439);
      return;
    }
    if (!ExchangeFromSystem(from, to, sys)) return;
    // The exchange may have left earlier systems with slots that no longer rise from top to
    // bottom. Each round finds the first such place and exchanges again, with a cap of 200 so that
    // a case that never settles still ends.
    for (int reps = 0;; ++reps) {
      int bad = -1;
      for (int i = 1; i < Buttons().ninstbutts; ++i) {
        if (Buttons().buttgroup[i] == Buttons().buttgroup[i - 1] && Buttons().buttstave[i] < Buttons().buttstave[i - 1]) {
          bad = i;
          break;
        }
      }
      if (bad < 0) break;
      if (reps >= 200) {
        Report(440);
        break;
      }
      // An exchange from this system on renumbers only the systems before
      // it, so disorder at or after it cannot be mended by repeating.
      if (Buttons().buttgroup[bad] >= sys) {
        Report(440);
        break;
      }
      // The stave out of order should come right after the one above it. For neighbours in 5 and 3
      // the partner is 6, or 5 itself when that is the last slot.
      int above = Buttons().buttstave[bad - 1];
      int partner = above + 1 < n ? above + 1 : above;
      if (!ExchangeFromSystem(Buttons().buttstave[bad], partner, sys)) break;
    }
    FinishMove();
    return;
  }

  // An unused channel takes the moved stave's lines, size and brackets but keeps its own
  // instrument name.
  if (emptyStave(to)) SetAttrs(to, GetAttrs(from), false);
  if (from < to) {
    if (!MakeRoomBelow(b, from, to)) {
      Report(441);
      return;
    }
  } else if (!MakeRoomAbove(b, from, to)) {
    Report(442);
    return;
  }
  doStaveButts();
  // Making room and laying out again can change the button order, so the moving stave is looked up
  // by its slot, not by the old index.
  b = ButtonShowing(sys, from);
  if (!transferChannels(from, to, sys)) return;
  if (b >= 0) Buttons().buttstave[b] = to;
  FinishMove();
}

// The distance to - from counts channels free of the system's other staves. With from 2, to 4,
// later staves in 3 and 5 and eight slots, the free ones are 4, 6 and 7, so the second, 6, is the
// target. The steps are then 5 to 6, 3 to 5 and 2 to 4.
void shiftStaveChannels(int from, int to) {
  int n = ScoreSlotCount();
  int b = MenuButton();
  if (from == to || b < 0 || !SlotInScore(from) || !SlotInScore(to)) return;
  int sys = Buttons().buttgroup[b];
  // Each single step moves one stave of the system as the menu's stave; the
  // buttons are laid out again after every step.
  auto step = [&](int k, int i) {
    int kb = ButtonShowing(sys, k);
    if (kb < 0) return false;
    Buttons().menuicon = 4 + kb;
    transferStaveChannels(k, i);
    // transferStaveChannels clears the buttons, and a redraw that does not refill them would leave
    // the next lookup nothing to find.
    if (Buttons().ninstbutts == 0) g_ScoreWindow.setupInstrumentButtons();
    // Points the menu back at the stave being shifted, which sits in `i` once it has moved itself.
    // The instUsed tests in the loops below depend on this.
    int mb = ButtonShowing(sys, k == from ? i : from);
    Buttons().menuicon = 4 + (mb >= 0 ? mb : 0);
    return true;
  };
  if (from < to) {
    int count = 0, target = -1;
    for (int i = from + 1; i < n; ++i) {
      if (!instUsedAfterCurrentStaveInSystem(i) && ++count == to - from) {
        target = i;
        break;
      }
    }
    // Fills free channels from the target back towards `from`, each with the nearest occupied one
    // before it. When too few channels are free, target stays -1 and nothing moves, but the
    // closing border and redraw calls still run.
    for (int i = target; target > 0 && i > from; --i) {
      if (instUsedAfterCurrentStaveInSystem(i)) continue;
      int k = i - 1;
      while (k > from && !instUsedAfterCurrentStaveInSystem(k)) --k;
      if (!step(k, i) || k == from) break;
    }
  } else {
    // The same upwards: with from 5, to 3 and earlier staves in 2 and 4, the second free channel
    // is 1, and the steps are 2 to 1, 4 to 2 and 5 to 3.
    int count = 0, target = -1;
    for (int i = from - 1; i >= 1; --i) {
      if (!instUsedBeforeCurrentStaveInSystem(i) && ++count == from - to) {
        target = i;
        break;
      }
    }
    for (int i = target; target > 0 && i < from; ++i) {
      if (instUsedBeforeCurrentStaveInSystem(i)) continue;
      int k = i + 1;
      while (k < from && !instUsedBeforeCurrentStaveInSystem(k)) ++k;
      if (!step(k, i) || k == from) break;
    }
  }
  g_ScoreWindow.clearStaveSelection();
  setupPageBorders();
  g_ScoreWindow.storePageData();
  g_ScoreWindow.redrawScoreWindow();
}

void applyDocumentBorders(readscanattr& r) {
  if (!g_AutoPageMargins || r.nObjRects <= 0 || pagenstaves <= 0 || r.dpi <= 0) return;
  const bool reading = &r == &readScan;
  // Units of 0.2 mm per pixel, the unit of page size and stored positions. At 254 dpi k is 0.5, so
  // 100 pixels are 50 units, or 10 mm.
  const double k = 127.0 / r.dpi;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool any = false;
  int nrects = std::min<int>(r.nObjRects, kMaxObjRects);
  for (int i = 0; i < nrects; ++i) {
    const ObjRect& o = r.objRects[i];
    // Rectangles with a negative x1 take no part, neither in this extent nor in the shift further
    // down.
    if (o.x1 < 0) continue;
    if (!any) {
      minX = o.x1, maxX = o.x2, minY = o.y1, maxY = o.y2;
      any = true;
    }
    minX = std::min<int>(minX, o.x1);
    maxX = std::max<int>(maxX, o.x2);
    minY = std::min<int>(minY, o.y1);
    maxY = std::max<int>(maxY, o.y2);
  }
  if (!any) return;
  int nst = std::min(pagenstaves, kPageRecordStaves);
  for (int i = 0; i < nst; ++i) {
    const StaveData& st = pagestaves[i];
    int chars = 0;
    bool bracketed = false;
    if (i < Buttons().ninstbutts && Buttons().buttstave[i] >= 0 && Buttons().buttstave[i] < kPageSlots) {
      int slot = Buttons().buttstave[i];
      // Space for the label left of the stave: the full name for a start group, else the
      // abbreviation. Button i is taken to belong to page stave i.
      const char16_t* label = isstartgroup(i) ? StaveInstrument[slot] : instAbbr(StaveInstrument[slot]);
      chars = static_cast<int>(Uni_strlen(label));
      bracketed = CurlyBracketId[slot] || ThickSqBracketId[slot] || ThinSqBracketId[slot];
    }
    // At 254 dpi a label of 8 characters gets 8 * 254 / 17 = 119 pixels, and the minimum is 20
    // pixels, or 2 mm. A bracket adds a tenth of an inch.
    int width = std::max(chars * r.dpi / 17, static_cast<int>(20 / (2 * k)));
    if (bracketed) width += r.dpi / 10;
    minX = std::min(minX, st.left - width);
    maxX = std::max<int>(maxX, st.right);
    minY = std::min(minY, st.top - r.dpi / 2);
    maxY = std::max(maxY, st.bottom + r.dpi / 2);
  }
  // From here on minX and minY include the margin and are the distance the origin moves.
  minX -= static_cast<int>(g_PageBorder[1] / (2 * k));
  minY -= static_cast<int>(g_PageBorder[0] / (2 * k));
  int newOriginX = r.originX + minX;
  int newOriginY = r.originY + minY;
  // minX already holds the left margin, so only the right one is added. At 254 dpi, with maxX
  // 1900, minX 100 and a border of 100, this gives (100 + 1900 - 100) * 0.5 = 950 units, or 190
  // mm.
  int newWidth = static_cast<int>((g_PageBorder[3] / (2 * k) + maxX - minX) * k);
  int newHeight = static_cast<int>((g_PageBorder[2] / (2 * k) + maxY - minY) * k);
  bool changed = newOriginX != r.originX || newOriginY != r.originY ||
                 newWidth != r.pageWidth || newHeight != r.pageHeight;
  r.originX = newOriginX;
  r.originY = newOriginY;
  r.pageWidth = newWidth;
  r.pageHeight = newHeight;
  if (changed) {
    // Coordinates count from the page origin, so when the origin moves by minX they must drop by
    // the same amount to stay on the same spot: 100 becomes 70 for a move of 30.
    auto move16 = [](int16_t& v, int by) { v = static_cast<int16_t>(v - by); };
    for (int i = 0; i < nrects; ++i) {
      ObjRect& o = r.objRects[i];
      if (o.x1 < 0) continue;
      move16(o.x1, minX);
      move16(o.x2, minX);
      move16(o.y1, minY);
      move16(o.y2, minY);
    }
    for (int i = 0; i < nst; ++i) {
      StaveData& st = pagestaves[i];
      move16(st.left, minX);
      move16(st.right, minX);
      move16(st.midX, minX);
      move16(st.top, minY);
      move16(st.bottom, minY);
      move16(st.midTop, minY);
    }
    // Stored page positions of this page's absolute texts and staves.
    const int version = ItemVersion();
    const int h = MiscHeaderSize(version);
    int slots = std::min(reading ? r.nScoreStaves : ScoreSlotCount(), kPageSlots);
    for (int s = 0; s < slots; ++s) {
      uint8_t* a = reading ? manuscriptAreaT[s] : manuscriptArea[s];
      int32_t len = reading ? manuscriptPtrT[s] : manuscriptPtr[s];
      if (!a) continue;
      // In the reading set the walk starts at the head of the stream; in the live set at the
      // current page. A page number outside the table gives len, so the loop does not run.
      int32_t off = reading ? 0 : (CurrentPage >= 1 && CurrentPage <= kMaxPages
                                        ? PagePtr[CurrentPage - 1][s] : len);
      while (off < len && a[off] != kEndOfPage && a[off] != kEndOfScore) {
        int n = ItemLengthAt(a, len, off, version);
        if (n == 0) break;
        int sub = a[off] >> 3;
        // The low three bits hold the kind and the rest the subtype. The length test makes sure
        // that the four position bytes after the header belong to this item before they are
        // rewritten.
        if ((a[off] & 7) == kItemMisc && n >= h + 4 &&
            (IsAbsoluteTextSubtype(sub) || sub == kMiscStavePosition)) {
          uint8_t* p = a + off + h;
          int px, py;
          if (!reading && g_ScoreWindow.drawnItemPosition(s, off, &px, &py)) {
            px = std::max(px, 0);
            py = std::max(py, 0);
          } else {
            double fx = (p[0] | (p[1] << 8)) / k - minX;
            double fy = (p[2] | (p[3] << 8)) / k - minY;
            // Rounding up offsets the truncation when converting back. At 300 dpi a stored 100 is
            // 236.2 pixels; 237 converts back to 100, while 236 would give 99.
            px = static_cast<int>(std::ceil(std::max(fx, 0.0)));
            py = static_cast<int>(std::ceil(std::max(fy, 0.0)));
          }
          // The position is stored as two bytes, low byte first, so larger values are capped at
          // 0xFFFF rather than wrapping round.
          int vx = std::min(static_cast<int>(px * k), 0xFFFF);
          int vy = std::min(static_cast<int>(py * k), 0xFFFF);
          p[0] = static_cast<uint8_t>(vx);
          p[1] = static_cast<uint8_t>(vx >> 8);
          p[2] = static_cast<uint8_t>(vy);
          p[3] = static_cast<uint8_t>(vy >> 8);
        }
        off += n;
      }
    }
  }
  // The buttons belong to the open page, so they are left alone while the reading set is handled.
  if (!reading) {
    Buttons().ninstbutts = 0;
    g_ScoreWindow.bordersChanged();
  }
}

void setupPageBorders() {
  if (!g_AutoPageMargins) return;
  // Must come before the borders are applied, since those ask for the drawn positions of items.
  g_ScoreWindow.drawOpenPageInvisibly();
  applyDocumentBorders(openScan);
}
