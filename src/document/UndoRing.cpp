// The undo ring of page snapshots.
#include "document/UndoRing.h"

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/PageStoreNames.h"
#include "document/RecentFiles.h"
#include "document/ScoreFile.h"
#include "platform/File.h"
#include "platform/Helpers.h"
#include "platform/Hourglass.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"

UndoRing Undo;
bool currUndoStored = true;
bool g_UndoStorageRequired = false;
UndoHooks g_UndoHooks;

namespace {

constexpr uint32_t kLowSpace = 4194303;

// Keeps a slot index within 0 to 101 even for a negative argument, because % keeps the sign in
// C++: Wrap(-1) gives 101 and Wrap(102) gives 0.
int Wrap(int v) { return ((v % kUndoSlots) + kUndoSlots) % kUndoSlots; }

void UndoFolder(char16_t* out) { MakeZodedUruraFileName(out, u"Undo"); }

// "Undo:<prefix><slot>" in the page store.
void SlotFile(char16_t* out, const char16_t* prefix, int slot) {
  char16_t leaf[32], hex[8];
  HexIntToString(hex, slot);
  int i = 0;
  for (const char16_t* p = u"Undo:"; *p; ++p) leaf[i++] = *p;
  for (const char16_t* p = prefix; *p; ++p) leaf[i++] = *p;
  for (const char16_t* p = hex; *p; ++p) leaf[i++] = *p;
  leaf[i] = 0;
  MakeZodedUruraFileName(out, leaf);
}

// Answers -1 when CurrentPage lies outside PageList. StoreSnapshot compares the result with the
// ring's pageId, so another scan under the same page number also empties the ring.
int CurrentPageId() {
  if (CurrentPage < 1 || CurrentPage > kMaxPages) return -1;
  return PageList[CurrentPage - 1].scanId;
}

// The snapshot itself; `fromEditor` says a change follows, so the present
// state is no longer the one stored.
bool StoreSnapshot(bool fromEditor) {
  // Cleared first, so a tag outlives no later snapshot; updateUndoBufferFor sets its own tag only
  // after this returns.
  Undo.run = nullptr;
  if (NumPages <= 0) {
    resetUndoBuffer();
    return false;
  }
  if (CurrentPageId() != Undo.pageId || CurrentPage != Undo.page) resetUndoBuffer();
  if (Undo.count == 0) {
    Undo.oldest = Undo.current = 0;
    Undo.page = CurrentPage;
    Undo.pageId = CurrentPageId();
    currUndoStored = false;
  }
  // A new change after an undo: the state it makes is not in the ring, so
  // the next undo stores it first (and redo can come back to it).
  if (fromEditor) currUndoStored = false;
  UndoSlot& slot = Undo.slots[Undo.current];
  // Back to the defaults, so a slot reused in a later round keeps no old selection when no capture
  // hook is set.
  slot = UndoSlot{};
  if (g_UndoHooks.CaptureEditorState) g_UndoHooks.CaptureEditorState(&slot);
  slot.pageWidth = openScan.pageWidth;
  slot.pageHeight = openScan.pageHeight;
  slot.originX = openScan.originX;
  slot.originY = openScan.originY;

  if (freeDiscSpace(nullptr) <= kLowSpace) Msgs_Report(0, 451);
  char16_t folder[261], file[261], data[261];
  UndoFolder(folder);
  if (!File_Exists(folder)) File_NewDir(folder);
  SlotFile(file, u"Undo", Undo.current);
  SaveManscrptFile(file, true, 0, true, true, 0);
  SlotFile(file, u"Data", Undo.current);
  MakePageStoreFolder(Undo.pageId, true);
  bool copied = MakePageStoreName(data, Undo.pageId, PageStoreFile::WorkingData) &&
                File_Exists(data) && !File_Copy(data, file);
  // A stale copy from an earlier round must not come back with this slot.
  if (!copied && File_Exists(file)) File_Delete(file);

  // A full ring gives up its oldest snapshot: with oldest 0 and current 101, current becomes 0,
  // oldest moves to 1 and count is Wrap(-1) = 101. After an undo, count is recomputed from the
  // stepped-back current, which drops the redo steps.
  Undo.current = Wrap(Undo.current + 1);
  if (Undo.current == Undo.oldest) Undo.oldest = Wrap(Undo.current + 1);
  Undo.count = Wrap(Undo.current - Undo.oldest);
  return true;
}

}  // namespace

