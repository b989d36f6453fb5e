// The fatal check, error tags, their hand-over and the two allocators.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"
#include "VardenFixture.h"
#include "host/EventQueue.h"
#include "support/core/Files.h"

namespace {

// The hooks are registered as plain functions without a data argument, so what they see goes into
// these globals. A test that reads one sets it to 0 first, since values stay from test to test.
std::atomic<int> g_flagsCleared{0};
std::atomic<int> g_lastReaderEvent{0};
void clearflags() { ++g_flagsCleared; }
void readerevent(int kind) { g_lastReaderEvent = kind; }

}  // namespace

TEST(EnvironFatalCheck, ClearsFlagsPostsKindFiveAndUnwindsToTheEntryPoint) {
  // Events left by earlier tests are delivered now, before the hook is set, so they can't be
  // mistaken for the one this test posts.
  host::DrainMainQueue();
  environ_setclearflagshook(clearflags);
  environ_setreadereventhook(readerevent);
  g_flagsCleared = 0;
  g_lastReaderEvent = 0;
  bool tidied = false;
  // The tidy-up lambda captures nothing and so can't reach the local flag. A static pointer is
  // visible to it without a capture and leads it there.
  static bool* tidiedp;
  tidiedp = &tidied;
  environ_registerruntidyup([] { *tidiedp = true; });
  bool after = false;
  const char* tag = nullptr;
  int r = environ_protect(
      [&] {
        tm_insist(1 + 1 == 3);
        after = true;
      },
      &tag);
  EXPECT_EQ(r, ENVIRON_FATAL);
  EXPECT_STREQ(tag, "Xfatal");
  EXPECT_FALSE(after) << "the check must not return to the failing code";
  EXPECT_TRUE(tidied) << "the run's state is freed";
  EXPECT_EQ(g_flagsCleared, 1);
  EXPECT_EQ(g_lastReaderEvent, 0) << "the event is handled on the main thread, later";
  EXPECT_GE(host::DrainMainQueue(), 1u);
  EXPECT_EQ(g_lastReaderEvent, 5);
  // The tidy-up writes through tidiedp to a local of this test, so it must be unregistered before
  // that local goes out of scope.
  environ_registerruntidyup(nullptr);
  environ_setclearflagshook(nullptr);
  environ_setreadereventhook(nullptr);
}

TEST(EnvironFatalCheck, WorksFromAWorkerThread) {
  host::DrainMainQueue();
  environ_setreadereventhook(readerevent);
  g_lastReaderEvent = 0;
  int r = -1;
  // The entry point is set up inside the worker, so the check unwinds on the thread that failed.
  // The join makes r readable here without a race.
  std::thread t([&] { r = environ_protect([] { environ_tm_insist("x.cpp", 1); }); });
  t.join();
  EXPECT_EQ(r, ENVIRON_FATAL);
  host::DrainMainQueue();
  EXPECT_EQ(g_lastReaderEvent, 5);
  environ_setreadereventhook(nullptr);
}

TEST(EnvironProtect, StepThatRunsToItsEndIsDone) {
  // Starting from a non-null text shows that a successful run itself sets the tag to null.
  const char* tag = "unset";
  EXPECT_EQ(environ_protect([] {}, &tag), ENVIRON_DONE);
  EXPECT_EQ(tag, nullptr);
}

TEST(EnvironTags, EveryTagHasTheOneCode) {
  for (const char* tag : {"Xheapmem", "Xnovsegs", "Xnostaves", "Xrdomrdat", "X"})
    EXPECT_EQ(static_cast<uint32_t>(tagtocode(tag)), 0x80000000u) << tag;
}

TEST(EnvironTags, LogEntryCarriesTheCodeAndAnEmptyLineAndAppends) {
  // The log is appended to, so a file left from before would spoil the comparison. The process id
  // keeps runs that go on at once apart.
  std::string path = ::testing::TempDir() + "varden-errors-" + std::to_string(getpid()) + ".log";
  std::remove(path.c_str());
  environ_logerror(path.c_str(), "page.tif", "Xnostaves");
  environ_logerror(path.c_str(), "page.tif", "Xheapmem");
  // The number is 0x80000000 read as a signed 32-bit int. Neither the page name nor the tag
  // appears in the entry.
  EXPECT_EQ(testsupport::ReadFileText(path), "error number -2147483648\n\nerror number -2147483648\n\n");
  std::remove(path.c_str());
  environ_logerror("/nonexistent-folder/x.log", "", "Xheapmem");  // does not open: nothing
  environ_logerror(nullptr, "", "Xheapmem");
}

TEST(EnvironMultitask, CounterCountsTheInnerLoopHook) {
  unsigned before = environ_multitaskcounter();
  environ_mtask();
  environ_mtask256();
  environ_mtask256();
  // The counter runs on across tests, hence the difference. The two environ_mtask256 calls account
  // for the 2, and environ_mtask adds nothing.
  EXPECT_EQ(environ_multitaskcounter(), before + 2);
}

class HeapmemTest : public VardenTest {};

