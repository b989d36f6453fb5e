// tallowmere-tool staves through the engine's entry points: progress,
// systems and braces, stopping, staves handed over; and check-data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Parses the output whatever status is expected, so a call that is meant to fail must print JSON
// as well.
pagegen::JsonValue RunTool(const std::vector<std::string>& args, int status = 0) {
  auto r = testsupport::RunProgram(TM_TOOL, args);
  EXPECT_EQ(r.status, status) << r.err << r.out;
  pagegen::JsonValue v;
  std::string error;
  EXPECT_TRUE(pagegen::ParseJson(r.out, &v, &error)) << error << r.out;
  return v;
}

// Takes a flat list of numbers and cuts each to an integer, so that whole lists can be compared at
// once.
std::vector<int> Ints(const pagegen::JsonValue& list) {
  std::vector<int> out;
  for (const auto& i : list.items) out.push_back(int(i.number));
  return out;
}

// One file stands for the whole set of learned references. Tests that depend on them ask here and
// adapt what they expect.
bool CommittedLearnedFiles() {
  return std::filesystem::exists(std::string(TM_SOURCE_DIR) + "/resources/Varden/Learned/fssSTD");
}

}  // namespace

TEST(StavesRun, SystemsAndBracesOfGeneratedPagesAreExact) {
  testsupport::TempFolder dir;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool braces;  // the truth has brace flags (needs the learned references)
  } cases[] = {
      {"unbraced systems", {"staves", "--seed", "31", "--staves", "9", "--systems", "3", "--spacing", "16", "--thickness", "2", "--symbols"}, false},
      {"single staves", {"staves", "--seed", "32", "--staves", "7", "--spacing", "20", "--thickness", "3", "--symbols"}, false},
      {"single stave", {"staves", "--seed", "33", "--staves", "1", "--spacing", "18", "--thickness", "2", "--symbols"}, false},
      {"braced grand staves", {"symbols", "--seed", "34", "--staves", "8", "--spacing", "18", "--thickness", "2", "--brace"}, true},
  };
  // Each case draws over the same p.tif and p.json, so the truth has to be read again in every
  // round.
  for (const Case& c : cases) {
    // The font library keeps a cache to the end of the program: not ours
    // to free.
    std::vector<std::string> a = {"ASAN_OPTIONS=detect_leaks=0", PAGEGEN};
    a.insert(a.end(), c.args.begin(), c.args.end());
    a.insert(a.end(), {"--out", dir.Path("p.tif"), "--truth", dir.Path("p.json")});
    // Going through env sets the sanitizer option for pagegen alone; the tool run afterwards keeps
    // the usual settings.
    ASSERT_EQ(testsupport::RunProgram("/usr/bin/env", a).status, 0) << c.name;
    pagegen::JsonValue truth;
    std::string error;
    ASSERT_TRUE(pagegen::ReadJsonFile(dir.Path("p.json"), &truth, &error)) << error;
    auto v = RunTool({"staves", dir.Path("p.tif"), "--sample", "3"});
    ASSERT_EQ(v["staves"].items.size(), truth["staves"].items.size()) << c.name;
    // Staves are compared by index, so they must also come back in the order of the truth.
    for (size_t s = 0; s < truth["staves"].items.size(); ++s) {
      const auto& t = truth["staves"].items[s];
      const auto& f = v["staves"].items[s];
      EXPECT_EQ(f.num("lines"), t.num("lines")) << c.name << " " << s;
      EXPECT_EQ(f.num("system"), t.num("system")) << c.name << " " << s;
      // Three outcomes: a braced page is held to the truth if the learned references are there and
      // left unchecked if not, while an unbraced page must show no brace in either case.
      if (c.braces && CommittedLearnedFiles()) {
        EXPECT_EQ(f.num("brace"), t.num("brace")) << c.name << " " << s;
      } else if (!c.braces) {
        EXPECT_EQ(f.num("brace"), 0) << c.name << " " << s;
      }
    }
    EXPECT_EQ(v.num("systems"), truth["staves"].items.back().num("system") + 1) << c.name;
  }
}

TEST(StavesRun, ProgressAndStopping) {
  testsupport::TempFolder dir;
  ASSERT_EQ(testsupport::RunProgram(PAGEGEN, {"staves", "--seed", "5", "--staves", "3", "--spacing", "14",
                                              "--thickness", "2", "--dpi", "150", "--out", dir.Path("p.tif"),
                                              "--truth", dir.Path("p.json")})
                .status,
            0);
  // The full list of progress values is compared, repeats included: with --all-lines the value 65
  // is reported twice. A step added to or dropped from either path changes its list.
  auto v = RunTool({"staves", dir.Path("p.tif")});
  EXPECT_EQ(Ints(v["progress"]), (std::vector<int>{0, 10, 25, 75, 85, 95, 100}));
  EXPECT_EQ(v.num("run", -1), 0);
  v = RunTool({"staves", dir.Path("p.tif"), "--all-lines"});
  EXPECT_EQ(Ints(v["progress"]), (std::vector<int>{0, 10, 25, 50, 60, 65, 65, 70, 75, 90, 100}));
  // Stopped at the first carry-on question: only progress 0.
  v = RunTool({"staves", dir.Path("p.tif"), "--cancel-at", "1"});
  // A stopped run still ends with exit status 0, which RunTool checks. The stop shows in run,
  // which is 1 here and 0 after a full run.
  EXPECT_EQ(v.num("run"), 1);
  EXPECT_EQ(Ints(v["progress"]), std::vector<int>{0});
  EXPECT_EQ(v["staves"].items.size(), 0u);
  // Stopped very late: never 100.
  v = RunTool({"staves", dir.Path("p.tif"), "--cancel-at", "100000"});
  EXPECT_EQ(v.num("run"), 0);
}

