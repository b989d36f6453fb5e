/*
 * Drives a TWAIN scanner from the application side, from opening the source manager and a data
 * source to fetching an image or having it written to a file. Requests are funnelled through one
 * glue function that refuses to forward them unless the library is initialized and the manager is
 * marked open. The flags and the two identities below are shared state that decide which calls go
 * through, so the levels must be opened in order and closed in reverse. Capability values travel
 * in heap-allocated containers that are built, read and released by the helpers in the second
 * half, and whoever ends up with such a container must release it.
 */
#include "imageinput/Twain.h"

#include <cstring>
#include <new>

#include "imageinput/ScanNames.h"
#include "imageinput/Scanning.h"

using imageinput::UpdateScanLog;

// Default target of DSM_Entry. It fails every message, so TWOpenDSM reports failure and leaves the
// manager closed for as long as this function is installed.
TW_UINT16 DSM_EntryStub(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
  return TWRC_FAILURE;
}
DSMEntryProc DSM_Entry = DSM_EntryStub;
TW_IMAGEINFO gImageInfo;

namespace {

// Initialized and DSMOpen gate every message in DSM_Glue_Entry, while DSOpen and DSEnabled decide
// whether TWEventDS handles events and what TWTerminate has to undo.
TW_INT16 Initialized = 0, DSMOpen = 0, DSOpen = 0, DSSelected = 0, DSEnabled = 0;
TW_IDENTITY AppIdentity, DSIdentity;

// Equals the glue's 0xFFFF once that is narrowed to TW_INT16, so a blocked message and a local
// failure look the same to callers.
constexpr TW_INT16 kFail = -1;

// Copies through memcpy so the offset needs no particular alignment. There is no bounds check
// here: callers go through Container first, which proves the header is large enough.
uint32_t Read32(const TW_HANDLE h, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, h->bytes.data() + at, 4);
  return v;
}
uint16_t Read16(const TW_HANDLE h, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, h->bytes.data() + at, 2);
  return v;
}
// Unchecked like the readers; the Setup functions allocate the full header before writing to it.
void Write32(TW_HANDLE h, size_t at, uint32_t v) { std::memcpy(h->bytes.data() + at, &v, 4); }
void Write16(TW_HANDLE h, size_t at, uint16_t v) { std::memcpy(h->bytes.data() + at, &v, 2); }

// The container's handle if it is of `type` and big enough for `size`.
TW_HANDLE Container(const TW_CAPABILITY* cap, TW_UINT16 type, size_t size) {
  if (!cap || cap->ConType != type || !cap->hContainer || cap->hContainer->bytes.size() < size)
    return nullptr;
  return cap->hContainer;
}

// Clearing the pointer after the delete lets later code test hContainer to see whether a release
// is still due, which prevents a double delete.
void Release(TW_CAPABILITY* cap) {
  TWDisposeHandle(cap->hContainer);
  cap->hContainer = nullptr;
}

TW_INT16 ProcessNullEvent(TW_UINT16* message) {
  TW_EVENT e;
  const TW_INT16 rc = TWMessageDS(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &e);
  if (message) *message = e.TWMessage;
  return rc;
}

// ModalUI goes in as 0 and ui is passed by pointer, so the source can change it. Callers read it
// back afterwards: a nonzero value tells them to carry on with the transfer at once.
TW_INT16 EnableWithOwnUI(TW_USERINTERFACE* ui) {
  UpdateScanLog(2, "TWAcquire", "Open DS");
  TWOpenDS();
  UpdateScanLog(2, nullptr, "Enable DS");
  ui->ShowUI = 1;
  ui->ModalUI = 0;
  ui->hParent = nullptr;
  return TWEnableDS(ui);
}

}  // namespace

