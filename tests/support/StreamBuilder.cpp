// Item writers for test fixtures; see StreamBuilder.h.
#include "StreamBuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"

namespace testsupport {

namespace {

// Writes score streams byte by byte, so that tests can state a page as a chain of calls.
// StreamBuilder appends one item per call and remembers where it began; ScoreBuilder holds one
// such stream per slot, adds the end markers and finally copies the bytes into the global
// manuscript store with Install. Items are stored in call order, so a system is ended before its
// page and the page before the score. Field values pass through Check, which returns a value in
// range and throws std::invalid_argument for others, because an oversized value would spill into
// neighbouring bits.
int Check(int value, int lo, int hi, const char* what) {
  if (value < lo || value > hi) {
    throw std::invalid_argument(std::string("StreamBuilder: ") + what + " out of range: " +
                                std::to_string(value));
  }
  return value;
}

// Keeps the low eight bits, which lets callers split a number by passing v and then v >> 8.
uint8_t B(int v) { return static_cast<uint8_t>(v & 0xFF); }

// Signed 15-bit magnitude with the sign in bit 15 (hairpin x values).
void Put15(std::vector<uint8_t>& p, int v, const char* what) {
  // The magnitude is written low byte first: -300 is 0x012C with the sign bit added, giving 2C 81.
  int mag = Check(v < 0 ? -v : v, 0, 0x7FFF, what);
  p.push_back(B(mag));
  p.push_back(B((mag >> 8) | (v < 0 ? 0x80 : 0)));
}

}  // namespace

// The position takes the low five bits and the accidental the top three: position 10 with
// accidental 3 is 10 + 96 = 0x6A.
uint8_t NoteByte(int position, int accidental) {
  return B(Check(position, 0, 31, "position") | (Check(accidental, 0, 7, "accidental") << 5));
}

// Has the layout of NoteByte, with the fret in the low five bits and the string above: fret 5 on
// string 2 is 0x45.
uint8_t TabNoteByte(int fret, int string) {
  return B(Check(fret, 0, 31, "fret") | (Check(string, 0, 7, "string") << 5));
}

// Sign and magnitude, not two's complement: -5 becomes 0x85. This is why -128 is refused.
uint8_t RelByte(int value) {
  int mag = Check(value < 0 ? -value : value, 0, 127, "relative offset");
  return B(mag | (value < 0 ? 0x80 : 0));
}

StreamBuilder::StreamBuilder(int version) : version_(version) {}

// Has to run before the first byte of an item is appended, since AddNote finds the item through
// last_.
void StreamBuilder::Begin() { last_ = Size(); }

// The three end markers are barlines with codes 16, 17 and 18, which shifted by three give the
// bytes 0x80, 0x88 and 0x90.
StreamBuilder& StreamBuilder::EndOfLine() { return Barline(16); }
StreamBuilder& StreamBuilder::EndOfPage() { return Barline(17); }
StreamBuilder& StreamBuilder::EndOfScore() { return Barline(18); }

StreamBuilder& StreamBuilder::Barline(int code) {
  Check(code, 0, 31, "barline code");
  Begin();
  bytes_.push_back(B(code << 3));
  return *this;
}

StreamBuilder& StreamBuilder::Clef(int type, int octave) {
  Begin();
  bytes_.push_back(B(kItemClef | (Check(type, 0, 15, "clef type") << 3)));
  bytes_.push_back(B(Check(octave, 0, 7, "octave code")));
  return *this;
}

// Sharps set bit 3, the count fills bits 4 to 6 and hidden sets bit 7, so three sharps add 8 + 48
// to the item kind.
StreamBuilder& StreamBuilder::KeySig(int count, bool sharps, bool hidden) {
  Begin();
  bytes_.push_back(B(kItemKeySig | (sharps ? 8 : 0) | (Check(count, 0, 7, "key count") << 4) |
                     (hidden ? 0x80 : 0)));
  return *this;
}

StreamBuilder& StreamBuilder::TimeSig(int beats, int beatCode, int flags) {
  Begin();
  bytes_.push_back(B(kItemTimeSig | (Check(beats, 0, 31, "beats") << 3)));
  // The beat code occupies the low three bits of the second byte, so the flags must leave them
  // clear.
  Check(flags & 7, 0, 0, "time flags (low bits)");
  bytes_.push_back(B(Check(beatCode, 0, 7, "beat code") | Check(flags, 0, 0xF8, "time flags")));
  return *this;
}

StreamBuilder& StreamBuilder::TimeSigPlaceholder() {
  Begin();
  bytes_.push_back(0x03);
  bytes_.push_back(0x80);
  return *this;
}

StreamBuilder& StreamBuilder::Chord(const ChordFields& f) {
  std::vector<uint8_t> notes = f.notes;
  Check(static_cast<int>(notes.size()), 0, kMaxChordNotes, "note count");
  // Sorts a copy, so the caller's fields keep their order. The order is that of the byte values,
  // in which the top three bits weigh most: position 20 plain (0x14) comes before position 3 with
  // accidental 1 (0x23).
  std::sort(notes.begin(), notes.end());
  Begin();
  // The note count sits above the item kind. Four fixed bytes follow, then one byte per note, so
  // the count determines the item's length.
  bytes_.push_back(B(kItemChord | (static_cast<int>(notes.size()) << 3)));
  bytes_.push_back(B((f.sameTime ? 1 : 0) | (Check(f.duration, 0, 8, "duration") << 2) |
                     (Check(f.dots, 0, 3, "dots") << 6)));
  bytes_.push_back(B((f.overlapMark ? 4 : 0) | (Check(f.crossStave, 0, 2, "cross-stave") << 3) |
                     (Check(f.fermata, 0, 7, "fermata") << 5)));
  bytes_.push_back(B(Check(f.articulations, 0, 127, "articulations") | (f.small ? 0x80 : 0)));
  bytes_.push_back(B(Check(f.notehead, 0, 3, "notehead") | (f.grace ? 4 : 0) |
                     (Check(f.voice, 0, 3, "voice") << 3) | (f.stemDown ? 0x20 : 0) |
                     (f.beamed ? 0x40 : 0) | (f.beamStart ? 0x80 : 0)));
  bytes_.insert(bytes_.end(), notes.begin(), notes.end());
  return *this;
}

// Adds a note to the chord written last. It returns false if there is no item yet, if the last
// item is not a chord or if the chord is full.
bool StreamBuilder::AddNote(uint8_t noteByte) {
  if (last_ < 0 || (bytes_[static_cast<size_t>(last_)] & 7) != kItemChord) return false;
  int n = bytes_[static_cast<size_t>(last_)] >> 3;
  if (n >= kMaxChordNotes) return false;
  // The chord is the last item, so its notes end the stream.
  bytes_.push_back(0);
  // The pointers are taken after push_back, which may have moved the buffer. end marks the old end
  // of the stream, and the byte just appended is the room InsertChordNote has for the new note.
  uint8_t* base = bytes_.data();
  uint8_t* end = base + bytes_.size() - 1;
  return InsertChordNote(base + last_, end, base + bytes_.size(), noteByte);
}

StreamBuilder& StreamBuilder::Rest(const RestFields& f) {
  Begin();
  // Bit 3 stays clear here; MultiRest sets it, and that tells the two forms of rest apart.
  bytes_.push_back(B(kItemRest | (Check(f.duration, 0, 7, "rest duration") << 4) |
                     (f.sameTime ? 0x80 : 0)));
  bytes_.push_back(B(Check(f.dots, 0, 3, "dots") | (f.hidden ? 0x20 : 0) |
                     (Check(f.voice, 0, 3, "voice") << 6)));
  return *this;
}

// The ten-bit bar count is split: 100 puts its low four bits, 4, into the first byte and 100 >> 4
// = 6 into the second. The largest count, 1023, leaves 63 there, just below the voice bits.
StreamBuilder& StreamBuilder::MultiRest(int bars, int voice) {
  Check(bars, 1, 1023, "bar count");
  Begin();
  bytes_.push_back(B(kItemRest | 8 | ((bars & 15) << 4)));
  bytes_.push_back(B((bars >> 4) | (Check(voice, 0, 3, "voice") << 6)));
  return *this;
}

StreamBuilder& StreamBuilder::Group(const GroupFields& f) {
  Begin();
  bytes_.push_back(B(kItemGroup | (Check(f.type, 0, 15, "group type") << 3) | 0x80));
  // The length has 14 bits because the voice takes the top two of its second byte: 300 in voice 1
  // is written as 2C 41.
  int len = Check(f.length, 0, 0x3FFF, "group length");
  bytes_.push_back(B(len));
  bytes_.push_back(B((len >> 8) | (Check(f.voice, 0, 3, "voice") << 6)));
  bytes_.push_back(f.byte3);
  bytes_.push_back(f.byte4);
  return *this;
}

// The length counts the payload without the header. It takes one byte before version 3 and two
// from then on, so the builder's version has to match the one the stream is read with.
StreamBuilder& StreamBuilder::Misc(int subtype, const std::vector<uint8_t>& payload) {
  int len = static_cast<int>(payload.size());
  Check(len, 0, version_ < 3 ? kMaxMiscPayloadV2 : kMaxMiscPayloadV3, "misc payload length");
  Begin();
  bytes_.push_back(B(kItemMisc | (Check(subtype, 0, 31, "misc subtype") << 3)));
  bytes_.push_back(B(len));
  if (version_ >= 3) bytes_.push_back(B(len >> 8));
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  return *this;
}

// Before version 3 a character is one byte and anything above 255 throws; later it is two bytes,
// low first, so U+4E00 becomes 00 4E. No terminator is written, as the item's length ends the
// text.
std::vector<uint8_t> StreamBuilder::TextBytes(const std::u16string& text) const {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    if (version_ < 3) {
      Check(c, 0, 255, "8-bit text character");
      out.push_back(B(c));
    } else {
      out.push_back(B(c));
      out.push_back(B(c >> 8));
    }
  }
  return out;
}

