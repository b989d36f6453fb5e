/*
 * Checks how the recognised notes, symbols, curves and texts of a page become the item streams of
 * its staves. The fixture collects them for one stave, resets the global reading state, runs the
 * builder and splits the resulting slot into items; slot 0 holds the page texts and slot 1 the
 * stave. Objects that were written are marked as used, and each item's rectangle goes into a
 * parallel list whose order must match. The later slur passes, the note sort and the rectangle
 * list are also tested directly on prepared data.
 */
#include "document/pagebuild/PageBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "platform/ReadingState.h"

using Bytes = std::vector<uint8_t>;

namespace {

// One system of one stave at 300 dpi: lines 10 px apart from row 100.
struct Page {
  stave st{};
  std::vector<note> notes;
  std::vector<symbol> symbols;
  std::vector<slurtie> slurs;
  std::vector<text16> shorts;
  std::vector<guitarframe> frames;
  int version = 5;
  int dpi = 300;

  Page() {
    st.xst = 50, st.xen = 2000, st.y1 = 100, st.y2 = 140, st.nlines = 5, st.thick = 2;
    st.group = 0, st.ingroup = 1, st.xmid = 1025, st.ymid = 100, st.yend = 100;
  }
  // Six lines need one more space, so the last line moves from 140 to 150 and the 10 px distance
  // is kept.
  void Tab() { st.nlines = 6, st.y2 = 150, st.kind = 1; }

  // Position 12 is the bottom line at row 140 and each step up is 5 px, so position 16 is centred
  // on row 120 and gets rows 115-125. The reference returned is good only until the next call,
  // which can move the vector.
  note& Note(int x, int pos, int type = 5) {
    note n{};
    n.x1 = int16_t(x), n.x2 = int16_t(x + 12);
    n.y1 = int16_t(140 - (pos - 12) * 5 - 5), n.y2 = int16_t(n.y1 + 10);
    n.pos = int16_t(pos), n.type = type, n.certainty = 90;
    notes.push_back(n);
    return notes.back();
  }
  static void Attach(note& n, int code, int32_t value, int x1 = 0, int x2 = 0) {
    appenditure& a = n.items[n.nItems++];
    a.code = int16_t(code), a.value = value, a.x1 = int16_t(x1), a.x2 = int16_t(x2);
  }
  // Answers the text's index, which is the value an attachment needs to refer to it.
  int Text(const std::u16string& s, int type, int left = 0, int baseline = 0) {
    text16 t{};
    std::copy(s.begin(), s.end(), t.text);
    t.type = uint16_t(type), t.left = int16_t(left), t.right = int16_t(left + 10);
    t.top = int16_t(baseline - 10), t.bottom = int16_t(baseline), t.baseline = int16_t(baseline);
    shorts.push_back(t);
    return int(shorts.size()) - 1;
  }

  // Builds the group; answers MakeInternalFormat's result.
  bool Build() {
    // The builder reads the version, resolution and stave count from globals, so they are all set
    // here for each run. The marks left on notes and texts are not cleared; a second build has to
    // reset them itself.
    EmptyManuscriptStore();
    CurrentScoreVersion = uint8_t(version);
    readScan.nObjRects = 0;
    readScan.dpi = dpi;
    // The count includes slot 0, so 2 means the page texts and one stave.
    readScan.nScoreStaves = 2;
    readScan.hasLineTable[0] = 0;
    readPage = 1;
    // The pointers are taken only now, after the test has filled the vectors, because growing them
    // would move the data.
    PageArrays page;
    page.notes = notes.data(), page.noteCount = int(notes.size());
    page.symbols = symbols.data(), page.symbolCount = int(symbols.size());
    page.slurs = slurs.data(), page.slurCount = int(slurs.size());
    page.frames = frames.data(), page.frameCount = int(frames.size());
    PageTexts texts;
    texts.shorts = shorts.data(), texts.shortCount = int(shorts.size());
    return MakeInternalFormat(page, texts, &st, 0, 1);
  }
  // Slot `slot`'s items without the stave position and the end of line.
  static std::vector<Bytes> Items(int slot) {
    std::vector<Bytes> items;
    const uint8_t* s = manuscriptAreaT[slot];
    const int32_t n = manuscriptPtrT[slot];
    for (int32_t at = 0; at < n;) {
      const int len = ItemLengthAt(s, n, at, CurrentScoreVersion.load());
      // A length of 0 or less cannot be stepped over, so the walk ends there and does not loop.
      if (len <= 0) break;
      Bytes item(s + at, s + at + len);
      at += len;
      if (item[0] == kEndOfLine || item[0] == (kItemMisc | kMiscStavePosition << 3)) continue;
      items.push_back(item);
    }
    return items;
  }
};

std::string Hex(const std::vector<Bytes>& items) {
  std::string out;
  // Just enough for a space, two digits and the closing zero.
  char b[4];
  for (const Bytes& item : items) {
    out += "[";
    for (size_t k = 0; k < item.size(); ++k) {
      std::snprintf(b, sizeof b, k ? " %02x" : "%02x", item[k]);
      out += b;
    }
    out += "]";
  }
  return out;
}

}  // namespace

