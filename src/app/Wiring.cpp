// What each hook gets in the program. The preferences store is not here
// yet; the shown page and the instrument buttons keep the page store's and
// the channel moves' own state.
#include "app/Wiring.h"

#include <algorithm>

#include "app/Startup.h"
#include "app/ObjectDialogWiring.h"

#include <algorithm>
#include <functional>
#include <string>

#include "document/PageStoreLinks.h"
#include "host/Events.h"
#include "host/Window.h"
#include "document/StaveChannels.h"
#include "editor/EditBlock.h"
#include "editor/Editor.h"
#include "editor/ReadPageFlags.h"
#include "editor/RestVisibility.h"
#include "editor/HitTests.h"
#include "editor/KeyCommands.h"
#include "editor/Keypad.h"
#include "editor/ObjectDrags.h"
#include "editor/SelectionRedraw.h"
#include "editor/ScoreClicks.h"
#include "imageinput/OpenQueue.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"
#include "rendering/EditorState.h"
#include "platform/Pointer.h"
#include "platform/WindowLayer.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadingTask.h"
#include "rendering/MusicFont.h"
#include "rendering/OutimageHeight.h"
#include "rendering/DetailDrawing.h"
#include "rendering/RedrawEntry.h"
#include "rendering/ScoreRenderer.h"
#include "ui/AppDispatch.h"
#include "ui/DialogBoxes.h"
#include "ui/DocumentWindows.h"
#include "ui/FileDialogs.h"
#include "ui/Help.h"
#include "ui/KeypadPalette.h"
#include "ui/MenuBarView.h"
#include "ui/ObjectDialogs.h"
#include "ui/PerformanceView.h"
#include "ui/Playback.h"
#include "ui/PointerTracking.h"
#include "ui/PrintDialog.h"
#include "ui/PrefsDialogs.h"
#include "ui/Scanned.h"
#include "ui/ScoreDrags.h"
#include "ui/ScoreWindow.h"
#include "ui/StaveEditor.h"
#include "ui/Scrolling.h"
#include "ui/TestDump.h"
#include "ui/Startup.h"
#include "ui/ViewPages.h"
#include "ui/WindowAnswers.h"
#include "ui/WindowStandIns.h"

namespace {

// The window layer's dialogs that a click in the score window opens; one
// whose opener is not there yet records its name.
void OpenClickDialog(const char* name) {
  AppCommandHooks& h = AppCommandHooksInUse();
  const std::string n = name;
  if (n == "OpenInstSetupDlg") return OpenInstSetupDlg();
  const std::function<void()>* open = n == "OpenClefDlg"        ? &h.OpenClefDlg
                                      : n == "OpenKeysigDlg"    ? &h.OpenKeysigDlg
                                      : n == "OpenTimesigDlg"   ? &h.OpenTimesigDlg
                                      : n == "OpenMultirestDlg" ? &h.OpenMultirestDlg
                                                                : nullptr;
  if (open && *open) (*open)();
  else AppStandIns().push_back(n);
}

// The score window's clicks are the editor's; the menus, dialogs, drags
// and the keypad they reach are the windows'.
void InstallScoreClicks() {
  g_EditorAnswers.outputClicked = ScoreWindowClicked;
  ScoreClickLinks& c = g_ScoreClickLinks;
  c.popUpMenu = [](MenuRef menu, int x, int y) { return PopUpMenuSelect(menu, int16_t(y), int16_t(x), 0); };
  c.menuCommand = [](int32_t command) { DispatchCommand(command); };
  c.setLastMenu = [](int id) { lastmenuopen = id; };
  c.menuSelected = [](event_pollblock* block) { MenuSelected(block, nullptr); };
  c.openDialog = OpenClickDialog;
  c.pointerInside = [] { return inoutput; };
  c.enterOutput = enterOutput;
  c.dragBegin = [](event_pollblock* block, bool onEditItem) {
    return g_EditorAnswers.outputDragBegin && g_EditorAnswers.outputDragBegin(block, onEditItem);
  };
  c.keypadLit = [](int code) { return code >= 0 && code < 256 && CavButtOn[code]; };
  c.ClearCavButts = ClearCavButts;
  c.setCavKeypad = setCavKeypad;
  c.applyEditing = applyEditing;
  c.redrawNow = [] {
    if (outputWin > 9) Window_ForceWholeImmediateRedraw(outputWin);
  };
  c.arrowPointer = [] { GFX_SetPtr(ptr_default); };
  c.setOutputPtr = [] { setOutputPtr(); };
}

}  // namespace

