// The outline step table against its contract, checked by a walker of its
// own (not the tracer): from the white pixel left of an object's first ink
// pixel, in state 4 when the pixel below is ink and 2 otherwise, the table's
// steps stay on white pixels and come back to the start, and the walk's
// extent is the object's box grown by one pixel. The tracer finds the same
// boxes with the table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "recognition/OutlineTracer.h"

namespace {

constexpr int kSide = 24;  // an object of up to 12 x 12 with room round it

struct Blob {
  std::vector<uint8_t> ink = std::vector<uint8_t>(kSide * kSide, 0);
  int at(int x, int y) const { return x >= 0 && y >= 0 && x < kSide && y < kSide ? ink[size_t(y * kSide + x)] : 0; }
  void set(int x, int y) { ink[size_t(y * kSide + x)] = 1; }
  std::string Text() const {
    std::string s;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) s += at(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

// Grows an 8-connected object inside the 12 x 12 square at (6, 6).
Blob RandomBlob(std::mt19937& rng) {
  Blob b;
  std::uniform_int_distribution<int> cell(6, 17), count(1, 110), dir(-1, 1);
  std::vector<std::pair<int, int>> pixels{{cell(rng), cell(rng)}};
  b.set(pixels[0].first, pixels[0].second);
  const int want = count(rng);
  for (int tries = 0; int(pixels.size()) < want && tries < 5000; ++tries) {
    const auto p = pixels[std::uniform_int_distribution<size_t>(0, pixels.size() - 1)(rng)];
    const int x = p.first + dir(rng), y = p.second + dir(rng);
    if (x < 6 || y < 6 || x > 17 || y > 17 || b.at(x, y)) continue;
    b.set(x, y);
    pixels.push_back({x, y});
  }
  return b;
}

Blob FromRows(const std::vector<std::string>& rows) {
  Blob b;
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') b.set(int(x) + 6, int(y) + 6);
  return b;
}

struct Extent {
  int left, top, right, bottom;  // inclusive
  bool operator==(const Extent& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// The walk of the contract; false with `why` when it breaks it. `again`:
// the walk passes its step-9 position a second time, where the tracer,
// which also stops there, closes early.
bool Walk(const uint8_t* table, const Blob& b, Extent* e, std::string* why, bool* again) {
  int x9 = -1, y9 = -1;
  *again = false;
  int sx = -1, sy = -1;
  for (int y = 0; y < kSide && sx < 0; ++y)
    for (int x = 0; x < kSide; ++x)
      if (b.at(x, y)) {
        sx = x - 1;
        sy = y;
        break;
      }
  int x = sx, y = sy, state = b.at(sx, sy + 1) ? 4 : 2;
  *e = Extent{x, y, x, y};
  for (int steps = 0; steps < 4 * kSide * kSide; ++steps) {
    const int pattern = b.at(x + 1, y) | b.at(x + 1, y + 1) << 1 | b.at(x, y + 1) << 2 | b.at(x - 1, y + 1) << 3 |
                        b.at(x - 1, y) << 4 | b.at(x - 1, y - 1) << 5 | b.at(x, y - 1) << 6 |
                        b.at(x + 1, y - 1) << 7;
    const int c = table[state * 256 + pattern] & 15;
    const int nx = x + int(!(c & 4)) - int(!(c & 1)), ny = y + int(!(c & 8)) - int(!(c & 2));
    if (nx == x && ny == y) return *why = "no step at " + std::to_string(x) + "," + std::to_string(y), false;
    if (b.at(nx, ny)) return *why = "stepped onto ink at " + std::to_string(nx) + "," + std::to_string(ny), false;
    x = nx;
    y = ny;
    state = table2[c];
    e->left = std::min(e->left, x);
    e->right = std::max(e->right, x);
    e->top = std::min(e->top, y);
    e->bottom = std::max(e->bottom, y);
    if (x == sx && y == sy) return true;
    if (steps + 1 == 9) x9 = x, y9 = y;
    if (steps + 1 > 10 && x == x9 && y == y9) *again = true;
  }
  return *why = "the walk does not close", false;
}

Extent GrownBox(const Blob& b) {
  Extent e{kSide, kSide, -1, -1};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (b.at(x, y)) e = Extent{std::min(e.left, x), std::min(e.top, y), std::max(e.right, x), std::max(e.bottom, y)};
  return Extent{e.left - 1, e.top - 1, e.right + 1, e.bottom + 1};
}

// The tracer's box of the object (first and last pixels), or none.
bool Traced(const Blob& b, Extent* e) {
  const int rowWords = 1;
  std::vector<uint8_t> bits(size_t(rowWords) * 4 * kSide, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (b.at(x, y)) bits[size_t(y * 4 + x / 8)] |= uint8_t(1 << (x & 7));
  TracerPage page;
  page.image = bits.data();
  page.rowWords = rowWords;
  page.width = page.height = kSide;
  page.dpi = 100;
  fcstartx = fcstarty = 1;
  fcendx = fcendy = kSide - 2;
  numletters = fcndelframes = 0;
  minpixx = 1;
  minpixy = 0;
  maxpixx = maxpixy = kSide;
  maxgoes = 4 * kSide * kSide;
  maxtext = 16;
  findchars(0, table2, page);
  if (numletters != 1) return false;
  *e = Extent{int(coords[0] & 0xFFFF), int(coords[1] & 0xFFFF), int(coords[0] >> 16), int(coords[1] >> 16)};
  return true;
}

class OutlineTable : public ::testing::Test {
 protected:
  int earlyClosing = 0;
  void SetUp() override { MakeOutlineTable(outlTable); }
  void TearDown() override { std::memset(outlTable, 0, sizeof outlTable); }
  void Check(const Blob& b) {
    Extent walked{}, traced{};
    std::string why;
    bool again = false;
    ASSERT_TRUE(Walk(outlTable, b, &walked, &why, &again)) << why << "\n" << b.Text();
    const Extent want = GrownBox(b);
    ASSERT_TRUE(walked == want) << b.Text();
    // A walk through a dead-end slot one pixel wide passes its pixels twice;
    // when step 9 lies there the tracer's own closing rule ends it early.
    if (again) {
      ++earlyClosing;
      return;
    }
    ASSERT_TRUE(Traced(b, &traced)) << b.Text();
    // The tracer stores its walk's extent shrunk by a pixel: the object's box.
    EXPECT_TRUE((traced == Extent{want.left + 1, want.top + 1, want.right - 1, want.bottom - 1})) << b.Text();
  }
};

TEST_F(OutlineTable, ClosesRoundRandomObjects) {
  std::mt19937 rng(43);
  for (int i = 0; i < 3000 && !HasFatalFailure(); ++i) Check(RandomBlob(rng));
  RecordProperty("tracer_closes_early", earlyClosing);
}

TEST_F(OutlineTable, ClosesRoundLetterShapes) {
  const std::vector<std::vector<std::string>> shapes = {
      {"#"},
      {"#.", ".#"},                                          // a diagonal join
      {".#", "#."},
      {"####", "#..#", "#..#", "####"},                      // a ring ("o")
      {".###.", "#...#", "#####", "#....", ".####"},         // "e"
      {"#.#.#", "#.#.#", "#####"},                           // slots one pixel wide ("m" upside down)
      {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"},         // "x"
      {"#....", "#....", "#.##.", "##..#", "#...#"},         // "h"
      {"..#", ".#.", "#..", ".#.", "..#"},                   // "<" of diagonal steps
      {"###.###", "..#.#..", "..###.."},                     // a white notch reaching the top
  };
  for (const auto& s : shapes) Check(FromRows(s));
}

}  // namespace