TEST(PageBuilder, ChordMembersAndTheirNoteBytes) {
  struct Case {
    const char* what;
    bool tab;
    // A note byte holds the position in its low five bits and the accidental in the top three:
    // position 18 with item 130, which is accidental 3, gives 0x12 + 0x60 = 0x72. In tablature the
    // string is on top and the fret below, so string 2, fret 3 gives 0x43.
    std::vector<std::pair<int, int>> notes;  // position (string), accidental item (fret)
    std::string chord;
  } cases[] = {
      {"a unison between 11 and 21 takes two heads, not three", false,
       {{14, 0}, {14, 129}, {14, 130}}, "[14 14 00 00 00 0e 4e]"},
      {"outside 11-21 one head a line", false, {{24, 0}, {24, 129}}, "[0c 14 00 00 00 18]"},
      {"sorted by line, accidentals kept", false, {{18, 130}, {14, 0}},
       "[14 14 00 00 00 0e 72]"},
      {"one note a tablature string", true, {{2, 3}, {2, 5}, {0, 1}}, "[14 14 00 00 00 01 43]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    if (c.tab) p.Tab();
    for (const auto& n : c.notes) {
      note& x = p.Note(100, n.first);
      if (c.tab) x.fret = uint8_t(n.second);
      else if (n.second) Page::Attach(x, n.second, 0);
    }
    ASSERT_TRUE(p.Build());
    EXPECT_EQ(Hex(Page::Items(1)), c.chord);
    // Heads left out of the chord are marked as well; otherwise they could come up again as a
    // chord of their own.
    for (const note& n : p.notes) EXPECT_EQ(n.dodgy, pagebuild::kEmitted);
  }
}

// Heads with stems of opposite directions: one chord where the two stems
// are one line (a head each side of it), two where each head has its own
// stem and the notes are merely set close (a semiquaver with its stem up
// and the crotchet after it with its stem down, a third of a space apart).
// Lines here are 10 px apart and the slight shift 2 px.
TEST(PageBuilder, HeadsWithOppositeStemsJoinOnlyOnOneStem) {
  struct Case {
    const char* what;
    int secondX;  // left edge of the stem-down crotchet; its stem there
    int chords;
  } cases[] = {
      {"one stem between the heads", 112, 1},
      {"stems a fifth of a space apart", 114, 1},
      {"stems a third of a space apart", 115, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    note& up = p.Note(100, 14, 3);  // stem up on its right edge, x 112
    // A tailX of 8 cancels the 8 px margin around the head, so the stem stands exactly on the
    // head's edge, at 112 + 8 - 8 = 112. The stem below stands at secondX in the same way, and the
    // distances are 0, 2 and 3 px.
    up.tailRight = 1, up.tailLen[1] = 1, up.tailX[1][0] = 8;
    note& down = p.Note(c.secondX, 17, 5);  // stem down on its left edge
    down.tailDown = 1, down.tailLen[2] = 1, down.tailX[2][0] = 8;
    ASSERT_TRUE(p.Build());
    int chords = 0;
    // The low three bits of an item's first byte give its kind.
    for (const Bytes& item : Page::Items(1)) chords += (item[0] & 7) == kItemChord;
    EXPECT_EQ(chords, c.chords);
  }
}

// The marks on any head of a chord are the chord's: staccato and the
// fermatas share one field (the last met wins), the others are bits.
TEST(PageBuilder, MarksOfEveryHeadGoOnTheirChord) {
  struct Case {
    const char* what;
    std::vector<int> first, second;  // the two heads' items
    // Byte 2 keeps one value in its top three bits, so a later mark replaces an earlier one: 5 for
    // staccato, 6 for staccatissimo, 1 for the fermata. In byte 3 each mark has its own bit, and
    // the two bowings add up to 0x18.
    int field, bits;                 // the chord's bytes 2 and 3
  } cases[] = {
      {"staccato on one head, accent on the other", {149}, {152}, 5 << 5, 0x01},
      {"marcato and tenuto", {153}, {155}, 0, 0x06},
      {"a fermata met after a staccato", {149}, {144}, 1 << 5, 0},
      {"staccatissimo and the bowings", {150, 156}, {157}, 6 << 5, 0x18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    note& a = p.Note(100, 14);
    for (int code : c.first) Page::Attach(a, code, 0);
    note& b = p.Note(100, 18);
    for (int code : c.second) Page::Attach(b, code, 0);
    ASSERT_TRUE(p.Build());
    const std::vector<Bytes> items = Page::Items(1);
    ASSERT_FALSE(items.empty());
    ASSERT_EQ(items[0][0], (2 << 3) | kItemChord);
    EXPECT_EQ(items[0][2], c.field);
    EXPECT_EQ(items[0][3], c.bits);
  }
}

TEST(PageBuilder, AChordHoldsThirtyOneNotesOfSixtyFiveMembers) {
  Page p;
  // All 70 heads stand in one column, and the positions run through 0-31 and then repeat.
  for (int k = 0; k < 70; ++k) p.Note(100, k % 32);
  ASSERT_TRUE(p.Build());
  const std::vector<Bytes> items = Page::Items(1);
  ASSERT_EQ(items.size(), 1u) << Hex(items);
  // The note count sits above the three kind bits of the first byte, which leaves five bits and a
  // largest count of 31. Each note adds one byte to the five at the front.
  EXPECT_EQ(items[0][0], (31 << 3) | kItemChord);
  EXPECT_EQ(items[0].size(), 5u + 31u);
}

TEST(PageBuilder, BeamedTripletsSealedByTheirNumber) {
  for (const char16_t digit : {u'3', u'4'}) {
    Page p;
    // Type 17 (a subtitle on its own) on a note is a tuplet number.
    const int text = p.Text(std::u16string(1, digit), digit == u'3' ? 11 : 17, 140, 80);
    for (int k = 0; k < 3; ++k) {
      note& n = p.Note(100 + 40 * k, 16, 4);
      n.beamed = 1;
      n.beamRight = k == 0;
      if (k == 1) Page::Attach(n, 17, text);
    }
    symbol bar{};
    bar.code = 48, bar.x1 = 300, bar.x2 = 302, bar.topPos = 4, bar.bottomPos = 12;
    p.symbols.push_back(bar);
    ASSERT_TRUE(p.Build());
    const std::vector<Bytes> items = Page::Items(1);
    if (digit == u'3') {
      // Sounding 2 eighths (32/128) of three notes of 16/128 each.
      ASSERT_EQ(items.size(), 6u) << Hex(items);
      // The bytes after the first are the sounding length 2 * 16 = 32, low byte first, then the
      // number 3, then the written note's length less one, 16 - 1 = 15.
      EXPECT_EQ(items[0], (Bytes{0x86, 32, 0, 3, 15}));
      EXPECT_EQ(items[1][0], 0x0c);
      EXPECT_EQ(items[4], (Bytes{0x00}));
      // The tuplet's rectangle went in before the chords' ones.
      EXPECT_EQ(readScan.objRects[1].x1, 140);
      EXPECT_EQ(p.shorts[size_t(text)].type, kTextUsed);
      EXPECT_EQ(manuscriptPtrT[0], 0);
    } else {
      EXPECT_EQ(Page::Items(0).size(), 0u) << "not written as a subtitle";
      // One item fewer than with the 3: the tuplet is missing and the stream starts with a chord.
      EXPECT_EQ(items.size(), 5u) << "a number that is not the note count: no tuplet";
      EXPECT_EQ(items[0][0], 0x0c);
    }
    EXPECT_EQ(p.shorts[size_t(text)].type, kTextUsed) << "never a page text after";
  }
}

TEST(PageBuilder, TupletAttachmentsAndTies) {
  for (bool bracket : {false, true}) {
    Page p;
    // The builder reads this global, so it is put back right after the run to keep it from
    // reaching other tests.
    BracketTuplets = bracket;
    // The value packs three bytes: how many notes' time the group fills, the number shown, and the
    // note size. Here 3 notes of 8/128 sound for 24 and the last byte is 8 - 1 = 7. With brackets
    // on, bit 7 of the number byte is set.
    Page::Attach(p.Note(100, 16), 192, 3 | 3 << 8 | 3 << 16);
    ASSERT_TRUE(p.Build());
    BracketTuplets = false;
    const std::vector<Bytes> items = Page::Items(1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (Bytes{0x86, 24, 0, uint8_t(bracket ? 0x83 : 3), 7}));
  }
  Page p;
  slurtie tie{};
  // Centre and height go unchanged into the last two bytes of the item.
  tie.x1 = 100, tie.x2 = 160, tie.y1 = 112, tie.y2 = 118, tie.centre = 64, tie.height = 0x85;
  p.slurs.push_back(tie);
  Page::Attach(p.Note(100, 16), 164, 0);
  p.Note(160, 16);
  ASSERT_TRUE(p.Build());
  const std::vector<Bytes> items = Page::Items(1);
  ASSERT_EQ(items.size(), 3u) << Hex(items);
  EXPECT_EQ(items[0], (Bytes{0x8e, 0, 0, 64, 0x85})) << "a tie's count byte is 0";
}

TEST(PageBuilder, AFifthOpenSlurIsDropped) {
  Page p;
  note& n = p.Note(100, 16);
  for (int k = 0; k < 5; ++k) {
    slurtie s{};
    s.x1 = 100, s.x2 = int16_t(300 + 100 * k), s.y1 = 112, s.y2 = 112, s.centre = 64;
    p.slurs.push_back(s);
    // No note carries a slur end, so the four slurs that are kept still have the open mark 0xFF
    // 0xFF in their length bytes.
    Page::Attach(n, 162, k);
  }
  Page::Attach(n, 162, 7);  // outside the slur array: skipped
  ASSERT_TRUE(p.Build());
  const std::vector<Bytes> items = Page::Items(1);
  ASSERT_EQ(items.size(), 5u) << Hex(items);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(items[size_t(k)], (Bytes{0x8e, 0xff, 0xff, 64, 0}));
}

TEST(PageBuilder, TextsOfChordsAndPageTexts) {
  Page p;
  note& n = p.Note(3000, 16);
  // The lyric starts 2400 px left of the note, or 203 mm at 300 dpi, which is more than the byte
  // holds; it is kept at -127, written 0xff.
  Page::Attach(n, 16, p.Text(u"la", 13, 3000 - 2400, 150));  // lyric 203 mm to the left
  Page::Attach(n, 16, p.Text(u"xyz", 10, 3000, 120));        // a chord name without a root
  Page::Attach(n, 16, 99);                                   // no such text
  p.Text(u"Hi", 1, 300, 150);                                // the title
  ASSERT_TRUE(p.Build());
  std::vector<Bytes> items = Page::Items(1);
  ASSERT_EQ(items.size(), 3u) << Hex(items);
  EXPECT_EQ(items[1], (Bytes{0x0f, 6, 0, 0xff, 0x80 + 2, 'l', 0, 'a', 0}));
  EXPECT_EQ(items[2], (Bytes{0x77, 7, 0, 0, 0, 2, 0, 0, 0, 0}));
  // Page texts are placed in fifths of a millimetre from the page's corner: 300 px is 25.4 mm, or
  // 127 (0x7f), and 150 px gives 63 (0x3f). Length, position and letters take two bytes each.
  EXPECT_EQ(Hex(Page::Items(0)), "[2f 08 00 7f 00 3f 00 48 00 69 00]");
  EXPECT_EQ(readScan.nObjRects, 5) << "stave, chord, two texts, title";

  p.version = 2;
  // The first build marked the texts as used and the note as emitted, so both are put back;
  // without that the second build would find nothing to write.
  for (text16& t : p.shorts) t.type = t.text[0] == u'H' ? 1 : t.type;
  p.shorts[0].type = 13, p.shorts[1].type = 10;
  for (note& x : p.notes) x.dodgy = 0;
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(Hex(Page::Items(0)), "[2f 06 7f 00 3f 00 48 69]") << "8-bit before version 3";
}

TEST(PageBuilder, AnEndingTakesItsBarCountFromTheExtraNumber) {
  Page p;
  note& n = p.Note(400, 16);
  const int ref = p.Text(u"1.", 21, 400, 120);
  // The two numbers differ on purpose, so that reading the wrong field shows up as 40 bars instead
  // of 3.
  p.shorts[size_t(ref)].edgeDistance = 40;  // a page-number candidate's measure, not the ending's
  p.shorts[size_t(ref)].extra = 3;
  Page::Attach(n, 27, ref);
  ASSERT_TRUE(p.Build());
  int endings = 0;
  for (const Bytes& item : Page::Items(1)) {
    itemcodec::EndingFields e;
    // Decoding fails for items that are not endings, so it also serves as the filter.
    if (!itemcodec::DecodeEnding(item.data(), int32_t(item.size()), p.version, &e)) continue;
    ++endings;
    EXPECT_EQ(e.bars, 3);
    EXPECT_EQ(e.text, u"1.");
  }
  EXPECT_EQ(endings, 1);
}

TEST(PageBuilder, TheThirteenthStaveAndAPageWithoutResolutionAreRefused) {
  Page p;
  // Staves count from 0, so 12 is the thirteenth. The build still succeeds; the note is passed
  // over with a message and stays unmarked.
  p.Note(100, 16).stave = 12;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(p.Build());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("13th stave"), std::string::npos);
  EXPECT_EQ(p.notes[0].dodgy, 0);
  EXPECT_EQ(manuscriptPtrT[13], 0);

  // Without a resolution pixels cannot be turned into millimetres, so this build must fail before
  // even the stave position is written.
  p.dpi = 0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(p.Build());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no resolution"), std::string::npos);
  EXPECT_EQ(manuscriptPtrT[1], 0) << "nothing written";
}

TEST(PageBuilder, RectanglesInsertedIntoAFullListDropTheLast) {
  readScan.nObjRects = 0;
  for (int k = 0; k < pagebuild::kObjectRectLimit; ++k)
    ASSERT_TRUE(pagebuild::AddObjectRect(&readScan, k, k, 0, 0));
  // Appending to a full list is refused and changes nothing, whereas inserting always finds room
  // by pushing the last rectangle out. That is why the last one afterwards is the former second
  // last, limit - 2.
  EXPECT_FALSE(pagebuild::AddObjectRect(&readScan, 9999, 9999, 0, 0));
  pagebuild::InsertObjectRect(&readScan, 10, -5, -5, 0, 0);
  EXPECT_EQ(readScan.nObjRects, pagebuild::kObjectRectLimit);
  EXPECT_EQ(readScan.objRects[9].x1, 9);
  EXPECT_EQ(readScan.objRects[10].x1, -5);
  EXPECT_EQ(readScan.objRects[11].x1, 10);
  EXPECT_EQ(readScan.objRects[pagebuild::kObjectRectLimit - 1].x1, pagebuild::kObjectRectLimit - 2);
  // The list is global, so it is emptied again for whatever runs next.
  readScan.nObjRects = 0;
}

TEST(PageBuilder, SlurPasses) {
  auto chord = [](std::vector<uint8_t> notes, int voice = 0) {
    itemcodec::ChordFields f;
    f.notes = notes;
    f.voice = voice;
    return f;
  };
  auto slur = [](int length, int voice, int type = kGroupSlur) {
    // The length has 14 bits and the voice the two above them, so 0x3FFF with voice 3 fills both
    // bytes with 0xff, the mark of a slur that was never closed.
    itemcodec::GroupFields g;
    g.type = type, g.length = length, g.voice = voice, g.byte3 = 64;
    return g;
  };
  struct Case {
    const char* what;
    std::function<void(itemcodec::ItemEncoder&)> items;
    // The first byte tells the outcome through the group type in bits 3-6: 0x96 is a tie and 0xfe
    // a dropped curve. Voice 1 shows as 0x40 in the third byte.
    Bytes first, second;  // the slur items after the passes
  } cases[] = {
      {"never closed", [&](itemcodec::ItemEncoder& e) {
         e.Group(slur(0x3FFF, 3)).Chord(chord({14}));
       }, {0xfe, 0, 0, 64, 0}, {}},
      {"over two equal one-note chords: a tie", [&](itemcodec::ItemEncoder& e) {
         e.Group(slur(0, 0)).Chord(chord({14})).Chord(chord({14}));
       }, {0x96, 1, 0, 64, 0}, {}},
      {"two from one chord: one tie, one dropped", [&](itemcodec::ItemEncoder& e) {
         // A one-note chord can carry one tie, so the second curve over the same pair has nothing
         // left to join.
         e.Group(slur(0, 1)).Group(slur(0, 1)).Chord(chord({14}, 1)).Chord(chord({14}, 1));
       }, {0x96, 1, 0x40, 64, 0}, {0xfe, 32, 0x40, 64, 0}},
      {"three notes, one matching: dropped", [&](itemcodec::ItemEncoder& e) {
         // Only 14 is in both chords, and one shared note of three is not enough to read the curve
         // as a tie.
         e.Group(slur(0, 0)).Chord(chord({10, 14, 18})).Chord(chord({11, 14, 19}));
       }, {0xfe, 32, 0, 64, 0}, {}},
      {"over a system break: a tie", [&](itemcodec::ItemEncoder& e) {
         e.Group(slur(0, 0)).Chord(chord({14})).EndOfLine().Chord(chord({14}));
       }, {0x96, 1, 0, 64, 0}, {}},
      // The end of a curve leaving the page's last chord is on the next
      // page: a tie, one a chord.
      {"from the page's last chord of its voice: a tie", [&](itemcodec::ItemEncoder& e) {
         e.Group(slur(0, 1)).Group(slur(0, 1)).Chord(chord({14}, 1)).Chord(chord({12}, 0)).EndOfLine();
       }, {0x96, 1, 0x40, 64, 0}, {0xfe, 1, 0x40, 64, 0}},
      {"a candidate from the page's last chord: dropped", [&](itemcodec::ItemEncoder& e) {
         // A plain slur in this place becomes a tie, as in the case above; a candidate is not
         // given that benefit.
         e.Group(slur(0, 0, kGroupSlurCandidate)).Chord(chord({14}));
       }, {0xfe, 0, 0, 64, 0}, {}},
      {"over more chords than the page holds: dropped", [&](itemcodec::ItemEncoder& e) {
         // Only two chords follow the item, and a count of 2 already reaches past them.
         e.Group(slur(2, 0)).Chord(chord({14})).Chord(chord({14}));
       }, {0xfe, 0, 0, 64, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The passes are not given a version, so the global has to agree with the encoder's.
    CurrentScoreVersion = 5;
    itemcodec::ItemEncoder e(5);
    c.items(e);
    ASSERT_TRUE(e.Ok());
    Bytes s = e.Bytes();
    int32_t length = int32_t(s.size());
    // The passes rewrite the stream in place, so the slur items are read back where they were
    // first written, at 0 and 5, five bytes each.
    setSTTiming(s.data(), 0, length);
    setSlurs(s.data(), 0, length, 1);
    invalidateSlurs(s.data(), 0, length);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 5), c.first);
    if (!c.second.empty()) {
      EXPECT_EQ(Bytes(s.begin() + 5, s.begin() + 10), c.second);
    }
  }
}

TEST(PageBuilder, SortNotesByLineOrStringAndOtherModesLeaveIt) {
  // Notes fill bytes 5 to 8, both ends included in the call below.
  const Bytes chord = {0x24, 0, 0, 0, 0, 0x4e, 0x2d, 0x03, 0x41};
  struct Case {
    int mode;
    Bytes notes;
  } cases[] = {{0, {0x41, 0x03, 0x2d, 0x4e}}, {2, {0x41, 0x03, 0x2d, 0x4e}},
               {1, {0x03, 0x2d, 0x4e, 0x41}}, {3, {0x4e, 0x2d, 0x03, 0x41}}};
  for (const Case& c : cases) {
    Bytes item = chord;
    sortNotes(item.data(), 5, 8, c.mode);
    EXPECT_EQ(Bytes(item.begin() + 5, item.end()), c.notes) << c.mode;
  }
}

TEST(PageBuilder, RestsWriteTheirTupletsBeforeAndDiagramsAndTextsAfter) {
  Page p;
  symbol rest{};
  rest.code = 69, rest.x1 = 400, rest.x2 = 412, rest.topPos = 6, rest.bottomPos = 10;
  rest.refY = 100, rest.gap = 10;
  auto attach = [&rest](int code, int32_t value) {
    appenditure& a = rest.items[rest.itemCount++];
    a.code = int16_t(code), a.value = value;
  };
  guitarframe frame{};
  frame.firstFret = 255, frame.left = 400, frame.bottom = 120;
  p.frames.push_back(frame);
  // Two notes' time, the number 3 and size 4 give 2 * 16 = 32, the 0x20 expected below, with 15 as
  // the last byte.
  attach(192, 2 | 3 << 8 | 4 << 16);
  attach(176, 0);
  attach(176, 5);                         // no such diagram
  attach(25, p.Text(u"S", 19, 400, 120));  // coda
  attach(20, p.Text(u"f", 6, 400, 120));   // a dynamic: not a rest's text
  // The rest is copied into the vector here, so every attachment has to be added before this line.
  p.symbols.push_back(rest);
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(Hex(Page::Items(1)),
            "[86 20 00 03 0f][55 00][77 07 00 00 00 00 00 00 00 00][4f 04 00 00 00 53 00]");
  // The rest's reference row is 100 and its gap 10, so the rectangle starts one gap higher, at 90.
  EXPECT_EQ(readScan.objRects[1].y1, 90) << "the tuplet above the rest's top line";
  EXPECT_EQ(p.shorts[1].type, 6) << "left for other passes";
}

TEST(PageBuilder, ASlotWithoutAStaveGetsOnlyItsEndOfLineAndChordsFollowThePlaceholders) {
  Page p;
  p.Note(100, 16);
  AdvancedCorrection = true;
  EmptyManuscriptStore();
  // Set by hand instead of through Build, which fixes the count at 2: with 3 there is a slot 2 for
  // which the group has no stave.
  readScan.nScoreStaves = 3;
  PageArrays page;
  page.notes = p.notes.data(), page.noteCount = 1;
  PageTexts texts;
  readScan.nObjRects = 0, readScan.dpi = 300, readPage = 2;
  CurrentScoreVersion = 5;
  ASSERT_TRUE(MakeInternalFormat(page, texts, &p.st, 0, 1));
  AdvancedCorrection = false;
  // With advanced correction on, the stave begins with two time signature placeholders, and the
  // chord has to come after both.
  EXPECT_EQ(Hex(Page::Items(1)), "[03 80][03 80][0c 14 00 00 00 10]");
  ASSERT_EQ(manuscriptPtrT[2], 1);
  EXPECT_EQ(manuscriptAreaT[2][0], kEndOfLine);
  EXPECT_TRUE(readsome);
}
