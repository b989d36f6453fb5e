/*
 * Runs single symbols through EmitSymbol on a small made-up stave and compares the item bytes and
 * the object rectangles that come out. StaveFixture ties a stave, a page and an encoder together
 * in one SlotBuild, so successive calls on a fixture append to the same bytes and rectangles. The
 * clef in force lives outside it, in the global lastclef and lastclefshift, and therefore carries
 * over from one fixture to the next.
 */
#include "document/pagebuild/SymbolPath.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/ScoreFile.h"

using namespace pagebuild;

namespace {

// One five-line stave, lines 10 px apart from row 100, columns 50-1000.
struct StaveFixture {
  stave st{};
  std::unique_ptr<readscanattr> page = std::make_unique<readscanattr>();
  itemcodec::ItemEncoder enc{5};
  SlotBuild b;
  StaveFixture() {
    st.xst = 50, st.xen = 1000, st.y1 = 100, st.y2 = 140, st.yend = 100, st.nlines = 5;
    st.thick = 2;
    page->dpi = 300;
    // The SlotBuild points at members of this same object, so a fixture must stay where it was
    // built; a copy would still refer to the original's encoder, stave and page.
    b.out = &enc;
    b.slot = 1;
    b.staves = &st;
    b.staveCount = 1;
    b.page = page.get();
  }
  std::vector<uint8_t> Emit(std::vector<symbol>& symbols) {
    for (int k = 0; k < int(symbols.size()); ++k) {
      // The value is read afresh on each turn, so a symbol that an earlier EmitSymbol call has
      // used up and raised to 6 or more is not emitted twice.
      if (symbols[size_t(k)].dubiousness < 6) {
        EXPECT_TRUE(EmitSymbol(b, symbols.data(), int(symbols.size()), k));
      }
    }
    return enc.Bytes();
  }
};

symbol Sym(int code, int value = 0, int x = 100) {
  symbol s{};
  s.code = int16_t(code);
  s.value = value;
  s.x1 = int16_t(x);
  s.x2 = int16_t(x + 10);
  s.topPos = 4;
  s.bottomPos = 12;
  return s;
}

}  // namespace

