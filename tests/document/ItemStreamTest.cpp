// Item encodings, the length rule and bounded walks over item streams.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "document/ItemStream.h"
#include "support/score/StreamBuilder.h"

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::StreamBuilder;
using Bytes = std::vector<uint8_t>;

namespace {

// Items whose bytes the format fixes by example.
struct EncodingCase {
  const char* what;
  // Decides the misc framing that the builder writes, so the expected bytes of a misc case hold
  // for this version.
  int version;
  std::function<void(StreamBuilder&)> write;
  Bytes bytes;
};

TEST(ItemEncoding, WritersGiveTheFormatsBytes) {
  // The low three bits of the first byte give the item kind and the rest belongs to the item:
  // barline 9 is 9 << 3, or 0x48. A multi-bar rest puts the low four bits of its count in the top
  // half, so 12 bars start with 0xC0 + 0x0D = 0xCD and 1023 bars with 0xFD.
  const EncodingCase cases[] = {
      {"12-bar rest, voice 0", 5, [](StreamBuilder& b) { b.MultiRest(12, 0); }, {0xCD, 0x00}},
      {"1023-bar rest, voice 3", 5, [](StreamBuilder& b) { b.MultiRest(1023, 3); }, {0xFD, 0xFF}},
      {"common time", 5, [](StreamBuilder& b) { b.TimeSig(4, 5, 0x20); }, {0x23, 0x25}},
      {"cut time", 5, [](StreamBuilder& b) { b.TimeSig(2, 6, 0x20); }, {0x13, 0x26}},
      {"3/8", 5, [](StreamBuilder& b) { b.TimeSig(3, 4); }, {0x1B, 0x04}},
      {"placeholder", 5, [](StreamBuilder& b) { b.TimeSigPlaceholder(); }, {0x03, 0x80}},
      {"one flat", 5, [](StreamBuilder& b) { b.KeySig(1, false); }, {0x12}},
      {"seven sharps", 5, [](StreamBuilder& b) { b.KeySig(7, true); }, {0x7A}},
      {"hidden no key", 5, [](StreamBuilder& b) { b.KeySig(0, false, true); }, {0x82}},
      {"treble clef", 5, [](StreamBuilder& b) { b.Clef(1); }, {0x09, 0x00}},
      {"percussion clef 8 up", 5, [](StreamBuilder& b) { b.Clef(10, 2); }, {0x51, 0x02}},
      {"start-of-system line", 5, [](StreamBuilder& b) { b.Barline(9); }, {0x48}},
      {"end of line", 5, [](StreamBuilder& b) { b.EndOfLine(); }, {0x80}},
      {"triplet with bracket", 5,
       [](StreamBuilder& b) {
         GroupFields g;
         g.type = kGroupTuplet;
         // Lengths count 32 to a quarter note, so this triplet spans one quarter. They are stored
         // low byte first: 0x20, 0x00.
         g.length = 32;
         g.byte3 = 0x83;
         g.byte4 = 15;
         b.Group(g);
       },
       {0x86, 0x20, 0x00, 0x83, 15}},
      {"tie, voice 2", 5,
       [](StreamBuilder& b) {
         GroupFields g;
         g.type = kGroupTie;
         g.length = 1;
         // The voice sits in the top two bits of the third byte, above the length's upper bits: 2
         // << 6 is 0x80.
         g.voice = 2;
         b.Group(g);
       },
       {0x96, 0x01, 0x80, 0x00, 0x00}},
      {"crescendo, version 2", 2,
       [](StreamBuilder& b) { b.Hairpin(kMiscCrescendo, 0, -5, 30, -5, 1); },
       {0x97, 0x07, 0x00, 0x00, 0x05, 0x1E, 0x00, 0x05, 0x01}},
      {"stave position, version 3", 3, [](StreamBuilder& b) { b.StavePosition(0x102, 7); },
       {0x87, 0x04, 0x00, 0x02, 0x01, 0x07, 0x00}},
      {"chord symbol, as the editor makes it", 5,
       [](StreamBuilder& b) {
         testsupport::ChordDiagramFields f;
         f.y = 7;
         // The name flag is 0x02 in the sixth byte and the grid flag is 0x01, so a bare symbol has
         // 0x02 there.
         f.name = true;
         b.ChordDiagram(f);
       },
       {0x77, 0x07, 0x00, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x00}},
      {"grid of not-played strings", 5,
       [](StreamBuilder& b) {
         testsupport::ChordDiagramFields f;
         f.grid = true;
         // Six strings at three bits need 18 bits. Sixteen fill two bytes and the other two are
         // the top of the flags byte, which with the grid bit makes 0xC1.
         for (int& s : f.strings) s = 7;
         b.ChordDiagram(f);
       },
       {0x77, 0x07, 0x00, 0x00, 0x00, 0xC1, 0xFF, 0xFF, 0x00, 0x00}},
      {"fingering 1 2 3", 5, [](StreamBuilder& b) { b.Fingering({1, 2, 3}); },
       {0x7F, 0x05, 0x00, 0x21, 0x03, 0x00, 0x00, 0x00}},
      {"lyric, version 2 text", 2, [](StreamBuilder& b) { b.RelativeText(kMiscLyric, -3, 2, u"la"); },
       {0x0F, 0x04, 0x83, 0x02, 'l', 'a'}},
      {"lyric, version 5 text", 5, [](StreamBuilder& b) { b.RelativeText(kMiscLyric, 3, -2, u"la"); },
       {0x0F, 0x06, 0x00, 0x03, 0x82, 'l', 0, 'a', 0}},
      {"chord, two notes sorted", 5,
       [](StreamBuilder& b) {
         ChordFields c;
         // Listed as 82 (18 + 64) and 14, but expected as 14 and 82, since the writer sorts by the
         // whole byte.
         c.notes = {NoteByte(18, 2), NoteByte(14)};
         c.duration = 4;
         c.dots = 1;
         c.voice = 1;
         c.stemDown = true;
         c.beamed = c.beamStart = true;
         b.Chord(c);
       },
       {0x14, 0x50, 0x00, 0x00, 0xE8, 14, 18 | (2 << 5)}},
  };
  for (const auto& c : cases) {
    StreamBuilder b(c.version);
    c.write(b);
    // Compares the complete output and then measures it, so that the writer and the length rule
    // are both held to the same fixed bytes.
    EXPECT_EQ(b.Bytes(), c.bytes) << c.what;
    EXPECT_EQ(ItemLengthAt(b.Bytes().data(), b.Size(), 0, c.version), b.Size()) << c.what;
  }
}

TEST(ItemEncoding, MiscLengthFieldFollowsTheVersion) {
  Bytes payload(300, 0x41);
  StreamBuilder v3(3);
  v3.Misc(kMiscStaffText, payload);
  // 3 header bytes and 300 of payload; the length field reads 0x2C, 0x01.
  ASSERT_EQ(v3.Size(), 303);
  EXPECT_EQ(ItemLengthV(v3.Bytes().data(), 3), 303);
  // Read as version 2, the same bytes are one-byte length 0x2C: 46 bytes.
  EXPECT_EQ(ItemLengthV(v3.Bytes().data(), 2), 2 + (300 & 0xFF));
  StreamBuilder v2(2);
  // One length byte reaches 255, so 300 is refused. The builder must stay empty after the throw,
  // because the length taken below is read from its very first byte.
  EXPECT_THROW(v2.Misc(kMiscStaffText, payload), std::invalid_argument);
  v2.Misc(kMiscStaffText, Bytes(255, 0x41));
  EXPECT_EQ(ItemLengthV(v2.Bytes().data(), 2), 257);
}

// Every item kind, every misc subtype (those that do not occur included,
// which readers skip by length) and every group type; the walk must land on
// exactly the offsets at which the items were written.
void BuildEveryItem(StreamBuilder& b, std::vector<int32_t>& starts) {
  // Records the start of the item written last, so it has to follow each write directly; a missed
  // call would make the walk find an offset that is not in the list.
  auto mark = [&] { starts.push_back(b.LastItem()); };
  b.StavePosition(100, 200); mark();
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) { b.Barline(code); mark(); }
  for (int type = 0; type <= 10; ++type) { b.Clef(type, type % 5); mark(); }
  b.KeySig(0, false); mark();
  b.KeySig(7, true, true); mark();
  b.TimeSig(31, 7, 0xF8); mark();
  ChordFields c;
  c.notes = {NoteByte(12)};
  b.Chord(c); mark();
  ChordFields big;
  for (int i = 0; i < 31; ++i) big.notes.push_back(static_cast<uint8_t>(i));
  b.Chord(big); mark();
  // A chord with no notes is still a full five-byte header, and the walk must step over it like
  // any other.
  ChordFields emptyTab;  // a tablature header whose frets were removed
  emptyTab.notehead = 1;
  b.Chord(emptyTab); mark();
  b.Rest(0); mark();
  b.MultiRest(1023, 3); mark();
  for (int type = 0; type <= 15; ++type) {
    GroupFields g;
    g.type = type;
    // Length and voice at their limits make the second and third bytes 0xFF, so group bytes with
    // high values are stepped over as well.
    g.length = 0x3FFF;
    g.voice = 3;
    g.byte3 = 0x90;  // marker-looking bytes inside items must not stop walks
    g.byte4 = 0x88;
    b.Group(g);
    mark();
  }
  for (int sub = 0; sub <= 31; ++sub) {
    // Payloads run from 0 bytes for subtype 0 to 93 for subtype 31, so the empty payload is
    // covered and the sizes fit the one-byte length of version 2 too.
    b.Misc(sub, Bytes(static_cast<size_t>(sub * 3), 0x90)); mark();
  }
  b.RelativeText(kMiscTempo, 1, 1, {4, u'='});  mark();
  b.AbsoluteText(kMiscTitle, 1000, 20, u"Title"); mark();
  b.Ending(0, 5, 1, u"1."); mark();
  b.Hairpin(kMiscDiminuendo, -300, 4, 500, -4, 3); mark();
  // The end-of-line byte is marked as well, because the walk below passes it as an ordinary
  // one-byte item.
  b.EndOfLine(); mark();
}

