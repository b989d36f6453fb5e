/*
 * Reads and edits a chord-diagram item inside a stave stream without changing its size. Each
 * accessor first passes through Read, which checks the item's head before decoding it. The setters
 * decode all fields, replace their own and encode the whole item again, so the fields they don't
 * name, such as the position, are carried over.
 */
#include "document/pagebuild/ChordDiagramItem.h"

#include <cstring>

#include "document/ItemCodec.h"

namespace pagebuild {

namespace {

constexpr int kPackedBytes = 5;
constexpr int kLastChordType = 48;

bool Read(const uint8_t* item, int32_t available, int version,
          itemcodec::ChordDiagramFields* f) {
  if (isGuitarChordBlock(item, available, version) == 0) return false;
  return itemcodec::DecodeChordDiagram(item, available, version, f);
}

// Re-encodes the fields and puts them over the item, which keeps its size.
int Write(uint8_t* item, int32_t available, int version, const itemcodec::ChordDiagramFields& f) {
  // Both tests come before the copy, so a refused value leaves the item's bytes as they were.
  if (f.type < 0 || f.type > kLastChordType) return 0;
  itemcodec::ItemEncoder enc(version);
  enc.ChordDiagram(f);
  if (!enc.Ok() || int32_t(enc.Bytes().size()) > available) return 0;
  std::memcpy(item, enc.Bytes().data(), enc.Bytes().size());
  return 1;
}

}  // namespace

int isGuitarChordBlock(const uint8_t* item, int32_t available, int version) {
  // The length 7 covers two bytes ahead of the packed five and those five. The head is 3 bytes
  // from version 3 (3 + 7 = 10 = 5 + 5) and 2 before (2 + 7 = 9 = 4 + 5); item[2] is the length's
  // second byte and must be 0.
  const int packed = version >= 3 ? 5 : 4;
  if (item == nullptr || available < packed + kPackedBytes) return 0;
  if (item[0] != (kItemMisc | (kMiscChordDiagram << 3)) || item[1] != 7) return 0;
  if (version >= 3 && item[2] != 0) return 0;
  return packed;
}

// A stored root of 0 gives the same answer as an item that is no chord diagram; isGuitarChordBlock
// tells them apart.
int GuitarChordBlockKey(const uint8_t* item, int32_t available, int version) {
  itemcodec::ChordDiagramFields f;
  return Read(item, available, version, &f) ? f.root : 0;
}

int GuitarChordBlockType(const uint8_t* item, int32_t available, int version) {
  itemcodec::ChordDiagramFields f;
  return Read(item, available, version, &f) ? f.type : 0;
}

int GuitarChordBlockBass(const uint8_t* item, int32_t available, int version) {
  itemcodec::ChordDiagramFields f;
  return Read(item, available, version, &f) ? f.bass : 0;
}

int GuitarChordBlockDisplayText(const uint8_t* item, int32_t available, int version) {
  itemcodec::ChordDiagramFields f;
  return Read(item, available, version, &f) && f.name ? 1 : 0;
}

int GuitarChordBlockDisplaySymbol(const uint8_t* item, int32_t available, int version) {
  itemcodec::ChordDiagramFields f;
  return Read(item, available, version, &f) && f.grid ? 1 : 0;
}

// The frame is filled even when the item's grid flag is off, and stays untouched on failure.
int GuitarChordBlockSymbol(const uint8_t* item, int32_t available, int version,
                           guitarframe* frame) {
  itemcodec::ChordDiagramFields f;
  if (!Read(item, available, version, &f)) return 0;
  frame->firstFret = uint8_t(f.baseFret);
  for (int s = 0; s < 6; ++s) frame->strings[s] = uint8_t(f.strings[s]);
  return 1;
}

int SetGuitarChordBlockSymbol(uint8_t* item, int32_t available, int version, bool showGrid,
                              const guitarframe& frame) {
  itemcodec::ChordDiagramFields f;
  if (!Read(item, available, version, &f)) return 0;
  // With showGrid false the fret and strings are still stored.
  f.grid = showGrid;
  f.baseFret = frame.firstFret;
  for (int s = 0; s < 6; ++s) f.strings[s] = frame.strings[s];
  return Write(item, available, version, f);
}

int SetGuitarChordBlockText(uint8_t* item, int32_t available, int version, bool showName,
                            int root, int chordType, int bass) {
  itemcodec::ChordDiagramFields f;
  if (!Read(item, available, version, &f)) return 0;
  f.name = showName;
  f.root = root;
  f.type = chordType;
  f.bass = bass;
  return Write(item, available, version, f);
}

}  // namespace pagebuild