TEST(SymbolPath, ItemsOfEachSymbolKind) {
  using V = std::vector<uint8_t>;
  // The flag sets bit 0x80 of the rest's first byte.
  symbol sameTimeRest = Sym(66, 1);
  sameTimeRest.itemFlag = 1;
  struct Case {
    const char* what;
    std::vector<symbol> symbols;
    // The low three bits give the kind and the rest the content. A clef is (code - 1) * 8 + 1, so
    // code 8 gives 0x39. A key has its count from bit 4 up and 0x08 for sharps: three sharps are
    // 0x30 + 0x08 + 2 = 0x3a. A 20-bar rest splits into 1 * 16 + 4, with the 4 in the high half of
    // byte 0 and the 1 in byte 1.
    V bytes;
    // A barline counts two, one for itself and one for the placeholder 0x03 0x80 that follows it.
    int rects;
  } cases[] = {
      {"barline", {Sym(48)}, {0x00, 0x03, 0x80}, 2},
      {"other barline codes", {Sym(52)}, {0x00, 0x03, 0x80}, 2},
      {"double barline", {Sym(55)}, {0x38, 0x03, 0x80}, 2},
      {"barline standing for a double barline", {Sym(48, 1)}, {0x08, 0x03, 0x80}, 2},
      {"start repeat", {Sym(48, 2)}, {0x10, 0x03, 0x80}, 2},
      {"end repeat", {Sym(48, 3)}, {0x18, 0x03, 0x80}, 2},
      {"end and start repeat", {Sym(48, 4)}, {0x20, 0x03, 0x80}, 2},
      {"a barline's value out of range", {Sym(48, 9)}, {0x00, 0x03, 0x80}, 2},
      {"treble clef", {Sym(2)}, {0x09, 0x00}, 1},
      {"bass clef shifted", {Sym(8, 1)}, {0x39, 0x01}, 1},
      {"clef again", {Sym(4, 0), Sym(15)}, {0x19, 0x00, 0x19, 0x00}, 2},
      {"two flats", {Sym(16, 2)}, {0x22}, 1},
      {"three sharps", {Sym(17, 3)}, {0x3a}, 1},
      {"common time", {Sym(42)}, {0x23, 0x25}, 1},
      {"common time marked", {Sym(42, 0x1000)}, {0x23, 0x2d}, 1},
      {"cut time", {Sym(43)}, {0x13, 0x26}, 1},
      {"dotted quarter rest, same time", {sameTimeRest}, {0x25 | 0x80, 0x01}, 1},
      {"multi-bar rest of 20", {Sym(73, 20)}, {0x4d, 0x01}, 1},
      {"codes without an item", {Sym(0), Sym(12), Sym(44), Sym(58), Sym(72), Sym(80)}, {}, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    StaveFixture f;
    EXPECT_EQ(f.Emit(c.symbols), c.bytes);
    EXPECT_EQ(f.page->nObjRects, c.rects);
    // Symbols that yield no item are marked as well, so they count as dealt with.
    for (const symbol& s : c.symbols) EXPECT_EQ(s.dubiousness, kEmitted);
  }
}

TEST(SymbolPath, ClefInForceAndMarks) {
  StaveFixture f;
  std::vector<symbol> symbols = {Sym(8, 0), Sym(3, 40)};
  f.Emit(symbols);
  EXPECT_EQ(lastclef[1], 3);
  EXPECT_EQ(lastclefshift[1], 40);
  // The item has room for the low three bits of the shift, and 40 & 7 is 0, while lastclefshift
  // keeps the full 40.
  EXPECT_EQ(f.enc.Bytes(), (std::vector<uint8_t>{0x39, 0x00, 0x11, 40 & 7}));
  symbol again = Sym(15);
  EXPECT_TRUE(EmitSymbol(f.b, &again, 1, 0));
  EXPECT_EQ(again.dubiousness, kEmitted);
}

TEST(SymbolPath, BarlineStartsABarWithItsPlaceholder) {
  StaveFixture f;
  std::vector<symbol> bar = {Sym(48, 0, 300)};
  f.Emit(bar);
  // The barline takes one byte and one rectangle, so the new bar begins at byte 1 and rectangle 1,
  // both belonging to the placeholder.
  EXPECT_EQ(f.b.barStart, 1);
  EXPECT_EQ(f.b.barFirstRect, 1);
  ASSERT_EQ(f.page->nObjRects, 2);
  // The barline spans 300-310; its placeholder has no width and sits one pixel to the right.
  EXPECT_EQ(f.page->objRects[1].x1, 311);
  EXPECT_EQ(f.page->objRects[1].x2, 311);
  EXPECT_EQ(f.page->objRects[1].y1, 100);
}

TEST(SymbolPath, LeadingPlaceholdersOnlyWithAdvancedCorrection) {
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced);
    StaveFixture f;
    f.b.advancedCorrection = advanced;
    std::vector<symbol> symbols = {Sym(69, 0, 200), Sym(69, 0, 300)};
    const std::vector<uint8_t> bytes = f.Emit(symbols);
    const std::vector<uint8_t> rests = {0x55, 0x00, 0x55, 0x00};
    std::vector<uint8_t> want = rests;
    // Both placeholders go in once, ahead of the first rest; the second rest adds none.
    if (advanced) want.insert(want.begin(), {0x03, 0x80, 0x03, 0x80});
    EXPECT_EQ(bytes, want);
    if (advanced) {
      EXPECT_EQ(f.page->objRects[0].x1, 58) << "stave start + 8 on an empty slot";
      EXPECT_EQ(f.page->objRects[1].x1, 59);
    }
  }
}

TEST(SymbolPath, StavePositionOpensTheStave) {
  StaveFixture f;
  EmitStavePosition(f.b, 21, 127.0 / 300);
  itemcodec::StavePositionFields got;
  ASSERT_TRUE(itemcodec::DecodeStavePosition(f.enc.Bytes().data(), int32_t(f.enc.Bytes().size()),
                                             5, &got));
  EXPECT_EQ(got.x, 21);
  // 100 * 127 / 300 is 42.3, stored as 42.
  EXPECT_EQ(got.y, 42);  // row 100 at 300 dpi
  ASSERT_EQ(f.page->nObjRects, 1);
  // The rectangle lies left of column 0, where no object on the page can overlap it.
  EXPECT_EQ(f.page->objRects[0].x1, -100);
  EXPECT_EQ(f.page->objRects[0].x2, -99);
  EXPECT_EQ(f.page->objRects[0].y2, 140);
}