TEST(ItemWalk, EveryItemWalksWithItsLength) {
  for (int version : {2, 5}) {
    StreamBuilder b(version);
    std::vector<int32_t> starts;
    BuildEveryItem(b, starts);
    b.EndOfPage();
    b.EndOfScore();
    std::vector<int32_t> walked;
    int32_t off = 0;
    // The marker is tested at item starts alone; the 0x90 bytes inside groups and payloads are
    // jumped over by length.
    while (off < b.Size() && b.Bytes()[static_cast<size_t>(off)] != kEndOfPage) {
      walked.push_back(off);
      int n = ItemLengthAt(b.Bytes().data(), b.Size(), off, version);
      // A length of 0 would leave off unchanged and the loop would not end, so the test stops
      // here.
      ASSERT_GT(n, 0) << "version " << version << " offset " << off;
      off += n;
    }
    EXPECT_EQ(walked, starts) << "version " << version;
    EXPECT_EQ(FindEndOfScore(b.Bytes().data(), b.Size(), version), b.Size() - 1);
  }
}

TEST(ItemWalk, LengthRuleCornerItems) {
  StreamBuilder b;
  ChordFields big;
  for (int i = 0; i < 31; ++i) big.notes.push_back(static_cast<uint8_t>(i));
  b.Chord(big);
  // A five-byte header and 31 note bytes, the largest chord there is.
  EXPECT_EQ(b.Size(), 36);
  EXPECT_EQ(getnumbytes(b.Bytes().data()), 36);
  // A 32nd note would wrap the five-bit count: refused, nothing written.
  EXPECT_FALSE(b.AddNote(NoteByte(31)));
  EXPECT_EQ(b.Size(), 36);
  // The top five bits still hold 31, so the refused note did not disturb the count.
  EXPECT_EQ(b.Bytes()[0] >> 3, 31);
  // Chord throws for too many notes, where AddNote just answers false.
  EXPECT_THROW(StreamBuilder().Chord([] {
    ChordFields c;
    c.notes.assign(32, 1);
    return c;
  }()), std::invalid_argument);
  // The count is 0, so the length is the header's five bytes and the trailing 1 belongs to the
  // header, not to a note.
  const uint8_t zeroChord[] = {0x04, 0x14, 0, 0, 1};
  EXPECT_EQ(ItemLengthV(zeroChord, 5), 5);
  const uint8_t deletedGroup[] = {0xFE, 0, 0, 0, 0};
  EXPECT_EQ(ItemLengthV(deletedGroup, 5), 5);
}