StreamBuilder& StreamBuilder::RelativeText(int subtype, int x, int y, const std::u16string& text) {
  std::vector<uint8_t> p{RelByte(x), RelByte(y)};
  std::vector<uint8_t> t = TextBytes(text);
  p.insert(p.end(), t.begin(), t.end());
  return Misc(subtype, p);
}

// The coordinates are unsigned 16-bit values, low byte first: x 300 is 2C 01. RelativeText has one
// signed byte for each instead.
StreamBuilder& StreamBuilder::AbsoluteText(int subtype, int x, int y, const std::u16string& text) {
  Check(x, 0, 0xFFFF, "x");
  Check(y, 0, 0xFFFF, "y");
  std::vector<uint8_t> p{B(x), B(x >> 8), B(y), B(y >> 8)};
  std::vector<uint8_t> t = TextBytes(text);
  p.insert(p.end(), t.begin(), t.end());
  return Misc(subtype, p);
}

// The bar count lies between the offsets and the text, which therefore starts at the fourth
// payload byte.
StreamBuilder& StreamBuilder::Ending(int x, int y, int bars, const std::u16string& text) {
  std::vector<uint8_t> p{RelByte(x), RelByte(y), B(Check(bars, 0, 255, "ending bars"))};
  std::vector<uint8_t> t = TextBytes(text);
  p.insert(p.end(), t.begin(), t.end());
  return Misc(kMiscEnding, p);
}