void resetUndoBuffer() {
  Undo.count = Undo.oldest = Undo.current = Undo.page = Undo.pageId = 0;
  Undo.run = nullptr;
  currUndoStored = true;
  char16_t folder[261];
  UndoFolder(folder);
  if (File_Exists(folder)) File_WipeNumberedFiles(folder);
}

bool updateUndoBuffer() { return StoreSnapshot(true); }

bool updateUndoBufferFor(const void* run) {
  if (!StoreSnapshot(true)) return false;
  Undo.run = run;
  return true;
}

bool lastUndoSnapshotWas(const void* run) {
  return run && Undo.run == run && Undo.count > 0 && !currUndoStored;
}

bool canUndo() { return Undo.count != 0 && Undo.current != Undo.oldest; }

// Redo needs a stored snapshot after the one shown. With slots 0 and 1 stored (count 2) and slot 0
// shown, 0 + 1 < 2 allows it; with slot 1 shown, 1 + 1 < 2 fails.
bool canRedo() {
  return Undo.count != 0 && Undo.oldest != Undo.current + 1 &&
         !(Undo.oldest == 0 && Undo.current == kUndoSlots - 1) &&
         Wrap(Undo.current - Undo.oldest) + 1 < Undo.count;
}

void undoUndoBuffer() {
  if (!canUndo()) {
    Sound_SysBeep();
    return;
  }
  Undo.run = nullptr;
  // The first undo after a change stores the present state so that redo can return to it. After
  // one edit current is 1: the present goes to slot 1, current runs 2, 1, 0, and slot 0 is shown.
  // On another page nothing is stored, because StoreSnapshot would empty the very ring being
  // undone.
  if (!currUndoStored) {
    if (CurrentPage == Undo.page && CurrentPageId() == Undo.pageId && StoreSnapshot(false)) {
      Undo.current = Wrap(Undo.current - 1);
    }
    currUndoStored = true;
  }
  Undo.current = Wrap(Undo.current - 1);
  showUndoBufferPage();
}

void redoUndoBuffer() {
  if (!canRedo()) {
    Sound_SysBeep();
    return;
  }
  Undo.run = nullptr;
  Undo.current = Wrap(Undo.current + 1);
  showUndoBufferPage();
}

void showUndoBufferPage() {
  char16_t file[261], data[261];
  SlotFile(file, u"Data", Undo.current);
  // The page data go back before loadPageData is called; a slot without a data file leaves the
  // working data as they are.
  if (File_Exists(file) && MakePageStoreName(data, Undo.pageId, PageStoreFile::WorkingData)) {
    MakePageStoreFolder(Undo.pageId, true);
    File_Copy(file, data);
  }
  loadPageData(false, false);
  if (g_UndoHooks.RequestRedraw) g_UndoHooks.RequestRedraw();
  SlotFile(file, u"Undo", Undo.current);
  LoadManscrptFile(file, true, true);
  // Set after both loads, so the slot's page and view stand whatever the loads left in these
  // globals.
  CurrentPage = Undo.page;
  const UndoSlot& slot = Undo.slots[Undo.current];
  openScan.pageWidth = slot.pageWidth;
  openScan.pageHeight = slot.pageHeight;
  openScan.originX = slot.originX;
  openScan.originY = slot.originY;
  if (g_UndoHooks.RestoreEditorState) g_UndoHooks.RestoreEditorState(&slot);
}
