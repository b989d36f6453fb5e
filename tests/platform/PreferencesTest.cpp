/*
 * Checks that preferences are kept in memory, saved to a file and read back, and what happens when
 * the file or a value cannot be used. Values are set and read by key, Prefs_Synchronise writes
 * them out, and Prefs_UseFile chooses the file for the calls that follow. That choice is global,
 * so the fixture makes it anew for each test. Each fixture test works in its own temporary folder.
 */
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/TempFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { Prefs_UseFile(file_); }
  void TearDown() override { Prefs_UseFile(""); }
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  TempFolder dir_;
  // Built from dir_, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  std::string file_ = dir_.Path("tallowmere/preferences");
};

TEST_F(PreferencesTest, ValuesOutliveTheRunAndKeysAreTakenAsWritten) {
  const char16_t* keys[] = {u"Read slurs, hairpins and ties", u"Recent file %d", u"Wäh ;#"};
  for (const char16_t* k : keys) SetRegString(0, k, u"x = ;[y]\nz", true);
  // The key is dropped without an error: the save below still succeeds, and reading the key gives
  // the default.
  SetRegString(0, u"a=b [c]", u"lost", true);  // a key the file cannot hold
  EXPECT_EQ(std::u16string(ReadRegString(0, u"a=b [c]", u"none", true)), u"none");
  // The setter takes an unsigned value, and the negative number comes back as -3 when read.
  SetRegInt(0, u"Auto save period", (unsigned long)-3, true);
  ASSERT_TRUE(Prefs_Synchronise());
  // Choosing the file again after the save stands in for a new run, so the order save, choose,
  // read matters.
  Prefs_UseFile(file_);
  for (const char16_t* k : keys) EXPECT_EQ(std::u16string(ReadRegString(0, k, u"", true)), u"x = ;[y]\nz");
  EXPECT_EQ(ReadRegInt(0, u"Auto save period", 5, true), -3);
}

TEST_F(PreferencesTest, MissingKeysAndValuesOfTheWrongKindGiveTheDefault) {
  Write("[Tallowmere]\nResolution=three hundred\nBig=99999999999\nName=abc\nBad=\xff\xfe\n");
  EXPECT_EQ(std::u16string(ReadRegString(0, u"Bad", u"d", true)), u"d");  // not UTF-8
  const char16_t def[] = u"default";
  // Two pointers are compared here, so the addresses must match; the other checks wrap the result
  // in a std::u16string to compare the text.
  EXPECT_EQ(ReadRegString(0, u"Missing", def, true), def);  // the default pointer itself
  EXPECT_EQ(ReadRegInt(0, u"Missing", 300, true), 300);
  EXPECT_EQ(ReadRegInt(0, u"Resolution", 300, true), 300);
  EXPECT_EQ(ReadRegInt(0, u"Big", 7, true), 7);
  EXPECT_EQ(ReadRegInt(0, u"Name", 7, true), 7);
}

TEST_F(PreferencesTest, ALongTextIsCutTo511Units) {
  std::u16string longText(600, u'a');
  // Units 510 and 511 form one surrogate pair. A cut at 511 units would keep only its first half,
  // so the text ends at 510.
  longText[510] = 0xD83D;  // a pair across the cut is not split
  longText[511] = 0xDE00;
  SetRegString(0, u"Long", longText.c_str(), true);
  EXPECT_EQ(std::u16string(ReadRegString(0, u"Long", u"", true)), std::u16string(510, u'a'));
}

TEST_F(PreferencesTest, ADamagedFileIsSetAsideAndTheDefaultsUsed) {
  // The three files are a group header without its closing bracket, binary data, and a key before
  // any group. The binary one needs its length of 10 given, because it contains zero bytes.
  for (const std::string& bad : {std::string("[Tallowmere\nx=1\n"), std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                                 std::string("no group=1\n")}) {
    std::filesystem::create_directories(dir_.Path("tallowmere"));
    Write(bad);
    Prefs_UseFile(file_);
    testing::internal::CaptureStderr();
    // The capture starts after Prefs_UseFile, so the message comes from this first read: the file
    // is loaded when a value is wanted, not when it is chosen.
    EXPECT_EQ(ReadRegInt(0, u"x", 5, true), 5) << bad;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("preferences.damaged"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(dir_.Path("tallowmere/preferences.damaged")), bad);
    EXPECT_FALSE(std::filesystem::exists(file_));
  }
}

TEST_F(PreferencesTest, AFailedWriteSaysSoAndLeavesTheOldFile) {
  SetRegInt(0, u"Kept", 1, true);
  ASSERT_TRUE(Prefs_Synchronise());
  const std::string before = ReadAll(file_);
  // A folder that cannot be made: its parent is a file.
  std::ofstream(dir_.Path("plain")) << "x";
  Prefs_UseFile(dir_.Path("plain/tallowmere/preferences"));
  SetRegInt(0, u"Kept", 2, true);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Prefs_Synchronise());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be saved"), std::string::npos);
  EXPECT_EQ(ReadAll(file_), before);
}

TEST(PreferencesFile, FollowsTheConfigurationFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
  // whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(Prefs_DefaultFile(), "/somewhere/config/tallowmere/preferences");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(Prefs_DefaultFile(), std::string(std::getenv("HOME")) + "/.config/tallowmere/preferences");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
