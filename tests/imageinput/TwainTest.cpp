// The TWAIN layer over a fake source manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageinput/Scanning.h"
#include "imageinput/Twain.h"

namespace {

// The fake manager: records each triplet and answers from the source's
// state below.
struct Call {
  TW_UINT32 dg;
  TW_UINT16 dat, msg;
  bool toSource;
};
std::vector<Call> g_calls;
bool g_modal = true;
std::vector<uint16_t> g_pixelTypes = {TWPT_BW, TWPT_GRAY};
bool g_oneValue = false;

// Answers through the caller's own structures, filling just the fields the tests need. A triplet
// that no branch returns for gets TWRC_SUCCESS, which is how opening, disabling and closing the
// source succeed.
TW_UINT16 FakeManager(pTW_IDENTITY, pTW_IDENTITY destination, TW_UINT32 dg, TW_UINT16 dat,
                      TW_UINT16 msg, TW_MEMREF data) {
  g_calls.push_back({dg, dat, msg, destination != nullptr});
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS)
    static_cast<TW_USERINTERFACE*>(data)->ModalUI = g_modal ? 1 : 0;
  if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
    // The first null event says a picture is ready, the second asks to close.
    static int events = 0;
    // The count runs on over the whole process, since SetUp leaves it alone. Event 0 gives
    // MSG_XFERREADY, event 1 MSG_CLOSEDSREQ, event 2 MSG_XFERREADY again, so a test has to use
    // events in pairs for the next one to start with a picture.
    static_cast<TW_EVENT*>(data)->TWMessage = (events++ % 2 == 0) ? MSG_XFERREADY : MSG_CLOSEDSREQ;
    return TWRC_DSEVENT;
  }
  if (dg == DG_IMAGE && dat == DAT_IMAGEINFO) {
    static_cast<TW_IMAGEINFO*>(data)->XResolution = FloatToFIX32(300);
    static_cast<TW_IMAGEINFO*>(data)->BitsPerPixel = 8;
  }
  if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER) {
    *static_cast<TW_MEMREF*>(data) = &g_calls;  // any handle
    return TWRC_XFERDONE;
  }
  if (dat == DAT_CAPABILITY && msg == MSG_GET) {
    auto* cap = static_cast<TW_CAPABILITY*>(data);
    // The builders return 0 when they succeed, which the caller reads as TWRC_SUCCESS. Each query
    // builds a new container from g_pixelTypes as it stands, so a test can change the offered
    // values without reopening the source. This form reads element 0, so the list must not be
    // empty.
    if (g_oneValue) return TW_UINT16(SetupOneValue(cap, TWTY_UINT16, g_pixelTypes[0]));
    return TW_UINT16(SetupEnumeration(cap, TWTY_UINT16, TW_UINT32(g_pixelTypes.size()), 0, 0,
                                      g_pixelTypes.data()));
  }
  return TWRC_SUCCESS;
}

class Twain : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTwainForTesting();
    g_calls.clear();
    g_modal = true;
    g_pixelTypes = {TWPT_BW, TWPT_GRAY};
    g_oneValue = false;
  }
  void TearDown() override { ResetTwainForTesting(); }
  // Separate from SetUp because some tests need the layer without TWInitialize or without the
  // fake. It makes no manager call: the log is still empty after it.
  void Start() {
    DSM_Entry = FakeManager;
    TW_IDENTITY app;
    app.Id = 7;
    std::strcpy(app.ProductName, "Tallowmere");
    TWInitialize(&app);
  }
};

// The fake is in place but TWInitialize was not called, so the empty log shows that the refusals
// come from the layer itself.
TEST_F(Twain, NothingReachesTheManagerBeforeInitialising) {
  DSM_Entry = FakeManager;
  EXPECT_EQ(DSM_Glue_Entry(nullptr, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), 0xFFFF);
  EXPECT_NE(TWOpenDS(), 0);
  EXPECT_EQ(TWCloseDSM(), -1);
  EXPECT_EQ(TWTerminate(), -1);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Twain, TheStandInManagerFailsEveryCall) {
  TWInitialize(nullptr);
  EXPECT_NE(TWOpenDSM(), 0);
  EXPECT_FALSE(TWIsDSMOpen());
  TW_MEMREF picture = nullptr;
  EXPECT_NE(TWAcquire(&picture), 0);
  EXPECT_EQ(picture, nullptr);
}