// Returns a zero-filled block owned by the caller, or null when memory runs out, so allocation
// failure reaches the Setup functions as a plain error code instead of an exception.
TW_HANDLE TWNewHandle(size_t size) {
  try {
    auto* h = new TW_HANDLE_BLOCK;
    h->bytes.assign(size, 0);
    return h;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void TWDisposeHandle(TW_HANDLE handle) { delete handle; }

// Must run before any message can pass the glue. It opens nothing itself. A null identity keeps
// the current AppIdentity, and the zeroed Id drops any earlier reference to an opened source.
TW_INT16 TWInitialize(const TW_IDENTITY* identity) {
  Initialized = 1;
  if (identity) std::memcpy(&AppIdentity, identity, sizeof AppIdentity);
  DSIdentity.Id = 0;
  return 0;
}

TW_UINT16 DSM_Glue_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 dg,
                         TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  // 0xFFFF means the message was never sent. It becomes -1 in the TW_INT16 wrappers below.
  if (Initialized != 1 || DSMOpen != 1 || !DSM_Entry) return 0xFFFF;
  return DSM_Entry(origin, destination, dg, dat, msg, data);
}

// The null destination addresses the source manager itself; TWMessageDS names the current source
// instead.
TW_INT16 TWMessageDSM(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return TW_INT16(DSM_Glue_Entry(&AppIdentity, nullptr, dg, dat, msg, data));
}

TW_INT16 TWMessageDS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return TW_INT16(DSM_Glue_Entry(&AppIdentity, &DSIdentity, dg, dat, msg, data));
}

