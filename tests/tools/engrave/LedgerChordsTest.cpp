// Chords of thirds on ledger lines (tools/engrave/chords, engraved at build
// time): their heads touch, so each head's blob holds its neighbours' rims
// and the chord's stem. The application's own head finder reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "pagegen/lib/Json.h"
#include "support/core/RunTool.h"

namespace {

const std::string kPage = std::string(TM_CHORDS_CORPUS) + "/ledger-thirds-p1-300";

TEST(LedgerChords, OwnHeadsOfTouchingChordsBeyondTheStave) {
  pagegen::JsonValue truth;
  std::string error;
  ASSERT_TRUE(pagegen::ReadJsonFile(kPage + ".json", &truth, &error)) << error;
  const auto r = testsupport::RunProgram(TM_TOOL, {"records", kPage + ".tif", "--until", "heads", "--own-only", "--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string last;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) last = line;
  pagegen::JsonValue records;
  ASSERT_TRUE(pagegen::ParseJson(last, &records, &error)) << error;
  const auto& found = records["group"]["notes"].items;
  // The heads more than one and a half spacings outside their stave: on the
  // second ledger line or beyond.
  int heads = 0, read = 0;
  for (const auto& h : truth["heads"].items) {
    const auto& st = truth["staves"].items[size_t(h.num("stave"))];
    const double spacing = st.num("spacing");
    const double first = st["rows"].items.front().number, last_ = st["rows"].items.back().number;
    if (h.num("bottom") >= first - 1.5 * spacing && h.num("top") <= last_ + 1.5 * spacing) continue;
    ++heads;
    const double left = h.num("left"), right = h.num("right"), middle = (h.num("top") + h.num("bottom")) / 2;
    for (const auto& n : found) {
      if (n.num("dodgy") > 5 || n.num("pageStave") != h.num("stave")) continue;
      const double common = std::min(n.num("x2"), right) - std::max(n.num("x1"), left);
      if (2 * common >= right - left && std::abs((n.num("y1") + n.num("y2")) / 2 - middle) <= spacing / 4) {
        ++read;
        break;
      }
    }
  }
  ASSERT_GT(heads, 90);
  std::printf("ledger chord heads %d of %d\n", read, heads);
  EXPECT_GE(read, heads * 58 / 100);
}

}  // namespace
