/*
 * Checks the item encoder and the decoders against each other: fields go in through an
 * ItemEncoder, and a decoder must give the same fields back from its bytes. The encoder carries
 * the format version and a fault that sticks, so the single-item tests make a fresh one per item
 * and pass it through One, which also holds the length rule against the bytes written. Misc items
 * are read from a stream, where the length rule moves the reader on and reads must follow the
 * write order. The other tests cover refusals: values too wide, payloads too long, items cut short
 * or of another kind.
 */
#include "document/ItemCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/ItemStream.h"

using namespace itemcodec;

namespace {

// Encodes one item, checks the length rule agrees with what was written, and
// answers its bytes.
std::vector<uint8_t> One(ItemEncoder& enc) {
  EXPECT_TRUE(enc.Ok()) << enc.Fault().field << " " << enc.Fault().value;
  const std::vector<uint8_t>& b = enc.Bytes();
  // ItemLengthV looks at the item's own bytes and is given no buffer size, so an empty result must
  // not reach it.
  if (b.empty()) return b;
  // The length rule measures the first item alone, so this holds just for an encoder that has
  // written one item.
  EXPECT_EQ(ItemLengthV(b.data(), enc.Version()), int(b.size()));
  return b;
}

// Notes are compared in order. The encoder writes them ascending, so a chord expected back must
// have its notes sorted beforehand.
bool SameChord(const ChordFields& a, const ChordFields& b) {
  return a.notes == b.notes && a.duration == b.duration && a.dots == b.dots &&
         a.voice == b.voice && a.sameTime == b.sameTime && a.overlapMark == b.overlapMark &&
         a.crossStave == b.crossStave && a.fermata == b.fermata &&
         a.articulations == b.articulations && a.small == b.small && a.notehead == b.notehead &&
         a.grace == b.grace && a.stemDown == b.stemDown && a.beamed == b.beamed &&
         a.beamStart == b.beamStart;
}

TEST(ItemCodec, SmallItemsRoundTripAtTheirLimits) {
  // 31 is the highest code that fits; 32 is among the refused values further down.
  for (int code : {0, 9, 16, 17, 18, 31}) {
    ItemEncoder enc;
    enc.Barline(code);
    std::vector<uint8_t> b = One(enc);
    int back = -1;
    ASSERT_TRUE(DecodeBarline(b.data(), int32_t(b.size()), &back));
    EXPECT_EQ(back, code);
  }
  for (ClefFields f : {ClefFields{0, 0}, ClefFields{15, 7}, ClefFields{10, 4}}) {
    ItemEncoder enc;
    enc.Clef(f);
    std::vector<uint8_t> b = One(enc);
    ClefFields back;
    ASSERT_TRUE(DecodeClef(b.data(), int32_t(b.size()), &back));
    EXPECT_EQ(back.type, f.type);
    EXPECT_EQ(back.octave, f.octave);
  }
  for (KeySigFields f : {KeySigFields{0, false, false}, KeySigFields{7, true, true},
                         KeySigFields{3, false, true}}) {
    ItemEncoder enc;
    enc.KeySig(f);
    std::vector<uint8_t> b = One(enc);
    KeySigFields back;
    ASSERT_TRUE(DecodeKeySig(b.data(), int32_t(b.size()), &back));
    EXPECT_EQ(back.count, f.count);
    EXPECT_EQ(back.sharps, f.sharps);
    EXPECT_EQ(back.hidden, f.hidden);
  }
  // The flags share a byte with the beat code, which takes the low three bits: 7 with 0xF8 fills
  // it to 0xFF. Flags must therefore leave those bits clear.
  for (TimeSigFields f : {TimeSigFields{0, 0, 0x80}, TimeSigFields{31, 7, 0xF8},
                          TimeSigFields{6, 3, 0x08}}) {
    ItemEncoder enc;
    enc.TimeSig(f);
    std::vector<uint8_t> b = One(enc);
    TimeSigFields back;
    ASSERT_TRUE(DecodeTimeSig(b.data(), int32_t(b.size()), &back));
    EXPECT_EQ(back.beats, f.beats);
    EXPECT_EQ(back.beatCode, f.beatCode);
    EXPECT_EQ(back.flags, f.flags);
  }
  // The placeholder is the time signature the walkers know by its bytes.
  ItemEncoder placeholder;
  // Zero beats leave just the kind, 3, in the first byte, and the second is the flag 0x80 with
  // beat code 0.
  placeholder.TimeSig({0, 0, 0x80});
  EXPECT_EQ(placeholder.Bytes(), (std::vector<uint8_t>{0x03, 0x80}));
}

TEST(ItemCodec, ChordsRoundTripWithEveryFieldAtItsLimits) {
  ChordFields none;
  none.notes = {};
  ChordFields full;
  full.notes.assign(31, 0);
  // The first argument goes to the low five bits and the second to the top three, so i = 7 gives
  // 231 and i = 8 gives 8. The bytes are not ascending as built, hence the sort that follows.
  for (int i = 0; i < 31; ++i) full.notes[i] = uint8_t(NoteByteOf(i, i % 8));
  std::sort(full.notes.begin(), full.notes.end());  // as written
  // The fields from here on are set to high values together, so that a value spilling into a
  // neighbouring field would show up in the comparison.
  full.duration = 8;
  full.dots = 3;
  full.voice = 3;
  full.sameTime = full.overlapMark = full.small = full.grace = true;
  full.stemDown = full.beamed = full.beamStart = true;
  full.crossStave = 2;
  full.fermata = 7;
  full.articulations = 127;
  full.notehead = 3;
  ChordFields tab;
  // Given in ascending byte order already, since the comparison expects the notes back exactly as
  // listed.
  tab.notes = {uint8_t(TabNoteByteOf(0, 0)), uint8_t(TabNoteByteOf(31, 7))};
  tab.duration = 0;
  for (const ChordFields& f : {none, full, tab}) {
    ItemEncoder enc;
    enc.Chord(f);
    std::vector<uint8_t> b = One(enc);
    ChordFields back;
    ASSERT_TRUE(DecodeChord(b.data(), int32_t(b.size()), &back));
    EXPECT_TRUE(SameChord(back, f));
    // With 31 notes the item is 36 bytes, so a size of 35 has to fail. The chord without notes is
    // left out of this expectation.
    EXPECT_FALSE(DecodeChord(b.data(), int32_t(b.size()) - 1, &back) && !f.notes.empty())
        << "a chord cut short is refused";
  }
  // Notes come out in ascending byte order whatever order they went in.
  ChordFields unsorted;
  // The order is that of the whole byte, not of the low five bits: 12 with 2 above it is 12 + 64 =
  // 76, so it comes out after 20.
  unsorted.notes = {uint8_t(NoteByteOf(12, 2)), uint8_t(NoteByteOf(20, 0))};
  ItemEncoder enc;
  enc.Chord(unsorted);
  ChordFields back;
  ASSERT_TRUE(DecodeChord(enc.Bytes().data(), int32_t(enc.Bytes().size()), &back));
  EXPECT_EQ(back.notes, (std::vector<uint8_t>{20, uint8_t(NoteByteOf(12, 2))}));
}

TEST(ItemCodec, RestsAndGroupsRoundTrip) {
  RestFields plain;
  RestFields limits;
  limits.duration = 7;
  limits.dots = 3;
  limits.voice = 3;
  limits.sameTime = limits.hidden = true;
  RestFields one, most;
  // A bar count other than 0 selects the multi-bar form of the rest; 0 means an ordinary rest with
  // a duration. 1023 is the largest count that fits.
  one.bars = 1;
  most.bars = 1023;
  most.voice = 3;
  for (const RestFields& f : {plain, limits, one, most}) {
    ItemEncoder enc;
    enc.Rest(f);
    std::vector<uint8_t> b = One(enc);
    RestFields back;
    ASSERT_TRUE(DecodeRest(b.data(), int32_t(b.size()), &back));
    EXPECT_EQ(back.bars, f.bars);
    EXPECT_EQ(back.voice, f.voice);
    // Duration, dots and the two flags are compared for ordinary rests alone; a multi-bar rest is
    // described by its bars and voice.
    if (f.bars == 0) {
      EXPECT_EQ(back.duration, f.duration);
      EXPECT_EQ(back.dots, f.dots);
      EXPECT_EQ(back.sameTime, f.sameTime);
      EXPECT_EQ(back.hidden, f.hidden);
    }
  }
  // Length has 14 bits and shares its upper byte with the voice: 0x3FFF with voice 3 fills both
  // bytes, while 96 with voice 1 gives 0x60 and 0x40.
  for (GroupFields f : {GroupFields{0, 0, 0, 0x83, 11}, GroupFields{15, 0x3FFF, 3, 255, 255},
                        GroupFields{2, 96, 1, 0, 0}}) {
    ItemEncoder enc;
    enc.Group(f);
    std::vector<uint8_t> b = One(enc);
    GroupFields back;
    ASSERT_TRUE(DecodeGroup(b.data(), int32_t(b.size()), &back));
    EXPECT_EQ(back.type, f.type);
    EXPECT_EQ(back.length, f.length);
    EXPECT_EQ(back.voice, f.voice);
    EXPECT_EQ(back.byte3, f.byte3);
    EXPECT_EQ(back.byte4, f.byte4);
  }
}

// Texts and misc framing in both forms: one length byte and 8-bit text
// before version 3, two length bytes and UTF-16 from it.
TEST(ItemCodec, MiscPayloadsRoundTripInBothFramings) {
  for (int version : {2, 5}) {
    SCOPED_TRACE(version);
    // Before version 3 a character must fit in one byte. U+00E9 does, but U+266F does not, so the
    // sharp sign appears in the newer framing alone.
    const std::u16string text = version < 3 ? u"Allegro \u00e9" : u"Allegro \u266f\u00e9";
    ItemEncoder enc(version);
    // The items go into one encoder back to back, and the decoders below have to be called in this
    // same order.
    enc.RelativeText(kMiscStaffText, {-127, 127, text});
    enc.AbsoluteText(kMiscTitle, {0xFFFF, 0, text});
    enc.Ending({-1, 0, 255, u"1."});
    enc.StavePosition({0, 0xFFFF});
    // Fingers take four bits, two to a byte with the first in the low half, so 15 followed by 0 is
    // stored as 0x0F. Ten of them fill the five payload bytes.
    enc.Fingering({{15, 0, 1, 2, 3, 4, 5, 6, 7, 8}});
    enc.Hairpin(kMiscCrescendo, {-0x7FFF, 127, 0x7FFF, -127, 255});
    ChordDiagramFields d;
    d.x = -127;
    d.y = 127;
    d.grid = d.name = true;
    d.baseFret = 15;
    // Gives the strings six different values, 7 down to 2, so that a swap between strings cannot
    // go unnoticed.
    for (int i = 0; i < 6; ++i) d.strings[i] = 7 - i;
    d.root = 16;
    d.type = 63;
    d.bass = 16;
    enc.ChordDiagram(d);
    ASSERT_TRUE(enc.Ok()) << enc.Fault().field;

    const std::vector<uint8_t>& b = enc.Bytes();
    const uint8_t* p = b.data();
    int32_t left = int32_t(b.size());
    // Moves p and left past the current item by the length rule, independently of the decoder just
    // called. A length of 0 means a bad item, and the ASSERT around the call then ends the test.
    auto next = [&] {
      int n = ItemLengthAt(b.data(), int32_t(b.size()), int32_t(p - b.data()), version);
      p += n;
      left -= n;
      return n > 0;
    };
    RelativeTextFields rt;
    ASSERT_TRUE(DecodeRelativeText(p, left, version, &rt));
    EXPECT_EQ(rt.x, -127);
    EXPECT_EQ(rt.y, 127);
    EXPECT_EQ(rt.text, text);
    ASSERT_TRUE(next());
    AbsoluteTextFields at;
    ASSERT_TRUE(DecodeAbsoluteText(p, left, version, &at));
    // Absolute positions use the full unsigned 16 bits, unlike the relative offsets above, which
    // stop at 127 either way.
    EXPECT_EQ(at.x, 0xFFFF);
    EXPECT_EQ(at.text, text);
    ASSERT_TRUE(next());
    EndingFields e;
    ASSERT_TRUE(DecodeEnding(p, left, version, &e));
    EXPECT_EQ(e.x, -1);
    EXPECT_EQ(e.bars, 255);
    EXPECT_EQ(e.text, u"1.");
    ASSERT_TRUE(next());
    StavePositionFields sp;
    ASSERT_TRUE(DecodeStavePosition(p, left, version, &sp));
    EXPECT_EQ(sp.y, 0xFFFF);
    ASSERT_TRUE(next());
    FingeringFields fg;
    ASSERT_TRUE(DecodeFingering(p, left, version, &fg));
    EXPECT_EQ(fg.fingers, (std::vector<int>{15, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(next());
    HairpinFields h;
    ASSERT_TRUE(DecodeHairpin(p, left, version, &h));
    // The horizontal values are signed with limits of 0x7FFF both ways, while the vertical ones
    // have the one-byte range of 127.
    EXPECT_EQ(h.startX, -0x7FFF);
    EXPECT_EQ(h.startY, 127);
    EXPECT_EQ(h.extent, 0x7FFF);
    EXPECT_EQ(h.endY, -127);
    EXPECT_EQ(h.opening, 255);
    ASSERT_TRUE(next());
    ChordDiagramFields db;
    ASSERT_TRUE(DecodeChordDiagram(p, left, version, &db));
    EXPECT_EQ(db.x, -127);
    EXPECT_EQ(db.y, 127);
    EXPECT_TRUE(db.grid && db.name);
    EXPECT_EQ(db.baseFret, 15);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(db.strings[i], 7 - i);
    EXPECT_EQ(db.root, 16);
    EXPECT_EQ(db.type, 63);
    EXPECT_EQ(db.bass, 16);
    ASSERT_TRUE(next());
    // The lengths must add up to the whole buffer, with no stray bytes after the last item.
    EXPECT_EQ(left, 0);
  }
}

TEST(ItemCodec, TheLargestPayloadOfEachFramingFitsAndOneMoreFails) {
  for (int version : {2, 3}) {
    // The limit comes from the length field: one byte before version 3, two bytes from it.
    const size_t most = version < 3 ? kMaxMiscPayloadV2 : kMaxMiscPayloadV3;
    ItemEncoder enc(version);
    enc.Misc(kMiscStaffText, std::vector<uint8_t>(most, 'a'));
    ASSERT_TRUE(enc.Ok());
    int subtype = -1;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(DecodeMisc(enc.Bytes().data(), int32_t(enc.Bytes().size()), version, &subtype,
                           &payload));
    EXPECT_EQ(payload.size(), most);
    EXPECT_FALSE(DecodeMisc(enc.Bytes().data(), int32_t(enc.Bytes().size()) - 1, version,
                            &subtype, &payload))
        << "a payload running past the bytes is refused";
    // Written to the encoder that already holds a good item, so the size check below shows that
    // the failed write left not even a header behind.
    enc.Misc(kMiscStaffText, std::vector<uint8_t>(most + 1, 'a'));
    EXPECT_FALSE(enc.Ok());
    EXPECT_EQ(enc.Fault().field, "misc payload length");
    EXPECT_EQ(enc.Bytes().size(), most + MiscHeaderSize(version)) << "nothing more was written";
  }
}

// A field outside its bits writes nothing and the failure sticks, naming the
// first field, until it is cleared.
TEST(ItemCodec, AFieldThatDoesNotFitWritesNothingAndTheFailureSticks) {
  struct Case {
    const char* field;
    // The value the fault reports, which need not be the whole argument: flags of 0x81 are
    // reported as 1, the low bits that do not belong there.
    long value;
    void (*write)(ItemEncoder&);
  } cases[] = {
      {"barline code", 32, [](ItemEncoder& e) { e.Barline(32); }},
      {"clef type", 16, [](ItemEncoder& e) { e.Clef({16, 0}); }},
      {"key count", 8, [](ItemEncoder& e) { e.KeySig({8, true, false}); }},
      {"time flags (low bits)", 1, [](ItemEncoder& e) { e.TimeSig({4, 5, 0x81}); }},
      {"duration", 9, [](ItemEncoder& e) { ChordFields c; c.duration = 9; e.Chord(c); }},
      {"note count", 32,
       [](ItemEncoder& e) { ChordFields c; c.notes.assign(32, 1); e.Chord(c); }},
      {"bar count", 1024, [](ItemEncoder& e) { RestFields r; r.bars = 1024; e.Rest(r); }},
      {"group length", 0x4000, [](ItemEncoder& e) { e.Group({1, 0x4000, 0, 0, 0}); }},
      {"relative offset", 128, [](ItemEncoder& e) { e.RelativeText(0, {128, 0, u"x"}); }},
      {"8-bit text character", 0x266F,
       [](ItemEncoder& e) { e.AbsoluteText(kMiscTitle, {0, 0, u"\u266f"}); }},
      {"finger", 16, [](ItemEncoder& e) { e.Fingering({{1, 16}}); }},
      {"hairpin subtype", 17, [](ItemEncoder& e) { e.Hairpin(17, {}); }},
      {"root", 17,
       [](ItemEncoder& e) { ChordDiagramFields d; d.root = 17; e.ChordDiagram(d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Version 2 is needed for the text case, since U+266F is refused just in the 8-bit form.
    ItemEncoder enc(2);
    c.write(enc);
    EXPECT_FALSE(enc.Ok());
    EXPECT_EQ(enc.Fault().field, c.field);
    EXPECT_EQ(enc.Fault().value, c.value);
    EXPECT_TRUE(enc.Bytes().empty());
    // A valid item, refused merely because of the earlier fault; the fault must go on naming the
    // first field and not be replaced.
    enc.Barline(0);
    EXPECT_FALSE(enc.Ok()) << "the failure sticks";
    EXPECT_EQ(enc.Fault().field, c.field);
    enc.ClearFault();
    EXPECT_TRUE(enc.Ok());
  }
}

TEST(ItemCodec, DecodersRefuseOtherKindsAndShortItems) {
  const uint8_t clef[] = {0x09, 0x00};
  ClefFields c;
  KeySigFields k;
  RestFields r;
  GroupFields g;
  EXPECT_FALSE(DecodeKeySig(clef, 2, &k));
  EXPECT_FALSE(DecodeRest(clef, 2, &r));
  EXPECT_FALSE(DecodeClef(clef, 1, &c));
  // A group takes five bytes, and this one has four.
  const uint8_t group[] = {0x8E, 0, 0, 0};
  EXPECT_FALSE(DecodeGroup(group, 4, &g));
  // The length is stored low byte first, so 0x03, 0x00 asks for 3 bytes after the 3-byte header, 6
  // in total.
  const uint8_t text[] = {0x07, 0x03, 0x00, 1, 2};
  RelativeTextFields t;
  EXPECT_FALSE(DecodeRelativeText(text, 5, 3, &t)) << "length 3 runs past 5 bytes";
  StavePositionFields sp;
  // The size is that of a real stave position, 3 + 4 bytes, so the subtype is what must give it
  // away: a position starts with 0x87, this with 0x07.
  const uint8_t notPosition[] = {0x07, 0x04, 0x00, 1, 2, 3, 4};
  EXPECT_FALSE(DecodeStavePosition(notPosition, 7, 3, &sp)) << "subtype 0 is not a position";
}

}  // namespace
