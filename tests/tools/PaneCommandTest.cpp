// tallowmere-tool pane: a page store's pane driven by a script of pointer
// and reader events, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/ScanIndex.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// A page store of unread scans "s0", "s1" ... with no scan files.
std::string MakeStore(testsupport::TempFolder& dir, int n) {
  std::vector<ScanRecord> scans(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ScanRecord& r = scans[size_t(i)];
    r.scanId = int16_t(i + 1);
    r.scanName[0] = u's';
    const std::string digits = std::to_string(i);
    for (size_t k = 0; k < digits.size(); ++k) r.scanName[1 + k] = char16_t(digits[k]);
    r.dpi = 300;
    r.globalId = 500 + i;
  }
  const std::string store = dir.Path("store");
  std::filesystem::create_directories(store);
  testsupport::WriteFileBytes(store + "/!Index", EncodeScanIndex(scans.data(), n, n + 1));
  return store;
}

// The event line that puts the pointer over row `row`'s read-next box (a
// move to hover the row, a move to find the box, then the action).
std::string OnBox(int row, const std::string& action) {
  const std::string y = std::to_string(57 + 16 * row + 8 + 2);
  return "move 231 " + y + "\nmove 231 " + y + "\n" + action + " 231 " + y + "\n";
}

TEST(PaneCommand, TheQueueReadsInListOrder) {
  testsupport::TempFolder dir("tm-pane");
  const std::string store = MakeStore(dir, 4);
  const std::string events = dir.Path("events");
  // Mark s2 (read at once), then s3 (queued), then s0 (stops s2, read first).
  testsupport::WriteFileText(events, OnBox(2, "click") + OnBox(3, "click") + OnBox(0, "click") +
                                         "progress 40 100\nend\nend\nend\nend\n");
  const auto r = testsupport::RunProgram(TM_TOOL, {"pane", store, "--events", events});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\"reads\":[\"s2\",\"s0\",\"s3\"]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"reading\":false"), std::string::npos) << r.out;
  // s2 was stopped: unread again and unmarked; s0 and s3 read.
  EXPECT_NE(r.out.find("{\"name\":\"s1\",\"status\":0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"s2\",\"status\":0,\"flags\":0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"s0\",\"status\":3"), std::string::npos) << r.out;
  // The store given is never written.
  EXPECT_EQ(testsupport::ReadFileBytes(store + "/!Index").size(), size_t(13 + 4 * 383));
}

TEST(PaneCommand, DrawsAManyScanListAndRefusesBadInput) {
  testsupport::TempFolder dir("tm-pane");
  const std::string store = MakeStore(dir, 1024);
  const std::string events = dir.Path("events");
  testsupport::WriteFileText(events, "move 100 100\ndrag 100 446 100 100\n");
  const auto r = testsupport::RunProgram(TM_TOOL, {"pane", store, "--events", events, "--png", dir.Path("p.png"),
                                                   "--size", "300,900"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"divider\":98"), std::string::npos) << r.out.substr(r.out.size() - 300);
  EXPECT_FALSE(testsupport::ReadFileBytes(dir.Path("p.png")).empty());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pane", dir.Path("none")}, {"pane", store, "--size", "0,5"},
        {"pane", store, "--events", dir.Path("none")}}) {
    const auto bad = testsupport::RunProgram(TM_TOOL, args);
    EXPECT_NE(bad.status, 0) << args.back();
    EXPECT_NE(bad.out.find("\"ok\":false"), std::string::npos);
  }
  testsupport::WriteFileText(events, "jump 1 2\n");
  EXPECT_EQ(testsupport::RunProgram(TM_TOOL, {"pane", store, "--events", events}).status, 1);
}

}  // namespace