TEST(ItemWalk, AddNoteKeepsNotesSorted) {
  StreamBuilder b;
  ChordFields c;
  c.notes = {NoteByte(10), NoteByte(20)};
  b.Chord(c);
  ASSERT_TRUE(b.AddNote(NoteByte(15)));
  ASSERT_TRUE(b.AddNote(NoteByte(4)));
  // The insertions change the first byte too: it holds the count above the kind 4, so it goes from
  // 0x14 for two notes to 0x24 for four.
  EXPECT_EQ(b.Bytes(), (Bytes{0x24, 0x14, 0, 0, 0, 4, 10, 15, 20}));
  b.Rest(5);
  EXPECT_FALSE(b.AddNote(NoteByte(1))) << "the last item is not a chord";
}

// Streams that end inside an item: the walk stops at that item.
TEST(ItemWalk, TruncatedItemsStopTheWalk) {
  struct Case {
    const char* what;
    int version;
    Bytes bytes;
    // Offset of the incomplete item. In the first case a whole clef takes bytes 0 and 1, and the
    // chord at 2 promises four notes, 9 bytes, with 3 left.
    int32_t badAt;
  } cases[] = {
      {"chord header cut", 5, {0x09, 0x00, 0x24, 0x14, 0}, 2},
      {"chord notes cut", 5, {0x0C, 0x14, 0, 0, 0}, 0},
      {"misc length field cut (v5)", 5, {0x00, 0x07, 0x03}, 1},
      {"misc length field cut (v2)", 2, {0x07}, 0},
      {"misc payload cut", 5, {0x07, 0x10, 0x00, 1, 2, 3}, 0},
      {"group cut", 5, {0x00, 0x8E, 0x01}, 1},
      {"rest cut", 5, {0x05}, 0},
  };
  for (const auto& c : cases) {
    const uint8_t* s = c.bytes.data();
    int32_t n = static_cast<int32_t>(c.bytes.size());
    EXPECT_EQ(ItemLengthAt(s, n, c.badAt, c.version), 0) << c.what;
    // The walkers must agree on where the stream breaks off: the page walk stops at the start of
    // the bad item, not inside it.
    PageWalk w = WalkPage(s, n, 0, c.version);
    EXPECT_EQ(w.how, WalkEnd::kBadItem) << c.what;
    EXPECT_EQ(w.end, c.badAt) << c.what;
    EXPECT_EQ(FindEndOfScore(s, n, c.version), -1) << c.what;
    int32_t starts[20];
    // Page 1 starts at offset 0 whatever follows, so a stream that breaks off still has one page.
    EXPECT_EQ(FindPageStarts(s, n, c.version, starts, 20), 1) << c.what;
  }
  EXPECT_EQ(ItemLengthAt(nullptr, 0, 0, 5), 0);
  const uint8_t one[] = {0x00};
  EXPECT_EQ(ItemLengthAt(one, 1, -1, 5), 0);
  // An offset equal to the size is already outside the stream.
  EXPECT_EQ(ItemLengthAt(one, 1, 1, 5), 0);
}