TW_INT16 TWOpenDSM() {
  DSMOpen = 1;  // so that the call passes the glue
  const TW_INT16 rc = TWMessageDSM(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
  // A failed open must take the flag back, or later calls would skip opening and send messages to
  // a closed manager.
  if (rc != TWRC_SUCCESS) DSMOpen = 0;
  return rc;
}

// The flags are cleared whatever the manager answers. Closing the manager also ends the source's
// open and enabled states, so those flags go with it.
TW_INT16 TWCloseDSM() {
  if (!Initialized || !DSMOpen) return kFail;
  TWMessageDSM(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
  DSMOpen = DSOpen = DSEnabled = 0;
  return 0;
}

TW_INT16 TWSelectDS() {
  if (!DSMOpen && TWOpenDSM() != TWRC_SUCCESS) return kFail;
  // The user's choice lands in a local first, so a cancelled or failed dialog leaves the previous
  // DSIdentity in place.
  TW_IDENTITY chosen;
  const TW_INT16 rc = TWMessageDSM(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
  if (rc == TWRC_SUCCESS) DSIdentity = chosen;
  DSSelected = 1;
  return rc;
}

// Opens the manager on demand. DSIdentity is passed by address, so the manager can fill it in, and
// that same identity then addresses the source in TWMessageDS.
TW_INT16 TWOpenDS() {
  if (!DSMOpen && TWOpenDSM() != TWRC_SUCCESS) return kFail;
  const TW_INT16 rc = TWMessageDSM(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &DSIdentity);
  if (rc == TWRC_SUCCESS) DSOpen = 1;
  return rc;
}

TW_INT16 TWOpenDSIdentity(TW_IDENTITY* out) {
  const TW_INT16 rc = TWOpenDS();
  if (rc == TWRC_SUCCESS && out) *out = DSIdentity;
  return rc;
}

// Marks the source closed and disabled even if the message fails, unlike TWDisableDS, which clears
// its flag only on success.
TW_INT16 TWCloseDS() {
  const TW_INT16 rc = TWMessageDSM(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &DSIdentity);
  DSOpen = DSEnabled = 0;
  return rc;
}

TW_INT16 TWEnableDS(TW_USERINTERFACE* ui) {
  const TW_INT16 rc = TWMessageDS(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, ui);
  if (rc == TWRC_SUCCESS) DSEnabled = 1;
  return rc;
}

TW_INT16 TWDisableDS(TW_USERINTERFACE* ui) {
  const TW_INT16 rc = TWMessageDS(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, ui);
  if (rc == TWRC_SUCCESS) DSEnabled = 0;
  return rc;
}

// Offers an application event to the source. Without an open and enabled source it answers
// TWRC_NOTDSEVENT, so the caller handles the event itself. The return code tells whose event it
// was, separately from any message the source attached.
TW_INT16 TWEventDS(TW_MEMREF event, TW_UINT16* message) {
  if (!DSOpen || !DSEnabled) return TWRC_NOTDSEVENT;
  TW_EVENT e;
  e.pEvent = event;
  const TW_INT16 rc = TWMessageDS(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &e);
  // Transfer-ready is handed to the caller, who must start the transfer; other messages are dealt
  // with here, and then the caller's variable stays untouched.
  if (e.TWMessage == MSG_XFERREADY) {
    if (message) *message = e.TWMessage;
  } else {
    ProcessTWMessage(e.TWMessage);
  }
  return rc;
}

// Reacts only to a close request, disabling the source before closing it as TWAIN's state order
// demands. Any other message returns 0 with no effect.
TW_INT16 ProcessTWMessage(TW_UINT16 message) {
  if (message != MSG_CLOSEDSREQ) return 0;
  TW_USERINTERFACE ui;
  TWDisableDS(&ui);
  return TWCloseDS();
}

TW_INT16 TWRegisterCallback(TW_MEMREF procedure, TW_UINT32 reference) {
  if (!DSMOpen && TWOpenDSM() != TWRC_SUCCESS) return kFail;
  TW_CALLBACK cb;
  cb.CallBackProc = procedure;
  cb.RefCon = reference;
  cb.Message = 0;
  return TWMessageDSM(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &cb);
}

// Unwinds from the innermost level outwards. Initialized is cleared last because the glue would
// otherwise block the disable and close messages.
TW_INT16 TWTerminate() {
  if (!Initialized) return kFail;
  if (DSEnabled) {
    TW_USERINTERFACE ui;
    TWDisableDS(&ui);
  }
  if (DSOpen) TWCloseDS();
  if (DSMOpen) TWCloseDSM();
  Initialized = 0;
  return 0;
}

bool TWIsDSMOpen() { return DSMOpen != 0; }
bool TWIsDSOpen() { return DSOpen != 0; }
bool TWIsDSEnabled() { return DSEnabled != 0; }
const TW_IDENTITY& TWGetAppIdentity() { return AppIdentity; }
const TW_IDENTITY& TWGetDSIdentity() { return DSIdentity; }

// Asks the source for a capability and checks whether value is among those offered. The return
// code reports whether the query worked and supported reports the answer, so 0 with false means a
// valid reply that lacks the value. Only enumerations and single values are understood; other
// containers give 8.
TW_INT16 TWGetDSCapability(TW_UINT16 capability, TW_UINT16 value, bool* supported) {
  bool found = false;
  if (supported) *supported = false;
  TW_CAPABILITY cap;
  cap.Cap = capability;
  TW_INT16 rc = TWMessageDS(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
  if (rc != TWRC_SUCCESS) return rc;
  if (cap.ConType == TWON_ENUMERATION) {
    TW_UINT16 type = 0;
    TW_UINT32 count = 0, current = 0, def = 0;
    // The header first, then a buffer the size of the container's items.
    rc = GetEnumeration(&cap, &type, &count, &current, &def, nullptr, 0);
    const int size = GetItemSize(type);
    // Only 1- and 2-byte items can be compared with a 16-bit value. The count limit caps the
    // buffer at 65536 * 2 = 131072 bytes, whatever count the source reports.
    if (rc != 0 || (size != 1 && size != 2) || count > 65536) {
      Release(&cap);
      return rc != 0 ? rc : TW_INT16(8);
    }
    std::vector<uint8_t> items(size_t(count) * size_t(size));
    rc = DumpEnumeration(&cap, &type, &count, &current, &def, items.data(),
                         TW_UINT32(items.size()));
    // DumpEnumeration releases the container only on success, so this catches the failure case.
    if (cap.hContainer) Release(&cap);
    for (TW_UINT32 i = 0; rc == 0 && i < count; ++i) {
      // Two-byte items are assembled low byte first: bytes 02 01 give 0x0102. One-byte items are
      // compared with the low byte of value only.
      const TW_UINT16 item =
          size == 1 ? items[i] : TW_UINT16(items[2 * i] | items[2 * i + 1] << 8);
      if ((size == 1 && item == (value & 0xff)) || (size == 2 && item == value)) found = true;
    }
  } else if (cap.ConType == TWON_ONEVALUE) {
    TW_UINT16 type = 0;
    TW_UINT32 item = 0;
    rc = DumpOneValue(&cap, &type, &item);
    if (cap.hContainer) Release(&cap);
    found = rc == 0 && item == value;
  } else {
    if (cap.hContainer) Release(&cap);
    return 8;
  }
  if (supported) *supported = found;
  return rc;
}

// The container stays ours after MSG_SET, so it is released whether or not the source accepted the
// value.
TW_INT16 TWSetDSCapability(TW_UINT16 capability, TW_UINT16 value) {
  TW_CAPABILITY cap;
  cap.Cap = capability;
  if (SetupOneValue(&cap, TWTY_UINT16, value) != 0) return kFail;
  const TW_INT16 rc = TWMessageDS(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
  Release(&cap);
  return rc;
}

// Null pointers skip their query. The result is that of the last query made, or 0 if there was
// none.
TW_INT16 TWGetPixelTypes(bool* bw, bool* grey, bool* rgb, bool* palette) {
  TW_INT16 rc = 0;
  if (bw) rc = TWGetDSCapability(ICAP_PIXELTYPE, TWPT_BW, bw);
  if (grey) rc = TWGetDSCapability(ICAP_PIXELTYPE, TWPT_GRAY, grey);
  if (rgb) rc = TWGetDSCapability(ICAP_PIXELTYPE, TWPT_RGB, rgb);
  if (palette) rc = TWGetDSCapability(ICAP_PIXELTYPE, TWPT_PALETTE, palette);
  return rc;
}

TW_INT16 TWSetPixelType(TW_UINT16 type) { return TWSetDSCapability(ICAP_PIXELTYPE, type); }

TW_INT16 TWAcquire(TW_MEMREF* picture) {
  TW_USERINTERFACE ui;
  TW_INT16 rc = EnableWithOwnUI(&ui);
  // Without a modal interface the call returns here with the source still enabled, and the image
  // is announced later through TWEventDS or TWCallBack. With one, the whole transfer completes
  // inside this call.
  if (!(ui.ModalUI && rc == TWRC_SUCCESS)) return rc;
  UpdateScanLog(2, nullptr, "Process event (1)");
  TW_UINT16 message = MSG_NULL;
  ProcessNullEvent(&message);
  if (message == MSG_XFERREADY) {
    UpdateScanLog(2, nullptr, "Transfer image");
    TWTransferImage(picture);
    UpdateScanLog(2, nullptr, "Process event (2)");
    // Polls again after the transfer so that message holds what the source wants next, typically a
    // close request, for ProcessTWMessage below.
    ProcessNullEvent(&message);
  }
  UpdateScanLog(2, nullptr, "Process message");
  rc = ProcessTWMessage(message);
  UpdateScanLog(2, nullptr, "Processed message");
  return rc;
}

// Runs the native transfer in the order the protocol needs: image info, pending count, transfer,
// acknowledgement. Any failing step ends it early with that step's code. A null picture returns 1
// before anything is sent.
TW_INT16 TWTransferImage(TW_MEMREF* picture) {
  if (!picture) return 1;
  UpdateScanLog(5, "TWTransferImage", "Getting image info");
  TW_IMAGEINFO info;
  TW_INT16 rc = TWMessageDS(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
  UpdateScanLog(6, nullptr, "- returned code %d", rc);
  if (rc != TWRC_SUCCESS) return rc;
  // Published before the transfer, so it describes the latest image queried even if a later step
  // fails.
  gImageInfo = info;
  UpdateScanLog(5, nullptr, "Get pending transfers");
  TW_PENDINGXFERS pending;
  rc = TWMessageDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
  UpdateScanLog(6, nullptr, "- returned code %d", rc);
  if (rc != TWRC_SUCCESS) return rc;
  UpdateScanLog(5, nullptr, "Initiate native transfer");
  rc = TWMessageDS(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, picture);
  UpdateScanLog(6, nullptr, "- returned code %d", rc);
  // TWRC_XFERDONE is the normal success code of a transfer, so both codes lead on to the
  // acknowledgement, without which the source would stay in its transferring state.
  if (rc != TWRC_XFERDONE && rc != TWRC_SUCCESS) return rc;
  UpdateScanLog(5, nullptr, "Acknowledge end of transfer");
  rc = TWMessageDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  UpdateScanLog(6, nullptr, "- returned code %d", rc);
  return rc;
}

// Both the file mechanism and the format are confirmed before any setting is changed. An
// unsupported one returns 1 when the query itself succeeded.
TW_INT16 TWTransferFile(const char* file, TW_UINT16 format) {
  bool ok = false;
  TW_INT16 rc = TWGetDSCapability(ICAP_XFERMECH, TWSX_FILE2, &ok);
  if (rc != 0 || !ok) return rc != 0 ? rc : TW_INT16(1);
  rc = TWGetDSCapability(ICAP_IMAGEFILEFORMAT, format, &ok);
  if (rc != 0 || !ok) return rc != 0 ? rc : TW_INT16(1);
  rc = TWSetDSCapability(ICAP_XFERMECH, TWSX_FILE2);
  if (rc != 0) return rc;
  TW_SETUPFILEXFER2 setup;
  setup.FileName = const_cast<char*>(file);
  setup.FileNameType = 10;
  setup.Format = format;
  rc = TWMessageDS(DG_CONTROL, DAT_SETUPFILEXFER2, MSG_SET, &setup);
  if (rc != 0) return rc;
  rc = TWMessageDS(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
  if (rc != TWRC_XFERDONE && rc != TWRC_SUCCESS) return rc;
  TW_PENDINGXFERS pending;
  return TWMessageDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
}

TW_INT16 TWAcquireFile(const char* file, TW_UINT16 format) {
  TW_USERINTERFACE ui;
  TW_INT16 rc = EnableWithOwnUI(&ui);
  if (!(ui.ModalUI && rc == TWRC_SUCCESS)) return rc;
  TW_UINT16 message = MSG_NULL;
  ProcessNullEvent(&message);
  if (message == MSG_XFERREADY) {
    TWTransferFile(file, format);
    ProcessNullEvent(&message);
  }
  return ProcessTWMessage(message);
}

// Entry point for messages the manager delivers by callback. A ready transfer is passed to the
// scanning code and a close request shuts the source down; anything else is only logged and still
// acknowledged.
TW_UINT16 TWCallBack(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                     TW_MEMREF) {
  UpdateScanLog(8, "TWCallBack", "dataGroup = %08X", unsigned(dg));
  UpdateScanLog(8, nullptr, "dataArqumentType = %04X", unsigned(dat));
  UpdateScanLog(8, nullptr, "message = %04X", unsigned(msg));
  if (msg == MSG_XFERREADY) ScanFinished(nullptr);
  else if (msg == MSG_CLOSEDSREQ) ProcessTWMessage(msg);
  return TWRC_SUCCESS;
}

// Converts to 16.16 fixed point, adding 0.5 to round. For 1.5 the sum is 98304.5, cut to 98304 or
// 0x18000, which gives Whole 1 and Frac 32768.
TW_FIX32 FloatToFIX32(double value) {
  const TW_INT32 v = TW_INT32(value * 65536.0 + 0.5);
  TW_FIX32 f;
  f.Whole = TW_INT16(v >> 16);
  f.Frac = TW_UINT16(v & 0xffff);
  return f;
}

// Frac is unsigned and is added even for negative numbers: Whole -2 with Frac 32768 is -1.5.
double FIX32ToFloat(TW_FIX32 fix) { return double(fix.Whole) + double(fix.Frac) / 65536.0; }

// Bytes per item inside a container. Unknown types give 0, which makes their item block empty in
// the Setup functions and in CopyItems.
int GetItemSize(TW_UINT16 itemType) {
  switch (itemType) {
    case TWTY_INT8: case TWTY_UINT8: return 1;
    case TWTY_INT16: case TWTY_UINT16: case TWTY_BOOL: return 2;
    case TWTY_INT32: case TWTY_UINT32: case TWTY_FIX32: return 4;
    case TWTY_STR32: return 32;
    case TWTY_STR64: return 64;
    case TWTY_STR128: return 128;
    case TWTY_STR255: return 256;
    default: return 0;
  }
}

// Container layouts (natural alignment): one value: type, item (8 bytes);
// range: type, min, max, step, default, current (24); enumeration: type,
// count, current, default, items (20 + items); array: type, count, items
// (12 + items).
TW_INT16 SetupOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 item) {
  TW_HANDLE h = TWNewHandle(8);
  if (!h) return kFail;
  Write16(h, 0, itemType);
  Write32(h, 4, item);
  cap->ConType = TWON_ONEVALUE;
  cap->hContainer = h;
  return 0;
}

TW_INT16 SetupRange(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 min, TW_UINT32 max,
                    TW_UINT32 step, TW_UINT32 def, TW_UINT32 current) {
  TW_HANDLE h = TWNewHandle(24);
  if (!h) return kFail;
  Write16(h, 0, itemType);
  Write32(h, 4, min);
  Write32(h, 8, max);
  Write32(h, 12, step);
  Write32(h, 16, def);
  Write32(h, 20, current);
  cap->ConType = TWON_RANGE;
  cap->hContainer = h;
  return 0;
}

TW_INT16 SetupEnumeration(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count,
                          TW_UINT32 current, TW_UINT32 def, const void* items) {
  const size_t bytes = size_t(count) * size_t(GetItemSize(itemType));
  TW_HANDLE h = TWNewHandle(20 + bytes);
  if (!h) return kFail;
  Write16(h, 0, itemType);
  Write32(h, 4, count);
  Write32(h, 8, current);
  Write32(h, 12, def);
  // Items start at offset 16, right after four 4-byte header slots, and GetEnumeration reads them
  // from there. With null items the block stays zeroed.
  if (items && bytes) std::memcpy(h->bytes.data() + 16, items, bytes);
  cap->ConType = TWON_ENUMERATION;
  cap->hContainer = h;
  return 0;
}

TW_INT16 SetupArray(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, const void* items) {
  const size_t bytes = size_t(count) * size_t(GetItemSize(itemType));
  TW_HANDLE h = TWNewHandle(12 + bytes);
  if (!h) return kFail;
  Write16(h, 0, itemType);
  Write32(h, 4, count);
  // An array has no current or default field, so its items start at offset 8.
  if (items && bytes) std::memcpy(h->bytes.data() + 8, items, bytes);
  cap->ConType = TWON_ARRAY;
  cap->hContainer = h;
  return 0;
}

// The Get functions only read and leave the container in place, whereas the Dump versions also
// release it. Output pointers may be null when a field isn't wanted.
TW_INT16 GetOneValue(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* item) {
  const TW_HANDLE h = Container(cap, TWON_ONEVALUE, 8);
  if (!h) return kFail;
  if (itemType) *itemType = Read16(h, 0);
  if (item) *item = Read32(h, 4);
  return 0;
}

TW_INT16 GetRange(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* min, TW_UINT32* max,
                  TW_UINT32* step, TW_UINT32* def, TW_UINT32* current) {
  const TW_HANDLE h = Container(cap, TWON_RANGE, 24);
  if (!h) return kFail;
  if (itemType) *itemType = Read16(h, 0);
  if (min) *min = Read32(h, 4);
  if (max) *max = Read32(h, 8);
  if (step) *step = Read32(h, 12);
  if (def) *def = Read32(h, 16);
  if (current) *current = Read32(h, 20);
  return 0;
}

namespace {

// Copies a container's items into the caller's buffer when it holds them
// all (and the container does).
TW_INT16 CopyItems(const TW_HANDLE h, size_t at, TW_UINT16 type, TW_UINT32 count, void* buffer,
                   TW_UINT32 length) {
  // A null buffer is a header-only query and succeeds, which lets callers learn type and count
  // before allocating.
  if (!buffer) return 0;
  const size_t bytes = size_t(count) * size_t(GetItemSize(type));
  // Copies everything or nothing: three 2-byte items need 6 bytes in the buffer and 6 in the
  // container beyond the offset.
  if (bytes > length || at + bytes > h->bytes.size()) return kFail;
  if (bytes) std::memcpy(buffer, h->bytes.data() + at, bytes);
  return 0;
}

}  // namespace

// The header outputs are filled before the items are copied, so type and count are valid even when
// the buffer proves too small and the call fails.
TW_INT16 GetEnumeration(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count,
                        TW_UINT32* current, TW_UINT32* def, void* buffer, TW_UINT32 length) {
  const TW_HANDLE h = Container(cap, TWON_ENUMERATION, 16);
  if (!h) return kFail;
  const TW_UINT16 type = Read16(h, 0);
  const TW_UINT32 n = Read32(h, 4);
  if (itemType) *itemType = type;
  if (count) *count = n;
  if (current) *current = Read32(h, 8);
  if (def) *def = Read32(h, 12);
  return CopyItems(h, 16, type, n, buffer, length);
}

TW_INT16 GetArray(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count, void* buffer,
                  TW_UINT32 length) {
  const TW_HANDLE h = Container(cap, TWON_ARRAY, 8);
  if (!h) return kFail;
  const TW_UINT16 type = Read16(h, 0);
  const TW_UINT32 n = Read32(h, 4);
  if (itemType) *itemType = type;
  if (count) *count = n;
  return CopyItems(h, 8, type, n, buffer, length);
}

TW_INT16 DumpOneValue(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* item) {
  const TW_INT16 rc = GetOneValue(cap, itemType, item);
  if (rc == 0) Release(cap);
  return rc;
}

TW_INT16 DumpRange(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* min, TW_UINT32* max,
                   TW_UINT32* step, TW_UINT32* def, TW_UINT32* current) {
  const TW_INT16 rc = GetRange(cap, itemType, min, max, step, def, current);
  if (rc == 0) Release(cap);
  return rc;
}

// On failure the container is kept, so the caller can retry with a larger buffer but must still
// release it in the end.
TW_INT16 DumpEnumeration(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count,
                         TW_UINT32* current, TW_UINT32* def, void* buffer, TW_UINT32 length) {
  const TW_INT16 rc = GetEnumeration(cap, itemType, count, current, def, buffer, length);
  if (rc == 0) Release(cap);
  return rc;
}

// Unlike the other Dump functions, this one releases the container on failure too, so a retry
// after a short buffer is impossible.
TW_INT16 DumpArray(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count, void* buffer,
                   TW_UINT32 length) {
  const TW_INT16 rc = cap ? GetArray(cap, itemType, count, buffer, length) : kFail;
  if (cap) Release(cap);
  return rc;
}

// Resets the state directly without sending close messages, and puts the failing default entry
// back.
void ResetTwainForTesting() {
  Initialized = DSMOpen = DSOpen = DSSelected = DSEnabled = 0;
  AppIdentity = TW_IDENTITY();
  DSIdentity = TW_IDENTITY();
  gImageInfo = TW_IMAGEINFO();
  DSM_Entry = DSM_EntryStub;
}
