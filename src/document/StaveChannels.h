// Stave channels and document borders.
//
// A stave slot is also its instrument's channel: every system puts the music
// of one instrument in the same slot, which carries the instrument's name and
// attributes. The instrument buttons of the score window (one per drawn
// stave, top to bottom, system by system) let the user move one system's
// stave to another channel or give it a new instrument; these are the moves.
// After them, and whenever the layout changes, the page's automatic margins
// are recomputed from its content (applyDocumentBorders).
//
// Every move keeps the framing of every slot: one 0x80 per system of every
// page, one 0x88 per page, 0x90 at the end.
//
// Main thread only. Exchanging channels uses the reading set's spare slot as
// scratch, so it is refused while a page is being read.
#ifndef TALLOWMERE_DOCUMENT_STAVECHANNELS_H
#define TALLOWMERE_DOCUMENT_STAVECHANNELS_H

#include <cstdint>

#include "document/PageRecord.h"

constexpr int kMaxInstButtons = 13 * 32;

// Instrument buttons of the shown page, which the score window keeps.
struct InstrumentButtons {
  int ninstbutts = 0;
  int buttgroup[kMaxInstButtons] = {};  // system (0-based on the page)
  int buttstave[kMaxInstButtons] = {};  // slot
  int menuicon = 0;                     // 4 + the button whose menu was used
  char16_t newinstBuf[32] = {};         // the new instrument's name
};

// Preferences: automatic page margins, and the margins in 0.1 mm (top,
// left, bottom, right).
extern bool g_AutoPageMargins;
extern int16_t g_PageBorder[4];

// What the channel moves and borders need from the score window and the page
// store. The defaults work on the streams alone: the buttons are laid out
// from the stave-position items of the current page (top to bottom by their
// y), and drawing, selection and page-data storing do nothing. The window
// and page-store code install theirs at start-up.
struct ScoreWindowServices {
  InstrumentButtons* (*instrumentButtons)();  // the window's buttons
  void (*setupInstrumentButtons)();  // fills ninstbutts, buttgroup, buttstave
  void (*updateScoreWindow)();       // a window-update event to the score window
  void (*redrawScoreWindow)();       // redraw at once
  void (*clearStaveSelection)();
  void (*storePageData)();           // the open page's data, to the page store
  void (*markScoreChanged)();
  void (*drawOpenPageInvisibly)();   // brings the drawn-object table up to date
  // The drawn box's left and top (image pixels) of the item at `offset` of
  // `slot`; false when the item is not in the drawn-object table.
  bool (*drawnItemPosition)(int slot, int32_t offset, int* x, int* y);
  // After new borders on the open page: zoom to fit or recompute the extent.
  void (*bordersChanged)();
};
extern ScoreWindowServices g_ScoreWindow;
// The buttons of g_ScoreWindow (the defaults keep one set of their own).
InstrumentButtons& Buttons();
// The stream-based button layout of the defaults.
void SetupInstrumentButtonsFromStreams();
// The services as they start.
ScoreWindowServices DefaultScoreWindowServices();

// Slot count of the score (slot 0 included).
int ScoreSlotCount();

// True for a slot 1 .. count - 1 whose stream holds only 0x80, 0x88, 0x90.
bool emptyStave(int slot);
// Whether a button after (before) the menu's button, in its system, shows
// `slot`.
bool instUsedAfterCurrentStaveInSystem(int slot);
bool instUsedBeforeCurrentStaveInSystem(int slot);
// The button's slot is in use, holds only end markers before the current
// page, and no earlier button of the page shows it.
bool isstartstave(int button);
// The button's stave and every stave joined to it by a bracket are start
// staves.
bool isstartgroup(int button);

// Rebuilds the buttons and sends the score window an update.
void doStaveButts();
// Moves the items of system `system` of the current page from slot `from`
// to the start of that system in `to`, keeping both slots' page starts.
// Message 437 when `to` cannot grow; false also when either slot lacks
// that system.
bool transferChannels(int from, int to, int system);
// The button menu's action: the menu's stave moves from channel `from` to
// `to` (to = the slot count: a new instrument named newinstBuf).
void transferStaveChannels(int from, int to);
// Moves the menu's stave from channel `from` to `to` in single steps that
// keep the system's other staves in order, then re-applies the borders,
// stores the page data and redraws.
void shiftStaveChannels(int from, int to);

// Recomputes the page's origin and size from its content (automatic margins
// on, rectangles and staves present, dpi above 0; else nothing changes).
// `r` is openScan (the current page of the live set) or readScan (the page
// being read, in the reading set).
void applyDocumentBorders(readscanattr& r);
// With automatic margins: draws the open page invisibly and applies the
// borders to it.
void setupPageBorders();

#endif
