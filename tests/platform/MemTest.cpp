/*
 * Exercises two kinds of memory block: plain blocks reached through the caller's pointer, its
 * anchor, and handles, which add a level of indirection and can be locked in place. The tests
 * follow size, contents and ownership through allocating, growing, moving and freeing. Failures
 * are forced through a global countdown, which is set back to -1 before each such test ends.
 */
#include "platform/Mem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/Alert.h"

namespace {

TEST(Mem, BlocksKnowTheirSizeAndFreeingNullsTheAnchor) {
  unsigned char* block = nullptr;
  ASSERT_TRUE(Mem_Alloc(&block, 10));
  EXPECT_EQ(Mem_Size(&block), 10);
  Mem_Free(&block);
  EXPECT_EQ(block, nullptr);
  Mem_Free(&block);  // a null anchor is allowed
  EXPECT_EQ(Mem_Size(&block), 0);
  EXPECT_FALSE(Mem_Alloc(&block, -1));
  EXPECT_EQ(block, nullptr);
}

TEST(Mem, MidExtendOpensAGapAtTheOffset) {
  char* block = nullptr;
  ASSERT_TRUE(Mem_Alloc(&block, 10));
  std::memcpy(block, "0123456789", 10);
  // Bytes 4 to 9 move up by 3 to 7 to 12, and the size goes from 10 to 13. What the gap itself
  // holds is not checked.
  ASSERT_TRUE(Mem_MidExtend(&block, 4, 3));
  EXPECT_EQ(Mem_Size(&block), 13);
  EXPECT_EQ(std::string(block, 4), "0123");
  EXPECT_EQ(std::string(block + 7, 6), "456789");
  // At the end nothing moves.
  ASSERT_TRUE(Mem_MidExtend(&block, 13, 2));
  EXPECT_EQ(std::string(block + 7, 6), "456789");
  Mem_Free(&block);
}

// The block changes owner without being copied: the target ends up with the same address and the
// source becomes null, so only one anchor is left to free it.
TEST(Mem, MoveAnchorHandsTheBlockOver) {
  int* a = nullptr;
  int* b = nullptr;
  Mem_Alloc(&a, 4);
  int* block = a;
  Mem_MoveAnchor(&a, &b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, block);
  Mem_MoveAnchor(&a, &b);  // nothing for a null source
  EXPECT_EQ(b, block);
  Mem_Free(&b);
}

TEST(Mem, FailedAllocationsLeaveANullAnchor) {
  void* p = nullptr;
  // One more allocation succeeds and those after it fail, until -1 ends this. Growing a block
  // fails under the same setting.
  Mem_FailAllocationsForTesting(1);
  EXPECT_TRUE(Mem_Alloc(&p, 8));
  void* q = nullptr;
  EXPECT_FALSE(Mem_Alloc(&q, 8));
  EXPECT_EQ(q, nullptr);
  EXPECT_FALSE(Mem_Extend(&p, 8));
  EXPECT_EQ(Mem_Size(&p), 8) << "a block that cannot grow is kept as it was";
  Mem_FailAllocationsForTesting(-1);
  Mem_Free(&p);
}

TEST(Handles, GrowUnlockedAndRefuseToMoveWhileLocked) {
  Handle h = NewHandle(4);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abcd", 4);
  EXPECT_TRUE(SetHandleSize(h, 100000));
  EXPECT_EQ(GetHandleSize(h), 100000);
  EXPECT_EQ(std::string(*h, 4), "abcd");
  HLock(h);
  char* where = *h;
  // A locked handle's bytes must stay where they are, so code may keep the pointer *h until
  // HUnlock. The refused call changes neither address nor size.
  EXPECT_FALSE(SetHandleSize(h, 200000));
  EXPECT_EQ(*h, where);
  EXPECT_EQ(GetHandleSize(h), 100000);
  HUnlock(h);
  EXPECT_TRUE(SetHandleSize(h, 2));
  DisposeHandle(h);
  DisposeHandle(nullptr);
}

TEST(Handles, MoveAnchorCopiesIntoALockedHandleOrReports670) {
  Handle from = NewHandle(3), to = nullptr;
  std::memcpy(*from, "xyz", 3);
  // On success the source handle becomes null and the new one comes back locked, which is why it
  // is unlocked before it is disposed of below.
  EXPECT_EQ(MemH_MoveAnchor(&from, &to), 0);
  EXPECT_EQ(from, nullptr);
  ASSERT_NE(to, nullptr);
  EXPECT_TRUE(HIsLocked(to));
  EXPECT_EQ(std::string(*to, 3), "xyz");

  std::vector<int> shown;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { shown.push_back(r.id); });
  Handle again = nullptr;
  Mem_FailAllocationsForTesting(0);
  testing::internal::CaptureStderr();
  // When the copy cannot be allocated, the caller gets 670, alert 132 is shown, and the source
  // keeps its block, so the data is not lost.
  EXPECT_EQ(MemH_MoveAnchor(&to, &again), 670);
  testing::internal::GetCapturedStderr();
  Mem_FailAllocationsForTesting(-1);
  host::SetAlertObserver(nullptr);
  EXPECT_EQ(shown, std::vector<int>{132});
  EXPECT_EQ(again, nullptr);
  ASSERT_NE(to, nullptr) << "the source is left as it was";
  EXPECT_EQ(std::string(*to, 3), "xyz");
  HUnlock(to);
  DisposeHandle(to);
}

}  // namespace
