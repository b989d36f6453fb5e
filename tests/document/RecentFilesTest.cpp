// Recent files, document names from paths, free space and the voice test.
#include "document/RecentFiles.h"

#include "document/ManuscriptStore.h"
#include "host/FreeSpace.h"
#include "platform/WorkFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies just the first g_NRecentFiles entries, so whatever lies beyond the count can't affect a
// comparison.
std::vector<std::u16string> List() {
  std::vector<std::u16string> out;
  for (int k = 0; k < g_NRecentFiles; ++k) out.push_back(g_RecentFileList[k]);
  return out;
}

TEST(RecentFiles, NewestFirstFiveAtMostAndCaseBlindReplacement) {
  // The list is global, so each test that uses it resets the count first.
  g_NRecentFiles = 0;
  // Six paths go in and A, the oldest, drops off the end.
  for (const char16_t* p : {u":d:A", u":d:B", u":d:C", u":d:D", u":d:E", u":d:F"}) addRecentFile(p);
  EXPECT_EQ(List(), (std::vector<std::u16string>{u":d:F", u":d:E", u":d:D", u":d:C", u":d:B"}));
  // Matches the stored ":d:C" despite the case: the old entry goes, the new spelling takes the
  // front and the count stays at five.
  addRecentFile(u":d:c");
  EXPECT_EQ(List(), (std::vector<std::u16string>{u":d:c", u":d:F", u":d:E", u":d:D", u":d:B"}));
  addRecentFile(u":d:B");
  EXPECT_EQ(List(), (std::vector<std::u16string>{u":d:B", u":d:c", u":d:F", u":d:E", u":d:D"}));
}

TEST(RecentFiles, MenuItemsNumberFromOne) {
  g_NRecentFiles = 0;
  addRecentFile(u":home:zoz:Sonata.opt");
  addRecentFile(u":home:zoz:Suite.opt");
  char16_t text[263];
  makeRecentFileMenuItem(1, text);
  EXPECT_EQ(std::u16string(text), u"2 Sonata.opt");
  makeRecentFileMenuItem(0, text);
  EXPECT_EQ(std::u16string(text), u"1 Suite.opt");
  // Index 2 equals the count here, so there is no entry and the text comes back empty.
  makeRecentFileMenuItem(2, text);
  EXPECT_EQ(std::u16string(text), u"");
}

TEST(DocumentNames, FilenameOnlyAndSplit) {
  // Just the part after the last colon counts, so the dot in folder "b.c" is ignored. "a.b.opt"
  // loses its last suffix alone, while ".backup" is kept as part of the name.
  const std::pair<const char16_t*, const char16_t*> names[] = {
      {u":home:zoz:Suite.opt", u"Suite"}, {u"Suite.tiff", u"Suite"},
      {u":a:Suite.backup", u"Suite.backup"}, {u":a:b.c:NoDot", u"NoDot"},
      {u":x:a.b.opt", u"a.b"}, {u"", u""},
  };
  for (auto [path, want] : names) {
    char16_t out[260];
    copyFilenameOnlyTo(out, path);
    EXPECT_EQ(std::u16string(out), want);
  }
  char16_t folder[260], leaf[260];
  splitMacPath(u":home:zoz:a.opt", folder, leaf);
  EXPECT_EQ(std::u16string(folder), u":home:zoz");
  EXPECT_EQ(std::u16string(leaf), u"a.opt");
  // With a leading colon as the sole separator, the folder is empty and the leaf keeps its colon.
  splitMacPath(u":top", folder, leaf);
  EXPECT_EQ(std::u16string(folder), u"");
  EXPECT_EQ(std::u16string(leaf), u":top");
}

TEST(FreeSpace, MeasuredOnTheWorkFolderAndNeverZeroOnFailure) {
  const std::u16string work = u":tmp:tm-work-folder";
  // copy() writes no terminator, hence the explicit zero after it.
  work.copy(ZodedUruraPath, work.size());
  ZodedUruraPath[work.size()] = 0;
  std::string asked;
  int64_t answer = 0;
  // The hook captures locals by reference: the loop changes its result through answer, and it must
  // be removed before the test returns.
  host::SetFreeSpaceForTesting([&](const std::string& p) {
    asked = p;
    return answer;
  });
  const struct {
    int64_t bytes;
    uint32_t want;
    bool known;
  } cases[] = {
      {60000LL * 65536, 0x40000000u, true}, // plenty reads as 1 GiB
      {0x7FFFFFFF, 0x7FFFFFFFu, true},
      {0x3FFFFF, 0x3FFFFFu, true},
      {0, 0, true},
      {-1, 0x40000000u, false},             // the query failed
  };
  // A failed query and plentiful space both read as 0x40000000; the result of freeDiscSpaceKnown
  // tells them apart. A measured 0 stays 0.
  for (const auto& c : cases) {
    answer = c.bytes;
    uint32_t bytes = 12345;
    EXPECT_EQ(freeDiscSpaceKnown(&bytes), c.known) << c.bytes;
    EXPECT_EQ(freeDiscSpace(nullptr), c.want) << c.bytes;
    EXPECT_EQ(asked, "/tmp/tm-work-folder");
  }
  host::SetFreeSpaceForTesting(nullptr);
  ZodedUruraPath[0] = 0;
}

TEST(Voices, ThirdAndFourthVoicesAreFound) {
  EmptyManuscriptStore();
  // The labels count voices from zero, so "voice 2" is the third voice and the first to give true.
  const struct {
    const char* what;
    std::vector<uint8_t> items;
    bool uses;
  } cases[] = {
      {"empty", {}, false},
      {"voice 1 rest", {0x35, 0x40}, false},
      {"voice 2 rest", {0x35, 0x80}, true},
      {"voice 3 multi-bar rest", {0xCD, 0xC0}, true},
      {"voice 1 chord", {0x0C, 0x1C, 0x00, 0x00, 0x08, 0x0C}, false},
      {"voice 2 chord", {0x0C, 0x1C, 0x00, 0x00, 0x10, 0x0C}, true},
      {"voice 3 group", {0x86, 0x20, 0xC0, 0x03, 0x01}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyManuscriptStore();
    if (!c.items.empty()) {
      // MoreManMem makes room but leaves the stream length alone, so manuscriptPtr is set by hand
      // after the copy.
      ASSERT_TRUE(MoreManMem(1, int32_t(c.items.size())));
      std::copy(c.items.begin(), c.items.end(), manuscriptArea[1]);
      manuscriptPtr[1] = int32_t(c.items.size());
    }
    EXPECT_EQ(scoreUsesVoices34(), c.uses);
  }
  EmptyManuscriptStore();
}

} // namespace
