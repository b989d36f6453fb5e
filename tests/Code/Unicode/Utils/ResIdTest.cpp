/*
 * Tests the lookup of strings and data by resource number, and the error layer that reports
 * failures. The ResIdTest fixture writes a small resource folder, with a strings.tsv and one file
 * per type and number, and points both the global string table and a ResFile at it. The ErrorLayer
 * tests need no folder; they work through process-wide handlers and log paths, so the order of
 * their steps matters.
 */
#include "Code/Unicode/Utils/ResId.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Code/Unicode/Utils/Error.h"
#include "Code/Unicode/Utils/ResStrings.h"
#include "host/Alert.h"
#include "host/Thread.h"
#include "support/core/TempFolder.h"

namespace {

class ResIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Placeholder counts are declared before the table is read: 128 may use two and 130 one, which
    // makes the "%2" in 130 the single problem reported.
    ResDeclareArgsForTesting(128, "#2");
    ResDeclareArgsForTesting(130, "#1");
    ASSERT_TRUE(m_Folder.Made());
    m_Dir = m_Folder.Path();
    std::ofstream(m_Dir + "/strings.tsv") << "128\tHello %1 and %2\n129\t\n130\tup %2\n";
    std::filesystem::create_directories(m_Dir + "/TEXT");
    std::filesystem::create_directories(m_Dir + "/vers");
    std::ofstream(m_Dir + "/TEXT/128", std::ios::binary) << "caf\xC3\xA9";
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    std::ofstream(m_Dir + "/vers/1", std::ios::binary) << std::string("\xFF\xFE\x00\x07", 4);
    std::ofstream(m_Dir + "/vers/2", std::ios::binary) << std::string("\x01", 1);
    ResStrings_UseFolder(m_Dir);
    m_File.folder = m_Dir;
  }
  void TearDown() override {
    // The string table is global, so it must not stay on a folder that goes away with the fixture.
    ResStrings_UseFolder(TM_RESOURCES);
  }
  testsupport::TempFolder m_Folder{"tm-resid"};
  std::string m_Dir;
  ResFile m_File;
};

TEST_F(ResIdTest, StringsByNumberWithPlaceholders) {
  EXPECT_EQ(std::u16string(String(ResId(128), String(u"A"), String(u"B"))), u"Hello A and B");
  EXPECT_EQ(ResStrings_Problems().size(), 1u) << "130 names a placeholder never passed";
  char16_t* s = ResId(129).GetString();  // empty: reported through Error, which shows nothing
  EXPECT_EQ(s[0], 0);
  // The caller owns the array, even for an empty or missing string.
  delete[] s;
  s = ResId(5000).GetString();
  EXPECT_EQ(s[0], 0);
  delete[] s;
  EXPECT_TRUE(String(u"x") != ResId(128));
  EXPECT_EQ(ResId(7).Name(), nullptr);
  EXPECT_EQ(std::u16string(ResId(String(u"Sprites")).Name()), u"Sprites");
}

TEST_F(ResIdTest, DataResourcesByTypeAndNumber) {
  ResId text(&m_File, 128);
  void* h = nullptr;
  int n = 0;
  // A resource type has four characters, so a shorter one finds nothing.
  EXPECT_EQ(text.LoadResourceData(String(u"STR"), &h, &n), nullptr) << "three characters";
  const void* p = text.LoadResourceData(String(u"TEXT"), &h, &n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 5);
  text.ReleaseResourceData(h);
  EXPECT_EQ(std::u16string(text.LoadResourceAsString(String(u"TEXT"))), u"caf\u00e9");
  // Integers are big-endian and signed: FF FE is -2, and the 00 07 after it is 7.
  EXPECT_EQ(ResId(&m_File, 1).LoadIntResource(String(u"vers")), -2);
  int16_t a = 9, b = 9;
  EXPECT_EQ(ResId(&m_File, 1).Load2IntResource(String(u"vers"), &a, &b), 1);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 7);
  a = b = 9;
  // A file of one byte is too short for two integers and file 3 does not exist; both answer 0, and
  // a keeps its 9.
  EXPECT_EQ(ResId(&m_File, 2).Load2IntResource(String(u"vers"), &a, &b), 0);
  EXPECT_EQ(ResId(&m_File, 3).Load2IntResource(String(u"vers"), &a, &b), 0);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(ResId(&m_File, String(u"..")).LoadIntResource(String(u"vers")), 0);
}

TEST(ErrorLayer, OSErrorChecksRecordWhereAndReturn) {
  // Cleared first, so the next check shows that a result of 0 records nothing.
  Exception::m_File = nullptr;
  CheckOSError(0);
  EXPECT_EQ(Exception::m_File, nullptr);
  CheckOSError(-43);
  EXPECT_STREQ(Exception::m_File, "Code/Unicode/Utils/Error");
  EXPECT_EQ(Exception::m_Line, 298);
}

TEST(ErrorLayer, AssertionHandlers) {
  static int calls = 0;
  Exception::SetAssertionHandler([](const char*, const char*, int line) { calls += line; });
  CavAssertFailure("a", "b", 3);
  EXPECT_EQ(calls, 3);
  Exception::SetAssertionHandler(nullptr);
  CavAssertFailure("a", "b", 3);  // no handler: ignored
  // EXPECT_DEATH needs the default handler back, as a null one would let the failure pass and the
  // process live on.
  Exception::SetAssertionHandler(DefaultAssertionHandler);
  EXPECT_DEATH(CavAssertFailure("a", "b", 1), "");
}

TEST(ErrorLayer, LogPathsAndTheNoteAlert) {
  SetLogDirectory(u":home:u:logs:");
  EXPECT_EQ(std::u16string(g_DebugLogPath), u":home:u:logs:debug.log");
  EXPECT_EQ(std::u16string(g_ErrorLogPath), u":home:u:logs:error.log");
  std::u16string longDir(300, u'd');
  SetLogDirectory(longDir.c_str());
  // A folder of 300 characters is cut, so that the whole path has 271.
  EXPECT_EQ(std::u16string(g_DebugLogPath).size(), 271u);

  host::MarkMainThread();
  std::vector<std::string> shown;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { shown.push_back(r.text); });
  std::u16string format(600, u'u');
  testing::internal::CaptureStderr();
  User(format.c_str());
  ReportException(Exception(String(u"bad %d"), 1));
  testing::internal::GetCapturedStderr();
  // The observer refers to the local vector, so it must be removed before this test returns.
  host::SetAlertObserver(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  // The message of 600 characters is shown with its first 254.
  EXPECT_EQ(shown[0], std::string(254, 'u'));
  EXPECT_EQ(shown[1], "bad %d") << "a message is shown as it is, never used as a format";

  testing::internal::CaptureStdout();
  Debug(u"page %d of %s", 3, u"five");
  DirectDebug(u"raw");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "page 3 of five\nraw");
}

}  // namespace
