/*
 * Turns a diagram or chord name found on the page into item fields: pixel offsets become
 * millimetres, the name is split into root, type and bass, and the result goes to the encoder in
 * one piece.
 */
#include "document/pagebuild/ChordDiagrams.h"

#include <algorithm>

#include "export/ChordSymbol.h"

namespace pagebuild {

namespace {
constexpr int kNoGrid = 255;
}

int OffsetMm(int pixels, double toMm) {
  const int mm = int(pixels * toMm);
  return std::max(-127, std::min(127, mm));
}

bool ReadChordName(const char16_t* name, int* root, int* type, int* bass) {
  *root = *type = *bass = 0;
  int length = 0;
  const int key = isGuitarKey(name, &length);
  if (key < 0) return false;
  name += length;
  // An unknown type is not skipped, so the bass is then looked for right after the root.
  const int t = isGuitarChordType(name, &length);
  if (t > 0) name += length;
  const int b = isGuitarBassValue(name, &length);
  *root = key;
  *type = t > 0 ? t : 0;
  *bass = b >= 0 ? b : key;
  return true;
}

bool WriteChordDiagram(itemcodec::ItemEncoder& out, const guitarframe& frame, int ownerLeft,
                       int staveMiddle, double toMm) {
  itemcodec::ChordDiagramFields f;
  f.x = OffsetMm(frame.left - ownerLeft, toMm);
  f.y = OffsetMm(staveMiddle - frame.bottom, toMm);
  f.name = frame.name[0] != 0;
  if (frame.firstFret != kNoGrid) {
    // Range checks return before the encoder is touched.
    if (frame.firstFret > 15) return false;
    f.grid = true;
    f.baseFret = frame.firstFret;
    for (int s = 0; s < 6; ++s) {
      if (frame.strings[s] > 7) return false;
      f.strings[s] = frame.strings[s];
    }
  }
  if (f.name) {
    // The 16 units may all be in use, so a 17th supplies the terminator.
    char16_t name[17] = {};
    std::copy(frame.name, frame.name + 16, name);
    ReadChordName(name, &f.root, &f.type, &f.bass);
  }
  const bool wasOk = out.Ok();
  out.ChordDiagram(f);
  return wasOk && out.Ok();
}

}  // namespace pagebuild