TEST_F(Twain, EventsWithNoOpenSourceAreNotTheSources) {
  Start();
  TW_UINT16 message = 0;
  EXPECT_EQ(TWEventDS(nullptr, &message), TWRC_NOTDSEVENT);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Twain, SessionFlagsFollowOpenEnableAndClose) {
  Start();
  EXPECT_EQ(TWInitialize(nullptr), 0);
  EXPECT_EQ(TWGetDSIdentity().Id, 0u);
  // No TWOpenDSM comes first: opening the source opens the manager as well, so both flags are set
  // after this one call.
  EXPECT_EQ(TWOpenDS(), 0);
  EXPECT_TRUE(TWIsDSMOpen());
  EXPECT_TRUE(TWIsDSOpen());
  TW_USERINTERFACE ui;
  EXPECT_EQ(TWEnableDS(&ui), 0);
  EXPECT_TRUE(TWIsDSEnabled());
  EXPECT_EQ(ProcessTWMessage(MSG_CLOSEDSREQ), 0);
  EXPECT_FALSE(TWIsDSEnabled());
  EXPECT_FALSE(TWIsDSOpen());
  EXPECT_EQ(TWTerminate(), 0);
  EXPECT_FALSE(TWIsDSMOpen());
}

// One TWAcquire runs the whole session. The fake's first event starts the picture transfer, from
// DAT_IMAGEINFO to MSG_ENDXFER, and its second brings the disabling and closing.
TEST_F(Twain, AcquisitionTransfersThePictureAndClosesOnRequest) {
  Start();
  TW_MEMREF picture = nullptr;
  EXPECT_EQ(TWAcquire(&picture), 0);
  EXPECT_NE(picture, nullptr);
  EXPECT_EQ(FIX32ToFloat(gImageInfo.XResolution), 300);
  // The transfer's steps in order, then the source closed on its request.
  std::vector<std::pair<TW_UINT16, TW_UINT16>> seen;
  for (const Call& c : g_calls) seen.push_back({c.dat, c.msg});
  const std::vector<std::pair<TW_UINT16, TW_UINT16>> want = {
      {DAT_PARENT, MSG_OPENDSM},          {DAT_IDENTITY, MSG_OPENDS},
      {DAT_USERINTERFACE, MSG_ENABLEDS},  {DAT_EVENT, MSG_PROCESSEVENT},
      {DAT_IMAGEINFO, MSG_GET},           {DAT_PENDINGXFERS, MSG_GET},
      {DAT_IMAGENATIVEXFER, MSG_GET},     {DAT_PENDINGXFERS, MSG_ENDXFER},
      {DAT_EVENT, MSG_PROCESSEVENT},      {DAT_USERINTERFACE, MSG_DISABLEDS},
      {DAT_IDENTITY, MSG_CLOSEDS},
  };
  // Compares the full list, so an extra, missing or misplaced call fails. The manager is not
  // closed at the end, just the source.
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(TWIsDSOpen());
  // A source without a modal interface: the result is that of enabling.
  g_calls.clear();
  g_modal = false;
  EXPECT_EQ(TWAcquire(&picture), 0);
  EXPECT_EQ(g_calls.back().msg, MSG_ENABLEDS);
}

TEST_F(Twain, CapabilityQueriesMatchTheOfferedValues) {
  Start();
  TWOpenDS();
  // Each flag starts as the opposite of its expected answer, so a flag the call left unwritten
  // would fail.
  bool bw = false, grey = false, rgb = true, palette = true;
  EXPECT_EQ(TWGetPixelTypes(&bw, &grey, &rgb, &palette), 0);
  EXPECT_TRUE(bw);
  EXPECT_TRUE(grey);
  EXPECT_FALSE(rgb);
  EXPECT_FALSE(palette);
  // 20 16-bit items (40 bytes) are read whole: the last one still matches.
  g_pixelTypes.clear();
  // The values run from 10 to 29, so 29 is the last item and 30 the first value past the end.
  for (uint16_t v = 10; v < 30; ++v) g_pixelTypes.push_back(v);
  bool supported = false;
  EXPECT_EQ(TWGetDSCapability(ICAP_PIXELTYPE, 29, &supported), 0);
  EXPECT_TRUE(supported);
  EXPECT_EQ(TWGetDSCapability(ICAP_PIXELTYPE, 30, &supported), 0);
  EXPECT_FALSE(supported);
  g_oneValue = true;
  g_pixelTypes = {TWPT_GRAY};
  EXPECT_EQ(TWGetDSCapability(ICAP_PIXELTYPE, TWPT_GRAY, &supported), 0);
  EXPECT_TRUE(supported);
}

