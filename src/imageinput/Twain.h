// The program's thin layer over a TWAIN data source manager: the session
// state (manager open, source open, source enabled), the calls the program
// makes, and the capability containers. There is no source manager on
// Linux, so DSM_Entry points at a stand-in that fails every call; tests
// point it at a manager of their own.
//
// Constants, return codes and structures are those of the TWAIN 1.x
// standard with natural alignment (TW_IDENTITY is 160 bytes).
#ifndef TALLOWMERE_IMAGEINPUT_TWAIN_H
#define TALLOWMERE_IMAGEINPUT_TWAIN_H

#include <cstddef>
#include <cstdint>
#include <vector>

using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_BOOL = uint16_t;
using TW_MEMREF = void*;
// A relocatable block: the manager and the layer both reach its bytes.
struct TW_HANDLE_BLOCK {
  std::vector<uint8_t> bytes;
};
using TW_HANDLE = TW_HANDLE_BLOCK*;
using TW_STR32 = char[34];

struct TW_FIX32 {
  TW_INT16 Whole = 0;
  TW_UINT16 Frac = 0;
};
struct TW_VERSION {
  TW_UINT16 MajorNum = 0, MinorNum = 0, Language = 0, Country = 0;
  TW_STR32 Info = {};
};
struct TW_IDENTITY {
  TW_UINT32 Id = 0;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor = 0, ProtocolMinor = 0;
  TW_UINT32 SupportedGroups = 0;
  TW_STR32 Manufacturer = {}, ProductFamily = {}, ProductName = {};
};
static_assert(sizeof(TW_IDENTITY) == 160, "TW_IDENTITY layout");
using pTW_IDENTITY = TW_IDENTITY*;

struct TW_CAPABILITY {
  TW_UINT16 Cap = 0;
  TW_UINT16 ConType = 0;
  TW_HANDLE hContainer = nullptr;
};
struct TW_USERINTERFACE {
  TW_BOOL ShowUI = 0;
  TW_BOOL ModalUI = 0;
  TW_MEMREF hParent = nullptr;
};
struct TW_EVENT {
  TW_MEMREF pEvent = nullptr;
  TW_UINT16 TWMessage = 0;
};
struct TW_PENDINGXFERS {
  TW_UINT16 Count = 0;
  TW_UINT32 Reserved = 0;
};
struct TW_IMAGEINFO {
  TW_FIX32 XResolution, YResolution;
  TW_INT32 ImageWidth = 0, ImageLength = 0;
  TW_INT16 SamplesPerPixel = 0;
  TW_INT16 BitsPerSample[8] = {};
  TW_INT16 BitsPerPixel = 0;
  TW_BOOL Planar = 0;
  TW_INT16 PixelType = 0;
  TW_UINT16 Compression = 0;
};
struct TW_SETUPFILEXFER2 {
  TW_MEMREF FileName = nullptr;
  TW_UINT16 FileNameType = 0;
  TW_UINT16 Format = 0;
  TW_INT16 VRefNum = 0;
  TW_UINT32 parID = 0;
};
struct TW_CALLBACK {
  TW_MEMREF CallBackProc = nullptr;
  TW_UINT32 RefCon = 0;
  TW_INT16 Message = 0;
};

enum : TW_UINT32 { DG_CONTROL = 0x0001, DG_IMAGE = 0x0002 };
enum : TW_UINT16 {
  DAT_NULL = 0x0000, DAT_CAPABILITY = 0x0001, DAT_EVENT = 0x0002, DAT_IDENTITY = 0x0003,
  DAT_PARENT = 0x0004, DAT_PENDINGXFERS = 0x0005, DAT_USERINTERFACE = 0x0009,
  DAT_CALLBACK = 0x0010, DAT_IMAGEINFO = 0x0101, DAT_IMAGENATIVEXFER = 0x0104,
  DAT_IMAGEFILEXFER = 0x0105, DAT_SETUPFILEXFER2 = 0x0301,
};
enum : TW_UINT16 {
  MSG_NULL = 0x0000, MSG_GET = 0x0001, MSG_SET = 0x0006, MSG_XFERREADY = 0x0101,
  MSG_CLOSEDSREQ = 0x0102, MSG_OPENDSM = 0x0301, MSG_CLOSEDSM = 0x0302, MSG_OPENDS = 0x0401,
  MSG_CLOSEDS = 0x0402, MSG_USERSELECT = 0x0403, MSG_DISABLEDS = 0x0501, MSG_ENABLEDS = 0x0502,
  MSG_PROCESSEVENT = 0x0601, MSG_ENDXFER = 0x0701, MSG_REGISTER_CALLBACK = 0x0902,
};
enum : TW_UINT16 {
  TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2, TWRC_CANCEL = 3, TWRC_DSEVENT = 4,
  TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6,
};
enum : TW_UINT16 { TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6 };
enum : TW_UINT16 {
  TWTY_INT8 = 0x0000, TWTY_INT16 = 0x0001, TWTY_INT32 = 0x0002, TWTY_UINT8 = 0x0003,
  TWTY_UINT16 = 0x0004, TWTY_UINT32 = 0x0005, TWTY_BOOL = 0x0006, TWTY_FIX32 = 0x0007,
  TWTY_FRAME = 0x0008, TWTY_STR32 = 0x0009, TWTY_STR64 = 0x000a, TWTY_STR128 = 0x000b,
  TWTY_STR255 = 0x000c,
};
enum : TW_UINT16 { ICAP_PIXELTYPE = 0x0101, ICAP_XFERMECH = 0x0103, ICAP_IMAGEFILEFORMAT = 0x110c };
enum : TW_UINT16 { TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3 };
enum : TW_UINT16 { TWSX_FILE2 = 3, TWUN_CENTIMETERS = 1 };

