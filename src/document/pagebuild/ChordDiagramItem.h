// The chord-diagram item of a stave stream read and changed in place: the
// packed grid and name fields, all through the item codec. `item` points at
// the item's first byte with `available` bytes readable from it; `version`
// is the stream's format version (the packed bytes start at 5 from version
// 3, at 4 before).
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_CHORDDIAGRAMITEM_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_CHORDDIAGRAMITEM_H

#include <cstdint>

#include "reading/PageRecords.h"

namespace pagebuild {

// Offset of the packed bytes, or 0 when the item is not a chord diagram
// (kind 7, code 14, data length 7).
int isGuitarChordBlock(const uint8_t* item, int32_t available, int version);

// Readers answer 0 for an item that is not a chord diagram.
int GuitarChordBlockKey(const uint8_t* item, int32_t available, int version);
int GuitarChordBlockType(const uint8_t* item, int32_t available, int version);
int GuitarChordBlockBass(const uint8_t* item, int32_t available, int version);
int GuitarChordBlockDisplayText(const uint8_t* item, int32_t available, int version);
int GuitarChordBlockDisplaySymbol(const uint8_t* item, int32_t available, int version);
// Sets the frame's first fret and six strings (nothing else); 1, or 0.
int GuitarChordBlockSymbol(const uint8_t* item, int32_t available, int version,
                           guitarframe* frame);

// Writers change nothing and answer 0 for an item that is not a chord
// diagram or a value that does not fit its bits (first fret 0-15, strings
// 0-7, root and bass 0-16, chord type 0-48), so no field spills into the
// next.
int SetGuitarChordBlockSymbol(uint8_t* item, int32_t available, int version, bool showGrid,
                              const guitarframe& frame);
int SetGuitarChordBlockText(uint8_t* item, int32_t available, int version, bool showName,
                            int root, int chordType, int bass);

}  // namespace pagebuild

#endif