TEST(ItemWalk, PageAndSystemRanges) {
  // Page 1: two systems (the stave absent from the second); page 2: one.
  StreamBuilder b;
  // A stave position takes 7 bytes, a clef 2 and a barline 1, which puts the end-of-line byte at
  // 10.
  b.StavePosition(10, 10).Clef(1).Barline(0).EndOfLine();  // 0..10, 0x80 at 10
  b.EndOfLine();                                            // 11
  b.EndOfPage();                                            // 12
  b.StavePosition(10, 10).Rest(7).EndOfLine();              // 13..21, 0x80 at 22
  b.EndOfPage().EndOfScore();                               // 23, 24
  b.Barline(0);  // after the end of the score: not part of it
  const uint8_t* s = b.Bytes().data();
  PageWalk p1 = WalkPage(s, b.Size(), 0, 5);
  ASSERT_EQ(p1.systems.size(), 2u);
  EXPECT_EQ(p1.systems[0].start, 0);
  EXPECT_EQ(p1.systems[0].end, 10);
  // An absent stave is a system of no items: start and end both lie on its end-of-line byte.
  EXPECT_EQ(p1.systems[1].start, 11);
  EXPECT_EQ(p1.systems[1].end, 11);
  EXPECT_EQ(p1.how, WalkEnd::kEndOfPage);
  EXPECT_EQ(p1.end, 12);
  int32_t starts[20];
  // The end of the score follows the second page's end directly, and that does not open a third
  // page.
  ASSERT_EQ(FindPageStarts(s, b.Size(), 5, starts, 20), 2);
  EXPECT_EQ(starts[1], 13);
  PageWalk p2 = WalkPage(s, b.Size(), 13, 5);
  ASSERT_EQ(p2.systems.size(), 1u);
  EXPECT_EQ(p2.systems[0].start, 13);
  EXPECT_EQ(p2.systems[0].end, 22);
  EXPECT_EQ(CountSystems(s, b.Size(), 0, 5), 2);
  // Counting starts at the given offset and stops at that page's end, so a page start has to be
  // passed in.
  EXPECT_EQ(CountSystems(s, b.Size(), 13, 5), 1);
  EXPECT_EQ(FindEndOfScore(s, b.Size(), 5), 24);
  // Only the page table's rows are filled: one row for a one-page stream.
  EXPECT_EQ(FindPageStarts(s, b.Size(), 5, starts, 1), 1);
}