TEST(TwainContainers, ItemSizes) {
  const std::pair<TW_UINT16, int> cases[] = {
      {TWTY_INT8, 1},   {TWTY_UINT8, 1},   {TWTY_INT16, 2},   {TWTY_UINT16, 2},
      {TWTY_BOOL, 2},   {TWTY_INT32, 4},   {TWTY_UINT32, 4},  {TWTY_FIX32, 4},
      {TWTY_STR32, 32}, {TWTY_STR64, 64},  {TWTY_STR128, 128}, {TWTY_STR255, 256},
      {TWTY_FRAME, 0},  {0x99, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetItemSize(c.first), c.second) << c.first;
}

TEST(TwainContainers, BuiltAndReadBack) {
  TW_CAPABILITY one, range, list, array;
  ASSERT_EQ(SetupOneValue(&one, TWTY_UINT16, 42), 0);
  // A 2-byte type and a 4-byte item make 6 bytes; alignment brings them to 8. The range below has
  // five 4-byte values after its type: 2 + 20, aligned to 24.
  EXPECT_EQ(one.hContainer->bytes.size(), 8u);
  ASSERT_EQ(SetupRange(&range, TWTY_INT32, 1, 9, 2, 5, 3), 0);
  EXPECT_EQ(range.hContainer->bytes.size(), 24u);
  const uint16_t items[3] = {4, 5, 6};
  ASSERT_EQ(SetupEnumeration(&list, TWTY_UINT16, 3, 1, 2, items), 0);
  // The header's 20 bytes, then three 2-byte items. The array below has a shorter header of 12.
  EXPECT_EQ(list.hContainer->bytes.size(), 20u + 6u);
  ASSERT_EQ(SetupArray(&array, TWTY_UINT16, 3, items), 0);
  EXPECT_EQ(array.hContainer->bytes.size(), 12u + 6u);

  TW_UINT16 type = 0;
  TW_UINT32 item = 0, lo = 0, hi = 0, step = 0, def = 0, cur = 0, count = 0;
  EXPECT_EQ(GetOneValue(&one, &type, &item), 0);
  EXPECT_EQ(item, 42u);
  EXPECT_EQ(GetRange(&range, &type, &lo, &hi, &step, &def, &cur), 0);
  EXPECT_EQ(std::vector<TW_UINT32>({lo, hi, step, def, cur}), std::vector<TW_UINT32>({1, 9, 2, 5, 3}));
  uint16_t back[3] = {};
  EXPECT_EQ(GetEnumeration(&list, &type, &count, &cur, &def, nullptr, 0), 0);  // the header only
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(GetEnumeration(&list, &type, &count, &cur, &def, back, 4), -1);  // too small
  EXPECT_EQ(GetEnumeration(&list, &type, &count, &cur, &def, back, 6), 0);
  EXPECT_EQ(back[2], 6);
  EXPECT_EQ(GetArray(&array, &type, &count, back, 6), 0);
  EXPECT_EQ(GetRange(&one, &type, &lo, &hi, &step, &def, &cur), -1);  // wrong container

  // The Dump forms release a handle they read; DumpArray releases it always.
  EXPECT_EQ(DumpOneValue(&range, &type, &item), -1);
  // The handle has to outlive the failed read, because DumpRange reads it further down.
  EXPECT_NE(range.hContainer, nullptr);
  EXPECT_EQ(DumpArray(&one, &type, &count, nullptr, 0), -1);
  EXPECT_EQ(one.hContainer, nullptr);
  EXPECT_EQ(DumpRange(&range, &type, &lo, &hi, &step, &def, &cur), 0);
  EXPECT_EQ(range.hContainer, nullptr);
  EXPECT_EQ(DumpEnumeration(&list, &type, &count, &cur, &def, back, 6), 0);
  EXPECT_EQ(list.hContainer, nullptr);
  EXPECT_EQ(DumpArray(&array, &type, &count, back, 6), 0);
  EXPECT_EQ(array.hContainer, nullptr);
}

TEST(TwainContainers, Fix32Conversions) {
  TW_FIX32 f;
  f.Whole = 300;
  f.Frac = 0x8000;
  EXPECT_DOUBLE_EQ(FIX32ToFloat(f), 300.5);
  const TW_FIX32 inch = FloatToFIX32(2.54);
  EXPECT_EQ(inch.Whole, 2);
  // 0.54 x 65536 is 35389.44, of which the whole part is kept. Likewise 0x8000 above is 32768 /
  // 65536, the .5 of 300.5.
  EXPECT_EQ(inch.Frac, 35389);
}

TEST(TwainScanning, DirectTwainFailsWithItsMessage) {
  ResetScanningForTesting();
  // Interface 2 without the scan program: no source manager here.
  g_ScanningInterface = 2;
  g_UseTallowmereScanTWAIN = false;
  // Called directly, so it has returned, with its outcome in the flags, before the checks begin.
  // g_UsingTWAIN stays set even though the acquisition failed.
  ScanThread();
  EXPECT_FALSE(twainacqgoing);
  EXPECT_TRUE(g_UsingTWAIN);
  EXPECT_FALSE(ScanPage_TWAIN(true, 300, nullptr, 0));
  ResetScanningForTesting();
}

}  // namespace
