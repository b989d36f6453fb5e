// The adapters carry text unit by unit and never write beyond a capacity.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "Code/Unicode/Utils/WideAdapters.h"

namespace {

TEST(WideAdapters, WidenAndNarrowRoundTrip) {
  const char16_t text[] = u"Ab\U0001D11E";  // a surrogate pair travels as two units
  FourByteWcharInput in(text);
  const wchar_t* w = in;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], 0x41);
  EXPECT_EQ(w[1], 0x62);
  // The halves stay separate wide characters and are not joined into 0x1D11E, so unit positions
  // agree on both sides.
  EXPECT_EQ(w[2], 0xD834);
  EXPECT_EQ(w[3], 0xDD1E);
  EXPECT_EQ(w[4], 0);

  char16_t back[8] = {};
  {
    // The text reaches back when out is destroyed, so the check has to stand after the block.
    FourByteWcharOutput out(back, 8);
    std::wcscpy(out, w);
  }
  EXPECT_EQ(std::u16string(back), std::u16string(text));
}

TEST(WideAdapters, InputCountCopiesExactlyThatManyUnits) {
  FourByteWcharInput in(u"abcdef", 3);
  const wchar_t* w = in;
  // Read by count, since three copied units leave no promise of a terminator.
  EXPECT_EQ(std::wstring(w, 3), L"abc");
}

TEST(WideAdapters, OutputCutAtCapacityLeavesNoTerminator) {
  char16_t dest[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  {
    FourByteWcharOutput out(dest, 4);
    std::swprintf(out, 4, L"%ls", L"abc");  // fits: "abc" and its terminator
  }
  EXPECT_EQ(std::u16string(dest), u"abc");

  char16_t full[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  {
    FourByteWcharOutput out(full, 4);
    wchar_t* w = out;
    std::wcscpy(w, L"abc");
    // Overwrites the terminator, so all four units are copied back with none after them. The two
    // x's beyond the capacity must survive, which is why the check reads six units by count.
    w[3] = L'd';  // a result that fills the capacity
  }
  EXPECT_EQ(std::u16string(full, 6), u"abcdxx");
}

TEST(WideAdapters, NullBuffersMakeNoCopy) {
  // A null buffer gives a null pointer whatever the capacity, so a C function still sees that no
  // buffer was passed.
  FourByteWcharOutput out(nullptr, 16);
  EXPECT_EQ(static_cast<wchar_t*>(out), nullptr);
  FourByteWcharInputOutput io(nullptr, 0);
  EXPECT_EQ(static_cast<wchar_t*>(io), nullptr);
  FourByteWcharInput in(nullptr);
  EXPECT_EQ(static_cast<const wchar_t*>(in), nullptr);
}

TEST(WideAdapters, InputOutputNarrowsTheChangedText) {
  char16_t buf[16] = u"a:b";
  {
    FourByteWcharInputOutput io(buf, 16);
    // Changes go to the wide copy; buf receives them when io goes out of scope.
    wchar_t* w = io;
    *std::wcschr(w, L':') = L'/';
  }
  EXPECT_EQ(std::u16string(buf), u"a/b");
}

}  // namespace