TEST_F(HeapmemTest, ZallocOfZeroGivesOneByteAndCountsOne) {
  int64_t total = heapmem_totalallocated();
  unsigned char* p = nullptr;
  EXPECT_EQ(heapmem_zalloc(&p, 0), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(heapmem_totalallocated(), total + 1);
  // Unlike the running total, this is compared as an absolute number, so no other heapmem block
  // may be held at this point.
  EXPECT_EQ(heapmem_bytesheld(), 1);
  heapmem_free(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(heapmem_totalallocated(), total + 1) << "frees never lower the running total";
}

TEST_F(HeapmemTest, TotalInWholeUnitsOfHundredThousand) {
  int64_t before = heapmem_totalallocated();
  char* p = nullptr;
  heapmem_alloc(&p, 250000);
  // The division is made on the whole sum, not per call: with 60000 allocated before, 310000 /
  // 100000 gives 3, while 250000 alone would give 2.
  EXPECT_EQ(heapmem_totalin100k(), static_cast<int>((before + 250000) / 100000));
  heapmem_free(&p);
}

TEST_F(HeapmemTest, AllocIntoAFullHandleIsAFailedCheck) {
  int* p = nullptr;
  heapmem_zalloc(&p, 16);
  int* keep = p;
  EXPECT_TRUE(FailsCheck([&] { heapmem_zalloc(&p, 16); }));
  EXPECT_EQ(p, keep);
  heapmem_free(&p);
}

TEST_F(HeapmemTest, SheapAllocOverwritesTheHandle) {
  char* a = nullptr;
  sheapmem_alloc(&a, 8);
  // The second allocation overwrites the handle, so this copy is the one way left to free the
  // first block.
  char* first = a;
  sheapmem_alloc(&a, 8);  // the caller's to keep: the first block is its own
  EXPECT_NE(a, first);
  sheapmem_free(&first);
  sheapmem_free(&a);
}

TEST_F(HeapmemTest, ExtendArrayKeepsAndZeroFills) {
  struct Case {
    int from, to;
  } cases[] = {{10, 4}, {4, 10}, {5, 5}, {3, 0}};
  // Shrinking 10 to 4 keeps 100 to 103, and growing 4 to 10 keeps those four and gives zeros at 4
  // to 9. With 3 to 0 no element is compared, but the call must still answer 1 and leave a handle
  // that can be freed.
  for (const Case& c : cases) {
    int* a = nullptr;
    heapmem_alloc(&a, c.from * 4);
    for (int i = 0; i < c.from; ++i) a[i] = 100 + i;
    ASSERT_EQ(heapmem_extendarray(&a, 4, c.from, c.to), 1);
    for (int i = 0; i < c.to; ++i) EXPECT_EQ(a[i], i < c.from ? 100 + i : 0) << c.from << "->" << c.to << " at " << i;
    heapmem_free(&a);
  }
}

TEST_F(HeapmemTest, ExtendArrayOfAnEmptyHandleIsAFailedCheck) {
  int* a = nullptr;
  // An old count of 0 doesn't excuse the null handle. sheapmem_extend differs: it allocates when
  // given one.
  EXPECT_TRUE(FailsCheck([&] { heapmem_extendarray(&a, 4, 0, 10); }));
}

TEST_F(HeapmemTest, FreeOfAnEmptyHandleIsHarmless) {
  char* p = nullptr;
  heapmem_free(&p);
  sheapmem_free(&p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(HeapmemTest, FailureUnwindsWithTheMemoryStatus) {
  static int* kept;
  kept = nullptr;
  heapmem_zalloc(&kept, 4);
  // The array case asks for 65536 elements of 65536 bytes, 2^32 in all, which is past the int
  // limit of 2147483647.
  struct Case {
    const char* what;
    std::function<void()> f;
    const char* tag;
  } cases[] = {
      {"negative size", [] { char* p = nullptr; heapmem_alloc(&p, -5); }, "Xheapmem"},
      {"array too big for an int", [] { heapmem_extendarray(&kept, 1 << 16, 1, 1 << 16); }, "Xheapmem"},
      {"plain negative size", [] { char* p = nullptr; sheapmem_alloc(&p, -1); }, "Xsheapmem"},
      {"plain extend negative", [] { char* p = nullptr; sheapmem_extend(&p, -1); }, "Xsheapmem"},
  };
  for (const Case& c : cases) {
    const char* tag = nullptr;
    EXPECT_EQ(environ_protect(c.f, &tag), ENVIRON_NOMEMORY) << c.what;
    EXPECT_STREQ(tag, c.tag) << c.what;
  }
  EXPECT_NE(kept, nullptr) << "a failed resize leaves the old array";
  heapmem_free(&kept);
}

TEST(HeapmemNoFailFunction, FailedAllocationAnswersZeroAndLeavesTheHandle) {
  // Without a fail function a failed call returns 0 to its caller instead of unwinding, so no
  // environ_protect is needed here.
  heapmem_registerfailfunction(nullptr);
  sheapmem_registerfailfunction(nullptr);
  char* p = nullptr;
  EXPECT_EQ(heapmem_alloc(&p, -1), 0);
  EXPECT_EQ(p, nullptr);
  char* q = nullptr;
  sheapmem_alloc(&q, 4);
  char* keep = q;
  EXPECT_EQ(sheapmem_extend(&q, -1), 0);
  EXPECT_EQ(q, keep);
  sheapmem_free(&q);
}

TEST_F(HeapmemTest, SheapExtendKeepsContentsAndAllocatesAnEmptyHandle) {
  char* p = nullptr;
  ASSERT_EQ(sheapmem_extend(&p, 3), 1);
  p[0] = 'a';
  p[1] = 'b';
  p[2] = 'c';
  ASSERT_EQ(sheapmem_extend(&p, 100000), 1);
  EXPECT_EQ(std::string(p, 3), "abc");
  // The count is 100000, not 100003: the three bytes of the old block are no longer held once it
  // is extended.
  EXPECT_EQ(sheapmem_bytesheld(), 100000);
  sheapmem_free(&p);
}