TEST(StavesRun, StavesHandedOverComeBackOnTheLines) {
  testsupport::TempFolder dir;
  ASSERT_EQ(testsupport::RunProgram(PAGEGEN, {"staves", "--seed", "8", "--staves", "6", "--systems", "2", "--spacing",
                                              "16", "--thickness", "2", "--symbols", "--skew", "0.3", "--out",
                                              dir.Path("p.tif"), "--truth", dir.Path("p.json")})
                .status,
            0);
  auto found = testsupport::RunProgram(TM_TOOL, {"staves", dir.Path("p.tif"), "--sample", "9"});
  ASSERT_EQ(found.status, 0);
  pagegen::JsonValue v;
  std::string error;
  ASSERT_TRUE(pagegen::ParseJson(found.out, &v, &error));
  // The found staves one pixel low, as the program would hand them over.
  std::string low = "{\"staves\":[";
  // Builds the JSON text by hand. The strings rows and cols are left without their last bracket,
  // which is added when the stave is appended; the outer list is closed when the file is written.
  for (size_t s = 0; s < v["staves"].items.size(); ++s) {
    const auto& st = v["staves"].items[s];
    std::string rows = "[";
    for (size_t k = 0; k < st["rows"].items.size(); ++k) {
      rows += k ? ",[" : "[";
      for (size_t i = 0; i < st["rows"].items[k].items.size(); ++i)
        rows += (i ? "," : "") + pagegen::JsonNumber(st["rows"].items[k].items[i].number + 1);
      rows += "]";
    }
    std::string cols = "[";
    for (size_t i = 0; i < st["columns"].items.size(); ++i)
      cols += (i ? "," : "") + pagegen::JsonNumber(st["columns"].items[i].number);
    // The left edge is moved as well: 3 pixels to the right on odd staves, 2 to the left on even
    // ones. The right edge and the system stay as found.
    low += std::string(s ? "," : "") + "{\"lines\":" + pagegen::JsonNumber(st.num("lines")) +
           ",\"left\":" + pagegen::JsonNumber(st.num("left") + (s % 2 ? 3 : -2)) +
           ",\"right\":" + pagegen::JsonNumber(st.num("right")) + ",\"system\":" + pagegen::JsonNumber(st.num("system")) +
           ",\"columns\":" + cols + "],\"rows\":" + rows + "]}";
  }
  std::ofstream(dir.Path("low.json")) << low << "]}";
  auto back = testsupport::RunProgram(TM_TOOL, {"staves", dir.Path("p.tif"), "--use-staves", dir.Path("low.json")});
  ASSERT_EQ(back.status, 0) << back.err;
  pagegen::JsonValue b;
  ASSERT_TRUE(pagegen::ParseJson(back.out, &b, &error));
  // Staves handed over take a path with its own progress values, which start at 30 and not at 0.
  EXPECT_EQ(Ints(b["progress"]), (std::vector<int>{30, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(b.num("systems"), 2);
  std::ofstream(dir.Path("back.json")) << back.out;
  // Compared with the drawn truth, not with what was handed over. The limit of half a pixel is
  // smaller than the one pixel added above, so giving the rows back unchanged would miss by about
  // 1 and fail.
  auto c = testsupport::RunProgram(PAGEGEN, {"compare-staves", dir.Path("p.json"), dir.Path("back.json")});
  ASSERT_EQ(c.status, 0) << c.err;
  pagegen::JsonValue cmp;
  ASSERT_TRUE(pagegen::ParseJson(c.out, &cmp, &error));
  EXPECT_EQ(cmp.num("matched"), 6) << c.out;
  EXPECT_LE(cmp.num("rms_px", 99), 0.5) << c.out;

  // Files that are no staves: a message, nothing run.
  for (const char* text : {"not json", "{\"staves\":[]}", "{\"staves\":[{\"lines\":7,\"left\":1,\"right\":9}]}",
                           "{\"staves\":[{\"lines\":5,\"left\":9,\"right\":9,\"columns\":[9],\"rows\":[[1],[2],[3],[4],[5]]}]}"}) {
    // Text that is no JSON, an empty list, a stave of seven lines, and one whose left and right
    // are equal. Each ends with status 1, and the file is written anew each time.
    std::ofstream(dir.Path("bad.json")) << text;
    auto r = testsupport::RunProgram(TM_TOOL, {"staves", dir.Path("p.tif"), "--use-staves", dir.Path("bad.json")});
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << text;
  }
}

TEST(CheckData, SetsTheEngineUpFromAFolder) {
  auto v = RunTool({"check-data"});
  const bool text = std::filesystem::exists(std::string(TM_SOURCE_DIR) + "/resources/Varden/Learned/Text");
  // The result depends on what the source tree holds: 0 only if both the learned references and
  // the Text entry are there. The exit status is 0 either way, so the answer has to be read from
  // the JSON.
  EXPECT_EQ(v.num("result"), CommittedLearnedFiles() && text ? 0 : 1);
  v = RunTool({"check-data", "/nonexistent/resources"});
  EXPECT_EQ(v.num("result"), 1);
  EXPECT_EQ(v["tag"].text, "Xrdomrdat");
  // The fallback of -1 means that the field must really be present and 0.
  EXPECT_EQ(v.num("fss", -1), 0);
  // A second folder is a wrong call and gives status 2. The returned value is dropped because
  // RunTool itself checks the status and that the output is JSON.
  RunTool({"check-data", "a", "b"}, 2);
}
