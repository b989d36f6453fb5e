// Item writers for test fixtures over the product's item codec; see
// StreamBuilder.h.
#include "StreamBuilder.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"

namespace testsupport {

namespace {

// Both bounds are inclusive. The exception text names the field and the refused value, so a
// failing fixture points at its own mistake.
int Check(int value, int lo, int hi, const char* what) {
  if (value < lo || value > hi) {
    throw std::invalid_argument(std::string("StreamBuilder: ") + what + " out of range: " +
                                std::to_string(value));
  }
  return value;
}

uint8_t Byte(int codecByte, int value, const char* what) {
  // A negative codec result means refusal. The range 0 to -1 is empty, so this Check throws for
  // any value and serves only to build the usual message.
  if (codecByte < 0) Check(value, 0, -1, what);
  return static_cast<uint8_t>(codecByte);
}

}  // namespace

// The position is checked first, so that a refusal by the codec afterwards can be put down to the
// accidental. NoteByte(40) therefore reports "position".
uint8_t NoteByte(int position, int accidental) {
  Check(position, 0, 31, "position");
  return Byte(itemcodec::NoteByteOf(position, accidental), accidental, "accidental");
}

// As in NoteByte, the fret is ruled out first and a remaining refusal is reported against the
// string.
uint8_t TabNoteByte(int fret, int string) {
  Check(fret, 0, 31, "fret");
  return Byte(itemcodec::TabNoteByteOf(fret, string), string, "string");
}

uint8_t RelByte(int value) { return Byte(itemcodec::RelByteOf(value), value, "relative offset"); }

StreamBuilder::StreamBuilder(int version) : encoder_(version) {}

// Called after an encoder write to turn a recorded fault into an exception. The fault is copied
// before it is cleared, and cleared before the throw, so a test that catches the exception can go
// on using the builder.
StreamBuilder& StreamBuilder::Done() {
  if (!encoder_.Ok()) {
    itemcodec::EncodeFault fault = encoder_.Fault();
    encoder_.ClearFault();
    throw std::invalid_argument("StreamBuilder: " + fault.field + " out of range: " +
                                std::to_string(fault.value));
  }
  return *this;
}

// The markers are barline items whose code sits above the low three bits: 16 * 8 = 0x80, 17 * 8 =
// 0x88 and 18 * 8 = 0x90.
StreamBuilder& StreamBuilder::EndOfLine() { return Barline(16); }
StreamBuilder& StreamBuilder::EndOfPage() { return Barline(17); }
StreamBuilder& StreamBuilder::EndOfScore() { return Barline(18); }

StreamBuilder& StreamBuilder::Barline(int code) {
  encoder_.Barline(code);
  return Done();
}

StreamBuilder& StreamBuilder::Clef(int type, int octave) {
  encoder_.Clef({type, octave});
  return Done();
}

StreamBuilder& StreamBuilder::KeySig(int count, bool sharps, bool hidden) {
  encoder_.KeySig({count, sharps, hidden});
  return Done();
}

StreamBuilder& StreamBuilder::TimeSig(int beats, int beatCode, int flags) {
  encoder_.TimeSig({beats, beatCode, flags});
  return Done();
}

StreamBuilder& StreamBuilder::TimeSigPlaceholder() { return TimeSig(0, 0, 0x80); }

StreamBuilder& StreamBuilder::Chord(const ChordFields& f) {
  encoder_.Chord(f);
  return Done();
}

// A refusal comes back as false and does not throw, so the caller must look at the result.
bool StreamBuilder::AddNote(uint8_t noteByte) { return encoder_.AddNote(noteByte); }

StreamBuilder& StreamBuilder::Rest(const RestFields& f) {
  encoder_.Rest(f);
  return Done();
}

StreamBuilder& StreamBuilder::MultiRest(int bars, int voice) {
  // Zero has to be stopped here, because a rest without bars is written as a normal rest.
  Check(bars, 1, 1023, "bar count");
  RestFields f;
  f.bars = bars;
  f.voice = voice;
  return Rest(f);
}

StreamBuilder& StreamBuilder::Group(const GroupFields& f) {
  encoder_.Group(f);
  return Done();
}

StreamBuilder& StreamBuilder::Misc(int subtype, const std::vector<uint8_t>& payload) {
  encoder_.Misc(subtype, payload);
  return Done();
}

StreamBuilder& StreamBuilder::RelativeText(int subtype, int x, int y, const std::u16string& text) {
  encoder_.RelativeText(subtype, {x, y, text});
  return Done();
}

StreamBuilder& StreamBuilder::AbsoluteText(int subtype, int x, int y, const std::u16string& text) {
  encoder_.AbsoluteText(subtype, {x, y, text});
  return Done();
}

StreamBuilder& StreamBuilder::Ending(int x, int y, int bars, const std::u16string& text) {
  encoder_.Ending({x, y, bars, text});
  return Done();
}

StreamBuilder& StreamBuilder::StavePosition(int x, int y) {
  encoder_.StavePosition({x, y});
  return Done();
}

StreamBuilder& StreamBuilder::Fingering(const std::vector<int>& fingers) {
  encoder_.Fingering({fingers});
  return Done();
}

StreamBuilder& StreamBuilder::Hairpin(int subtype, int startX, int startY, int extent, int endY,
                                      int opening) {
  encoder_.Hairpin(subtype, {startX, startY, extent, endY, opening});
  return Done();
}

StreamBuilder& StreamBuilder::ChordDiagram(const ChordDiagramFields& f) {
  encoder_.ChordDiagram(f);
  return Done();
}

// Done() is left out because there are no fields to judge; the bytes need not form whole items.
StreamBuilder& StreamBuilder::Raw(const std::vector<uint8_t>& bytes) {
  encoder_.Raw(bytes);
  return *this;
}

ScoreBuilder::ScoreBuilder(int slots, int version) : version_(version) {
  // Checked before the cast below, which would turn a negative count into a huge size.
  Check(slots, 1, kMaxScoreSlots, "slot count");
  streams_.assign(static_cast<size_t>(slots), StreamBuilder(version));
}

ScoreBuilder& ScoreBuilder::EndSystem() {
  // Starts at 1 because slot 0 holds page texts and has no systems to end.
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

// The streams are only read, so one builder can be installed repeatedly, into either set.
void ScoreBuilder::Install(bool readingSet) const {
  EmptyManuscriptStore();
  CurrentScoreVersion = static_cast<uint8_t>(version_);
  for (size_t k = 0; k < streams_.size(); ++k) {
    int slot = static_cast<int>(k);
    const auto& b = streams_[k].Bytes();
    int32_t n = static_cast<int32_t>(b.size());
    bool ok = readingSet ? MoreManMemT(slot, n) : MoreManMem(slot, n);
    if (!ok) throw std::runtime_error("ScoreBuilder: cannot grow slot");
    // Fetched after the grow, so that a block allocated or moved by it is the one written to.
    uint8_t* dst = readingSet ? manuscriptAreaT[slot] : manuscriptArea[slot];
    if (n > 0) std::memcpy(dst, b.data(), b.size());
    (readingSet ? manuscriptPtrT : manuscriptPtr)[slot] = n;
  }
  openScan.nScoreStaves = Slots();
  // The reading set stops here: the page table, NumPages and CurrentPage belong to the live set
  // and keep what they held after the store was emptied.
  if (readingSet) {
    readScan.nScoreStaves = Slots();
    return;
  }
  // Runs after the copy loop because the page table is built from the installed streams.
  for (size_t k = 0; k < streams_.size() && k < static_cast<size_t>(kPageSlots); ++k) {
    setPageStat(static_cast<int>(k));
  }
  // Pages are counted by slot 0's end-of-page markers, walked item by item.
  const auto& s0 = streams_[0].Bytes();
  int32_t len = static_cast<int32_t>(s0.size());
  int pages = 0;
  // Going item by item keeps a 0x88 inside a text payload from counting as a page. The walk ends
  // at 0x90, at the end of the bytes, or at an item whose length comes back as 0, which would
  // otherwise loop for ever.
  for (int32_t off = 0; off < len && s0[static_cast<size_t>(off)] != kEndOfScore;) {
    if (s0[static_cast<size_t>(off)] == kEndOfPage) ++pages;
    int n = ItemLengthAt(s0.data(), len, off, version_);
    if (n == 0) break;
    off += n;
  }
  // Extra pages stay in the stream, but the count is held to kMaxPages.
  NumPages = pages > kMaxPages ? kMaxPages : pages;
  CurrentPage = 1;
}

// The result is a copy, so it survives a later Install(). An unallocated or empty slot gives an
// empty vector; the slot index itself is not checked.
std::vector<uint8_t> SlotBytes(int slot, bool readingSet) {
  const uint8_t* a = readingSet ? manuscriptAreaT[slot] : manuscriptArea[slot];
  int32_t n = readingSet ? manuscriptPtrT[slot] : manuscriptPtr[slot];
  if (!a || n <= 0) return {};
  return std::vector<uint8_t>(a, a + n);
}

}  // namespace testsupport