StreamBuilder& StreamBuilder::StavePosition(int x, int y) {
  Check(x, 0, 0xFFFF, "x");
  Check(y, 0, 0xFFFF, "y");
  return Misc(kMiscStavePosition, {B(x), B(x >> 8), B(y), B(y >> 8)});
}

// Packs two fingers into a byte, the earlier one in the low half: {1, 2, 3} gives 21 03 00 00 00.
// The payload has five bytes however few fingers are given, and unused places are 0.
StreamBuilder& StreamBuilder::Fingering(const std::vector<int>& fingers) {
  Check(static_cast<int>(fingers.size()), 0, 10, "finger count");
  std::vector<uint8_t> p(5, 0);
  for (size_t i = 0; i < fingers.size(); ++i) {
    int v = Check(fingers[i], 0, 15, "finger");
    p[i / 2] = B(p[i / 2] | (i % 2 ? v << 4 : v));
  }
  return Misc(kMiscFingering, p);
}

StreamBuilder& StreamBuilder::Hairpin(int subtype, int startX, int startY, int extent, int endY,
                                      int opening) {
  Check(subtype, kMiscCrescendo, kMiscDiminuendo, "hairpin subtype");
  std::vector<uint8_t> p;
  Put15(p, startX, "hairpin start x");
  // The sign bit is the reverse of RelByte's: here it marks a positive y, so 5 is written as 0x85
  // and -5 as 0x05.
  p.push_back(B(Check(startY < 0 ? -startY : startY, 0, 127, "start y") | (startY > 0 ? 0x80 : 0)));
  // Put15 would accept a negative value and set its sign bit, so the extent is checked first.
  Put15(p, Check(extent, 0, 0x7FFF, "extent"), "hairpin extent");
  p.push_back(B(Check(endY < 0 ? -endY : endY, 0, 127, "end y") | (endY > 0 ? 0x80 : 0)));
  p.push_back(B(Check(opening, 0, 255, "opening")));
  return Misc(subtype, p);
}