using DSMEntryProc = TW_UINT16 (*)(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 dg,
                                   TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
// The source manager's entry; the stand-in answers TWRC_FAILURE to all.
extern DSMEntryProc DSM_Entry;
TW_UINT16 DSM_EntryStub(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

extern TW_IMAGEINFO gImageInfo;

// The calls answer the TWAIN return code, or -1 (0xFFFF) when their
// precondition fails.
TW_INT16 TWInitialize(const TW_IDENTITY* identity);
TW_UINT16 DSM_Glue_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 dg,
                         TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
TW_INT16 TWMessageDSM(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
TW_INT16 TWMessageDS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
TW_INT16 TWOpenDSM();
TW_INT16 TWCloseDSM();
TW_INT16 TWSelectDS();
TW_INT16 TWOpenDS();
TW_INT16 TWOpenDSIdentity(TW_IDENTITY* out);
TW_INT16 TWCloseDS();
TW_INT16 TWEnableDS(TW_USERINTERFACE* ui);
TW_INT16 TWDisableDS(TW_USERINTERFACE* ui);
TW_INT16 TWEventDS(TW_MEMREF event, TW_UINT16* message);
TW_INT16 ProcessTWMessage(TW_UINT16 message);
TW_INT16 TWRegisterCallback(TW_MEMREF procedure, TW_UINT32 reference);
TW_INT16 TWTerminate();
bool TWIsDSMOpen();
bool TWIsDSOpen();
bool TWIsDSEnabled();
const TW_IDENTITY& TWGetAppIdentity();
const TW_IDENTITY& TWGetDSIdentity();
TW_INT16 TWGetDSCapability(TW_UINT16 capability, TW_UINT16 value, bool* supported);
TW_INT16 TWSetDSCapability(TW_UINT16 capability, TW_UINT16 value);
TW_INT16 TWGetPixelTypes(bool* bw, bool* grey, bool* rgb, bool* palette);
TW_INT16 TWSetPixelType(TW_UINT16 type);
// The picture comes as the source's handle (TW_MEMREF).
TW_INT16 TWAcquire(TW_MEMREF* picture);
TW_INT16 TWTransferImage(TW_MEMREF* picture);
TW_INT16 TWAcquireFile(const char* file, TW_UINT16 format);
TW_INT16 TWTransferFile(const char* file, TW_UINT16 format);
TW_UINT16 TWCallBack(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 dg,
                     TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

TW_FIX32 FloatToFIX32(double value);
double FIX32ToFloat(TW_FIX32 fix);
int GetItemSize(TW_UINT16 itemType);

// Containers: the handle is made here and set in the capability.
TW_INT16 SetupOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 item);
TW_INT16 SetupRange(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 min, TW_UINT32 max,
                    TW_UINT32 step, TW_UINT32 def, TW_UINT32 current);
TW_INT16 SetupEnumeration(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count,
                          TW_UINT32 current, TW_UINT32 def, const void* items);
TW_INT16 SetupArray(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, const void* items);
TW_INT16 GetOneValue(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* item);
TW_INT16 GetRange(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* min, TW_UINT32* max,
                  TW_UINT32* step, TW_UINT32* def, TW_UINT32* current);
TW_INT16 GetEnumeration(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count,
                        TW_UINT32* current, TW_UINT32* def, void* buffer, TW_UINT32 length);
TW_INT16 GetArray(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count, void* buffer,
                  TW_UINT32 length);
// As the Get forms, releasing the handle when the read succeeded (DumpArray
// always releases it).
TW_INT16 DumpOneValue(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* item);
TW_INT16 DumpRange(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* min, TW_UINT32* max,
                   TW_UINT32* step, TW_UINT32* def, TW_UINT32* current);
TW_INT16 DumpEnumeration(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count,
                         TW_UINT32* current, TW_UINT32* def, void* buffer, TW_UINT32 length);
TW_INT16 DumpArray(TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count, void* buffer,
                   TW_UINT32 length);
TW_HANDLE TWNewHandle(size_t size);  // null when there is no memory
void TWDisposeHandle(TW_HANDLE handle);

// All state back to the start (tests).
void ResetTwainForTesting();

#endif