TEST(ItemWalk, StreamWithoutEndOfScore) {
  StreamBuilder b;
  // The rest begins at offset 10, after the end of page, and nothing closes its system, its page
  // or the score.
  b.StavePosition(1, 1).Barline(0).EndOfLine().EndOfPage().Rest(5);
  const uint8_t* s = b.Bytes().data();
  EXPECT_EQ(FindEndOfScore(s, b.Size(), 5), -1);
  int32_t starts[20];
  // Bytes after an end of page make a new page even when it is never closed.
  ASSERT_EQ(FindPageStarts(s, b.Size(), 5, starts, 20), 2);
  PageWalk w = WalkPage(s, b.Size(), starts[1], 5);
  EXPECT_EQ(w.how, WalkEnd::kStreamEnd);
  EXPECT_EQ(w.end, b.Size());
  // The open system is reported too, so items at the end of such a stream are not lost.
  ASSERT_EQ(w.systems.size(), 1u);
}

TEST(ItemWalk, GroupLengthFromTheNotesItSpans) {
  StreamBuilder b;
  ChordFields dottedQuarter;
  dottedQuarter.notes = {NoteByte(12)};
  dottedQuarter.dots = 1;
  // Copied from the dotted quarter, so it would add another 48 if its sameTime flag were ignored.
  ChordFields sameTime = dottedQuarter;
  sameTime.sameTime = true;
  ChordFields otherVoice = dottedQuarter;
  otherVoice.voice = 1;
  b.Chord(dottedQuarter).Chord(sameTime).Chord(otherVoice).Rest(4).MultiRest(2).EndOfLine();
  // 48 + 0 (same time) + 16 (eighth rest) + 256 (two bars); voice 1 skipped.
  EXPECT_EQ(GroupLengthFrom(b.Bytes().data(), b.Size(), 0, 0, 10, 5), 48 + 16 + 256);
  // A count of 1 takes the first chord alone; the 10 above exceeds what the line holds, so there
  // the sum runs to the end of the line.
  EXPECT_EQ(GroupLengthFrom(b.Bytes().data(), b.Size(), 0, 0, 1, 5), 48);
  StreamBuilder longRest;
  longRest.MultiRest(1023);
  // At 128 units a bar, 1023 bars come to 130944, far above what 14 bits hold, so the length is
  // capped at 0x3FFF and does not wrap.
  EXPECT_EQ(GroupLengthFrom(longRest.Bytes().data(), longRest.Size(), 0, 0, 1, 5), 0x3FFF);
}

}  // namespace
