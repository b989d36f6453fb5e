/*
 * Runs the number and name helpers over tables of inputs and expected texts, then makes Mem_Alloc2
 * fail to see when it raises an alert. The last test changes two global settings, the alert
 * observer and the allocation failure count, and puts both back before it ends.
 */
#include "platform/Helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Alert.h"
#include "host/Thread.h"
#include "platform/Mem.h"

namespace {

TEST(NumberTexts, DecimalAndHex) {
  // Hex texts have four digits with leading zeros and stop at ffff: 255 gives 00ff, while 65536
  // gives ffff, not 10000.
  struct Case {
    int value;
    std::u16string dec, hex;
  } cases[] = {
      {0, u"0", u"0000"},          {255, u"255", u"00ff"},
      {65535, u"65535", u"ffff"},  {65536, u"65536", u"ffff"},
      {1000000000, u"1000000000", u"ffff"},
  };
  for (const Case& c : cases) {
    char16_t buf[16];
    IntToString(buf, c.value);
    EXPECT_EQ(std::u16string(buf), c.dec);
    HexIntToString(buf, c.value);
    EXPECT_EQ(std::u16string(buf), c.hex);
  }
  char16_t buf[8];
  HexIntToString(buf, -1);
  EXPECT_EQ(std::u16string(buf), u"ffff");
}

TEST(NameHelpers, LoseEndNumbersAndPageWords) {
  // A name of digits alone tells the helpers apart: 1234 becomes empty in the first but keeps its
  // leading 1 in the second.
  struct Case {
    std::u16string in, numbers, page;
  } cases[] = {
      {u"Sonata 12", u"Sonata", u"Sonata"},
      {u"1234", u"", u"1"},
      {u".hidden", u".hidden", u".hidden"},
      {u"Sonata page 3.tif", u"Sonata page 3.tif", u"Sonata"},
      {u"Sonata_PAGE_03.bmp", u"Sonata_PAGE_03.bmp", u"Sonata"},
      {u"Etude p2.tif", u"Etude p2.tif", u"Etude"},
      {u"page", u"page", u"page"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(LoseEndNumbers(c.in.c_str())), c.numbers) << "numbers";
    EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(c.in.c_str())), c.page);
  }
  std::u16string longName(400, u'a');
  EXPECT_EQ(std::u16string(LoseEndNumbers(longName.c_str())).size(), 255u);
}

TEST(MemAlloc2, SilentWithoutAMessageElseReportsWithAdvice) {
  host::MarkMainThread();
  std::vector<std::string> shown;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { shown.push_back(r.text); });
  void* p = nullptr;
  // With 0 the very next allocation fails; -1 below ends the failures.
  Mem_FailAllocationsForTesting(0);
  EXPECT_EQ(Mem_Alloc2(&p, 100, 0, 1), 0);
  EXPECT_TRUE(shown.empty());
  testing::internal::CaptureStderr();
  EXPECT_EQ(Mem_Alloc2(&p, 100, 454, 1), 0);
  testing::internal::GetCapturedStderr();
  Mem_FailAllocationsForTesting(-1);
  // The observer holds a reference to shown, so it is removed before that vector goes away.
  host::SetAlertObserver(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("There is not enough memory for the page images", 0), 0u);
  EXPECT_NE(shown[0].find("Close other windows or programs"), std::string::npos);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Mem_Alloc2(&p, 100, 454, 1), 1);
  Mem_Free(&p);
}

}  // namespace