// The six string values take three bits each and run on from bit 6 of byte 2 to the end of byte 4,
// crossing byte borders. String 0 with value 5 leaves 01 in the top of byte 2 and its high bit, 1,
// at the bottom of byte 3; string 3 is divided in the same way between bytes 3 and 4.
StreamBuilder& StreamBuilder::ChordDiagram(const ChordDiagramFields& f) {
  int s[6];
  for (int i = 0; i < 6; ++i) s[i] = Check(f.strings[i], 0, 7, "string value");
  std::vector<uint8_t> p(7, 0);
  p[0] = RelByte(f.x);
  p[1] = RelByte(f.y);
  p[2] = B((f.grid ? 1 : 0) | (f.name ? 2 : 0) | (Check(f.baseFret, 0, 15, "base fret") << 2) |
           ((s[0] & 3) << 6));
  p[3] = B((s[0] >> 2) | (s[1] << 1) | (s[2] << 4) | ((s[3] & 1) << 7));
  p[4] = B((s[3] >> 1) | (s[4] << 2) | (s[5] << 5));
  // The type is also split: type 10 puts its low three bits, 2, above the root in byte 5 and the
  // remaining 1 below the bass in byte 6.
  int type = Check(f.type, 0, 63, "chord type");
  p[5] = B(Check(f.root, 0, 16, "root") | ((type & 7) << 5));
  p[6] = B((type >> 3) | (Check(f.bass, 0, 16, "bass") << 3));
  return Misc(kMiscChordDiagram, p);
}

// Appends the bytes unchecked, which allows damaged items. They count as one item, beginning at
// their first byte.
StreamBuilder& StreamBuilder::Raw(const std::vector<uint8_t>& bytes) {
  Begin();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ScoreBuilder::ScoreBuilder(int slots, int version) : version_(version) {
  Check(slots, 1, kMaxScoreSlots, "slot count");
  streams_.assign(static_cast<size_t>(slots), StreamBuilder(version));
}

// Slot 0 gets no end-of-line marker; page and score markers go into every slot.
ScoreBuilder& ScoreBuilder::EndSystem() {
  for (size_t k = 1; k < streams_.size(); ++k) streams_[k].EndOfLine();
  return *this;
}

ScoreBuilder& ScoreBuilder::EndPage() {
  for (auto& s : streams_) s.EndOfPage();
  return *this;
}

ScoreBuilder& ScoreBuilder::EndScore() {
  for (auto& s : streams_) s.EndOfScore();
  return *this;
}

// Replaces the contents of the store. With readingSet the streams go into the reading areas, and
// the page count and current page are left alone.
void ScoreBuilder::Install(bool readingSet) const {
  EmptyManuscriptStore();
  CurrentScoreVersion = static_cast<uint8_t>(version_);
  for (size_t k = 0; k < streams_.size(); ++k) {
    int slot = static_cast<int>(k);
    const auto& b = streams_[k].Bytes();
    int32_t n = static_cast<int32_t>(b.size());
    bool ok = readingSet ? MoreManMemT(slot, n) : MoreManMem(slot, n);
    if (!ok) throw std::runtime_error("ScoreBuilder: cannot grow slot");
    // Read after the slot has grown, so that it points at the memory now in use.
    uint8_t* dst = readingSet ? manuscriptAreaT[slot] : manuscriptArea[slot];
    // The data pointer of an empty stream may be null, so nothing is copied then.
    if (n > 0) std::memcpy(dst, b.data(), b.size());
    (readingSet ? manuscriptPtrT : manuscriptPtr)[slot] = n;
  }
  openScan.nScoreStaves = Slots();
  if (readingSet) {
    readScan.nScoreStaves = Slots();
    return;
  }
  // Runs once the streams and their lengths are in the store, and for no more than kPageSlots
  // slots.
  for (size_t k = 0; k < streams_.size() && k < static_cast<size_t>(kPageSlots); ++k) {
    setPageStat(static_cast<int>(k));
  }
  // Pages are counted by slot 0's end-of-page markers, walked item by item.
  const auto& s0 = streams_[0].Bytes();
  int32_t len = static_cast<int32_t>(s0.size());
  int pages = 0;
  // Stops at the end-of-score marker. Walking by items keeps a payload byte that equals a marker
  // from being counted as a page.
  for (int32_t off = 0; off < len && s0[static_cast<size_t>(off)] != kEndOfScore;) {
    if (s0[static_cast<size_t>(off)] == kEndOfPage) ++pages;
    int n = ItemLengthAt(s0.data(), len, off, version_);
    // A length of 0 means the item cannot be read, and going on would never advance.
    if (n == 0) break;
    off += n;
  }
  NumPages = pages > kMaxPages ? kMaxPages : pages;
  CurrentPage = 1;
}

// Returns a copy, which stays valid when another score is installed. A slot without memory or
// content gives an empty vector.
std::vector<uint8_t> SlotBytes(int slot, bool readingSet) {
  const uint8_t* a = readingSet ? manuscriptAreaT[slot] : manuscriptArea[slot];
  int32_t n = readingSet ? manuscriptPtrT[slot] : manuscriptPtr[slot];
  if (!a || n <= 0) return {};
  return std::vector<uint8_t>(a, a + n);
}

}  // namespace testsupport