void InstallProgramHooks() {
  g_PageStoreHooks = PageStoreHooks();
  g_ScoreWindow = DefaultScoreWindowServices();
  // The shown page is laid out and drawn by the page drawing, and a save
  // asks its bad-timing warning first.
  InstallPageDrawing();
  // Opened pages go to the page store and open the score they name.
  UsePageStoreForOpenedPages();
  // Opened and scanned pages marked to be read start the reading task; the
  // engine's failed check ends a read through the reader events.
  g_OpenQueueLinks.autoReadPages = autoReadPages;
  InstallReaderHooks();
  // A read page opens the score window with the first page, redraws it
  // with later ones, and the page buttons and the pane follow.
  g_CopyPageHooks.openOutput = openOutput;
  g_CopyPageHooks.redrawScore = [] {
    if (outputWin > 9) Window_ForceWholeRedraw(outputWin);
  };
  g_CopyPageHooks.updatePageIcons = updatePageIcons;
  g_CopyPageHooks.redrawPane = [] {
    if (viewpagesPane > 9) Window_ForceWholeRedraw(viewpagesPane);
  };
  // Window updates draw under the drawing lock, like every other drawer;
  // the windows' handlers then do not take it again.
  host::SetUpdateLock(
      [] {
        if (GlobalDCMutex) GlobalDCMutex->Wait();
        g_UpdateLockHeld = true;
      },
      [] {
        g_UpdateLockHeld = false;
        if (GlobalDCMutex) GlobalDCMutex->Signal();
      });
  // The document windows' answers, clicks, toolbars and scrolling.
  InstallWindowHooks();
  // The view-pages pane: the page store's sorting and extents, the reading
  // queue, the links of read pages to documents and its commands.
  InstallViewPagesHooks();
  // The score window's frame: its title and saved mark, page buttons,
  // enter and leave, and the changing, deleting and closing of pages (the
  // pane's page links among them).
  InstallScoreWindowHooks();
  // The window tests' probe, when asked for.
  InstallTestDump();
  // Save and Save As ask through the file dialogs; printing through the
  // print dialog.
  InstallFileDialogHooks();
  InstallPrintDialog();
  // The open dialog and the Help menu's documents and pages are the file
  // dialogs' and help's. (The application's handler and the loop's timer
  // are installed by start-up, once everything they reach is set up.)
  // Progress, the warnings, the resolution and password questions and the
  // about box are the dialogs' own.
  InstallDialogBoxes();
  // The preferences, the quick preferences, the scanned-pages list and the
  // zoom and text-types dialogs.
  InstallPrefsDialogs();
  AppCommandHooksInUse().FileOpen = [](bool pdf) { FileOpen(pdf); };
  AppCommandHooksInUse().helpCommand = DoHelpCommand;
  // The display's menu bar follows the menu model (headless: the model alone).
  InstallMenuBarView();
  // The renderer's redraw requests go to the window layer.
  g_ScoreRendererLinks.forceRedraw = [](int window, int x0, int y0, int x1, int y1) {
    Window_ForceRedraw(window, x0, y0, x1, y1);
  };
  g_ScoreRendererLinks.forceWholeRedraw = [](int window) { Window_ForceWholeRedraw(window); };
  // The editor: the keypad's voice, the saved mark and the score window's
  // redraw are the windows'; its selection and scroll go with each undo
  // snapshot.
  g_EditorWindows.keypadVoice = [] { return CavVoice; };
  g_EditorWindows.setSaved = setSaved;
  g_EditorWindows.updateOutImage = [] {
    RedrawScoreWindows();
    updateOutImage(false, true);
  };
  g_EditorWindows.updateEditedFlag = Viewpages_UpdateEditedFlag;
  InstallEditorUndoHooks();
  // Start-up sets the editor up through its own table.
  StartupHooksInUse().setupEditor = setupEditor;
  StartupHooksInUse().CreateViewPagesPane = CreateViewPagesPane;
  StartupHooksInUse().getWaitScanned = [] { getWaitScanned(); };
  StartupHooksInUse().updateSelPageIcons = updateSelPageIcons;
  // After an edit: a read page's same-time flags are computed once, when it
  // is copied in; the rest-visibility and cross-stave menu commands are the
  // editor's.
  g_CopyPageHooks.pageCopied = [](int page) { UpdateSameTimeFlagsOfPage(page); };
  AppCommandHooksInUse().ToggleNotesVisibility = [] { ToggleNotesVisibility(); };
  AppCommandHooksInUse().AdjustNotesStaff = [](int direction) { AdjustNotesStaff(direction); };
  // Following the pointer over the score window: the editor's note hit
  // test and edit state, the detail window's drawing, the pointer movement
  // and the performance view.
  g_PointerTracking.noteUnder = [](int oy, int wy, int slot, const uint8_t* item) {
    return getNoteClicked(oy, wy, slot, staffDispForCrossStaffNotes(item, slot), item);
  };
  g_PointerTracking.editingNote = [] { return editBlock && (editBlock[0] & 7) == 4; };
  g_PointerTracking.editStave = [] { return editstave; };
  g_PointerTracking.setEditStave = [](int s) { editstave = s; };
  g_PointerTracking.setEditBox = [](int x1, int y1, int x2, int y2) {
    editcrectx1 = x1, editcrecty1 = y1, editcrectx2 = x2, editcrecty2 = y2;
  };
  g_WindowRedraw[static_cast<int>(RedrawWindow::Detail)] = RedrawDetailRect;
  ScoreWindowLinksInUse().updateOutImage = [](bool all, bool pointer) { updateOutImage(all, pointer); };
  g_PointerTracking.enterOutput = enterOutput;
  g_PointerTracking.setOutputPtr = [] { setOutputPtr(); };
  g_EditorAnswers.performanceModeOff = performanceModeOff;
  AppCommandHooksInUse().performanceModeOn = performanceModeOn;
  // The stave editor of the scanned-image window: its clicks, pointer
  // shapes, keys and undo.
  InstallStaveEditor();
  // The keys of the three main windows and the keypad's shortcuts are the
  // editor's; it scrolls, turns pages and shows the keypad through the
  // windows.
  g_EditorAnswers.KeyPressed = [](event_pollblock* block) { KeyPressed(block); };
  g_EditorAnswers.outputKey = [](int32_t key) { outputKey(key); };
  g_KeyWindows.scannedKey = [](int key) {
    if (!AppCommandHooksInUse().scannedKey) return 0;
    AppCommandHooksInUse().scannedKey(key);
    return 1;
  };
  g_KeyWindows.viewpagesKey = viewpagesKey;
  g_KeyWindows.showPage = DisplayPageInScore;
  g_KeyWindows.scroll = [](bool horizontal, int part, int32_t value) {
    ScrollBar& bar = horizontal ? outputWinData.horizontal : outputWinData.vertical;
    if (part == kBarThumb) bar.value = std::clamp(value, bar.minimum, bar.maximum);
    HandleScroll(outputWin, horizontal ? kHorizontalBar : kVerticalBar, part);
  };
  g_KeyWindows.viewExtent = [](int* width, int* height, int32_t* hmax, int32_t* vmax) {
    Rect r{};
    GetClientRect(outputWin, &r);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    *hmax = outputWinData.horizontal.maximum;
    *vmax = outputWinData.vertical.maximum;
  };
  g_KeyWindows.advancePerformance = setUpPerformanceParametersForCurrentPage;
  g_KeyWindows.setupNewPageForPerformance = setupNewPageForPerformance;
  g_KeyWindows.performanceModeOff = performanceModeOff;
  g_KeyWindows.fillPageNum = fillPageNum;
  g_KeyWindows.setPTimeSig = setPTimeSig;
  // The keypad palette: the palette draws its pages, voices and keys; the
  // editor makes its edits and placing.
  g_KeypadWindows.showPage = ShowCavPal;
  g_KeypadWindows.voiceShown = ShowCavVoice;
  g_KeypadWindows.releaseGrid = ReleaseCavGrid;
  {
    KeypadPaletteHooks& pal = KeypadPaletteHooksInUse();
    pal.doCavEdit = [](int page, int n) {
      DoCavEdit(page, n);
      return false;
    };
    pal.selection = KeypadSelection;
    pal.placing = [] { return placeobject; };
    pal.startPlacing = KeypadStartPlacing;
    pal.stopPlacing = KeypadStopPlacing;
    pal.clearMenuIcon = [] { Buttons().menuicon = 0; };
    pal.escape = KeypadEscape;
    pal.setCavKeypad = setCavKeypad;
    pal.dragging = [] { return draggingObject; };
  }
  // Drags in the score window: the window chooses the drag, the editor
  // moves the edit item and selects what a band catches.
  g_EditorAnswers.outputDragBegin = ScoreDragBegin;
  g_ScoreDragLinks.objectDragStart = ObjectDragStart;
  g_ScoreDragLinks.selectBand = SelectBand;
  g_ScoreDragLinks.setWindowOrigin = SetScoreWindowOrigin;
  NullEventHooksInUse().objectDragEnd = Objectdragend;
  InstallScoreClicks();
  // The object and instrument dialogs.
  InstallObjectDialogHooks();
  // Playback: the play command, and stopping from the keys, the score
  // window and the page changes.
  InstallPlayback();
  AppCommandHooksInUse().PlayMIDI = PlayMIDI;
}

void LoadStartupData() {
  // The colour tables, the drawing lock, then the program's data.
  GFX_Setup();
  DedaduzUV_Initialise();
}

void ReleaseStartupData() { CMusicFont::DeleteSymbols(); }
