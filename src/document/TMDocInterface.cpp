// The item decoder's members that read bits only: kinds, barlines, clefs,
// keys, texts, chord symbols and fret grids, and the tablature chord writer.
// The members that build durations or look ahead are in
// export/TMDocInterfaceExport.cpp (see TMDocInterface.h).
#include "document/TMDocInterface.h"

#include <algorithm>
#include <cstring>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/NiffWriterError.h"

namespace {

// Turns the packed bytes of score items into plain values, and writes tablature chords and chord
// diagrams back. Most readers decode the item into a field struct through itemcodec, then map its
// codes through small fixed tables. No state is kept between calls except one static text buffer,
// but CurrentScoreVersion decides header size, length width and character width, so it must match
// the stream being read. The diagram writers patch bytes in place, while the tablature writer can
// resize the stream and so invalidate item pointers held by the caller.
const uint8_t* Payload(const uint8_t* item) {
  return item + TMDocInterface::GetMiscDataBlockOffset();
}
uint8_t* Payload(uint8_t* item) { return item + TMDocInterface::GetMiscDataBlockOffset(); }

const char16_t* const kNiffKeyNames[17] = {u"C",  u"C#", u"D@", u"D", u"D#", u"E@",
                                           u"E",  u"F",  u"F#", u"G@", u"G", u"G#",
                                           u"A@", u"A",  u"A#", u"B@", u"B"};
// Indexed by chord type minus 1, because type 0 is the plain chord without a suffix. The order is
// the stored code, so entries cannot be moved.
const char16_t* const kChordTypeSuffixes[48] = {
    u"m",     u"m(maj7)", u"m(add9)", u"5",      u"sus2",   u"sus4",    u"6",      u"6/9",
    u"m@6",   u"m6",      u"m6/9",    u"7",      u"7@5",    u"7@9",     u"7#9",    u"7@5#9",
    u"7#11",  u"m7",      u"m7@5",    u"maj7",   u"maj7#11", u"7sus4",  u"9",      u"9@5",
    u"maj9",  u"m9",      u"m9@5",    u"m9(maj7)", u"9sus4", u"add9",   u"11",     u"m11",
    u"13",    u"m13",     u"maj13",   u"13sus4", u"aug",    u"aug7",    u"aug7@9", u"aug7#9",
    u"aug9",  u"+",       u"+7",      u"+7@9",   u"+7#9",   u"+9",      u"dim",    u"dim7"};

// Both tables run parallel to kNiffKeyNames. Entry 2, D@, gives letter 1 and alteration -1:
// letters count from C = 0 and @ means flat.
const int kKeyLetter[17] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
const int kKeyAlteration[17] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};

// Page (1-based) holding `offset` of a live slot.
int PageOfOffset(int slot, int32_t offset) {
  int page = 1;
  for (int p = 1; p < NumPages && p < kMaxPages; ++p) {
    // The last page that starts at or before the offset wins. If page 2 starts at 100 and page 3
    // at 250, offset 120 is on page 2 and offset 250 already on page 3.
    if (PagePtr[p][slot] <= offset) page = p + 1;
  }
  return page;
}

template <class Char>
bool IsControl(Char c) {
  unsigned u = static_cast<unsigned>(c);
  // Plain char may be signed, so bytes from 0x80 up would widen to huge values; the mask brings
  // them back to 0-255 before the range test.
  if (sizeof(Char) == 1) u &= 0xFF;
  if (u > 0xFF) return false;  // only units whose high byte is 0
  return u < 32 || (u >= 127 && u <= 159);
}

// Drops spans (19/21 .. 20/22) and control codes from at most n characters
// or up to a zero; counts first, then copies.
template <class Char>
Char* Filter(const Char* text, int n) {
  // Null gives null, but an empty text or n of 0 still gives a new, empty string. The caller frees
  // the result with delete[].
  if (!text) return nullptr;
  int kept = 0;
  for (int pass = 0; pass < 2; ++pass) {
    Char* out = pass ? new Char[kept + 1] : nullptr;
    int k = 0;
    bool inSpan = false;
    for (int i = 0; i < n && text[i] != 0; ++i) {
      unsigned u = static_cast<unsigned>(text[i]);
      if (sizeof(Char) == 1) u &= 0xFF;
      if (inSpan) {
        // Either closing code ends a span, whichever code opened it, and spans do not nest. A span
        // that is never closed swallows the rest of the text.
        if (u == 20 || u == 22) inSpan = false;
        continue;
      }
      if (u == 19 || u == 21) {
        inSpan = true;
        continue;
      }
      if (IsControl(text[i])) continue;
      if (pass) out[k] = text[i];
      ++k;
    }
    if (pass) {
      out[k] = 0;
      return out;
    }
    kept = k;
  }
  return nullptr;
}

}  // namespace

namespace {

// The packed bytes [from, to) of a chord diagram with fields `f`, through
// the item codec, written over the item's payload; the other bytes stay as
// they are (fields outside the changed bytes are left out of the encoding).
void WritePackedBytes(uint8_t* payload, itemcodec::ChordDiagramFields f, int from, int to) {
  // The encoder checks every field it is given, so fields whose bytes are not copied are zeroed. A
  // stored value it would refuse then cannot block an unrelated change. Position matters only to a
  // caller that starts at byte 1 or below.
  if (from > 1) f.x = f.y = 0;
  // These lie in bytes 5 and 6, which WriteGuitarChord patches itself. Callers here must keep `to`
  // at 5 or less, or the zeros would overwrite the chord's name.
  f.root = f.type = f.bass = 0;
  itemcodec::ItemEncoder enc(CurrentScoreVersion.load());
  enc.ChordDiagram(f);
  NIFF_ASSERT(enc.Ok(), NiffConsistencyError(), "chord diagram fields");
  // The payload is the last 7 bytes of the encoded item, so counting from the end works for either
  // header size.
  const uint8_t* packed = enc.Bytes().data() + enc.Bytes().size() - 7;
  std::memcpy(payload + from, packed + from, static_cast<size_t>(to - from));
}

}  // namespace

int TMDocInterface::GetMiscDataBlockOffset() { return MiscHeaderSize(CurrentScoreVersion.load()); }
itemcodec::ChordFields TMDocInterface::ReadChordFields(const uint8_t* item) {
  itemcodec::ChordFields f;
  // The top five bits of byte 0 count the bytes beyond the fixed five: a value of 3 makes an item
  // of 8 bytes.
  NIFF_ASSERT(itemcodec::DecodeChord(item, 5 + (item[0] >> 3), &f), NiffConsistencyError(),
              "not a chord");
  return f;
}

itemcodec::RestFields TMDocInterface::ReadRestFields(const uint8_t* item) {
  itemcodec::RestFields f;
  NIFF_ASSERT(itemcodec::DecodeRest(item, 2, &f), NiffConsistencyError(), "not a rest");
  return f;
}

itemcodec::TimeSigFields TMDocInterface::ReadTimeSigFields(const uint8_t* item) {
  itemcodec::TimeSigFields f;
  NIFF_ASSERT(itemcodec::DecodeTimeSig(item, 2, &f), NiffConsistencyError(),
              "not a time signature");
  return f;
}

itemcodec::GroupFields TMDocInterface::ReadGroupFields(const uint8_t* item) {
  itemcodec::GroupFields f;
  NIFF_ASSERT(itemcodec::DecodeGroup(item, 5, &f), NiffConsistencyError(), "not a group");
  return f;
}

int TMDocInterface::GetSizeOfTextChar() { return IsTextUnicode() ? 2 : 1; }
bool TMDocInterface::IsTextUnicode() { return CurrentScoreVersion.load() > 2; }

int TMDocInterface::ReadTextBlockLength(const uint8_t* item) {
  // From version 3 the length is 16 bits, low byte first, so bytes 0x2C 0x01 give 300. Older items
  // have one byte and stop at 255.
  if (CurrentScoreVersion.load() >= 3) return item[1] | (item[2] << 8);
  return item[1];
}

TMBarlineType TMDocInterface::ReadBarlineType(const uint8_t* item) {
  uint8_t b = item[0];
  // 152 is 19 << 3, the first byte past code 18. Below it the low three bits hold the item kind
  // and are shifted away: byte 131 is code 16, an end of staff.
  if (b >= 152) return 0;
  int code = b >> 3;
  if (code >= 1 && code <= 8) return static_cast<TMBarlineType>(code);
  if (code == 16) return kBarlineEndOfStaff;
  if (code == 17) return kBarlineEndOfPage;
  if (code == 18) return kBarlineEndOfScore;
  return 0;
}

const char16_t* TMDocInterface::GetMXMLBarlineStyleFromTallowmereBarlineType(TMBarlineType type) {
  switch (type) {
    case 1: case 6: case 8: return u"light-light";
    case 2: return u"heavy-light";
    case 3: case 5: case 7: return u"light-heavy";
    case 4: return u"heavy-heavy";
    default: return u"";
  }
}

// The line style alone cannot show a repeat: types 3, 5 and 7 are all light-heavy, yet only 3
// repeats. An exporter therefore needs both lookups.
const char16_t* TMDocInterface::GetMXMLRepeatDirFromTallowmereBarlineType(TMBarlineType type) {
  if (type == 2) return u"forward";
  if (type == 3 || type == 4) return u"backward";
  return u"";
}

void TMDocInterface::ReadClef(const uint8_t* item, uint8_t& shape, int8_t& step, uint8_t& octave,
                              int lines) {
  static const uint8_t kShape[11] = {1, 1, 3, 3, 3, 3, 2, 2, 6, 6, 4};
  static const int8_t kStep[10] = {0, 2, 0, 2, 4, 6, 4, 6, 6, 8};
  static const uint8_t kOctave[5] = {0, 2, 1, 4, 3};
  itemcodec::ClefFields f;
  itemcodec::DecodeClef(item, 2, &f);
  int type = f.type;
  int shift = f.octave & 7;
  NIFF_ASSERT(type <= 10, NiffConsistencyError(), "clef type");
  NIFF_ASSERT(lines >= 1 && lines <= 6, NiffConsistencyError(), "stave line count");
  shape = kShape[type];
  // Type 10 has no entry in kStep because its place depends on the stave. Steps count two per line
  // from the bottom line, so lines - 1 is the middle: 4 on five lines, 3 on four.
  step = type == 10 ? static_cast<int8_t>(lines - 1) : kStep[type];
  // The stored shift takes three bits, but the table covers 0 to 4; the values 5 to 7 read as no
  // shift.
  octave = shift <= 4 ? kOctave[shift] : 0;
}

bool TMDocInterface::IsClefTransposable(int type) { return type >= 1 && type <= 6 && type != 4; }

void TMDocInterface::ReadKeySig(const uint8_t* item, int8_t& key) {
  itemcodec::KeySigFields f;
  itemcodec::DecodeKeySig(item, 1, &f);
  int k = f.count;
  // Sharps stay 1 to 7 and flats become 8 to 14, so three flats give 10, or 74 when hidden. A
  // count of 0 stays 0 whatever the sharps flag says.
  if (!f.sharps && f.count > 0) k += 7;
  if (f.hidden) k += 64;
  key = static_cast<int8_t>(k);
}

// Numerator and denominator are read as a pair: code 5 is 1/4, code 7 is 1/1 and code 8 is 2/1. An
// unknown code gives 0 for both, so check before dividing.
int TMDocInterface::GetNumeratorFromTallowmereBeatType(int code) {
  if (code >= 0 && code <= 7) return 1;
  return code == 8 ? 2 : 0;
}

int TMDocInterface::GetDenominatorFromTallowmereBeatType(int code) {
  static const int kDen[9] = {128, 64, 32, 16, 8, 4, 2, 1, 1};
  return code >= 0 && code <= 8 ? kDen[code] : 0;
}

uint8_t TMDocInterface::GetNiffRestShapeFromTallowmereBeatType(int code) {
  // Shapes run against the codes: code 8 gives shape 1, code 5 gives 4 and code 0 gives 9, which
  // leaves 0 free to mean no shape.
  return code >= 0 && code <= 8 ? static_cast<uint8_t>(9 - code) : 0;
}

uint8_t TMDocInterface::GetNiffNoteheadShapeFromTallowmereBeatType(int code, int style) {
  static const uint8_t kShapes[3][4] = {{4, 3, 2, 1}, {7, 8, 8, 8}, {6, 5, 5, 5}};
  if (style < 0 || style > 2 || code < 0 || code > 8) return 0;
  // Quarter notes and everything shorter share the first column; codes 6, 7 and 8 take columns 1
  // to 3. Code 6 in style 0 therefore gives shape 3.
  int column = code <= 5 ? 0 : code - 5;
  return kShapes[style][column];
}

void TMDocInterface::ReadArticulation(const uint8_t* item, uint32_t& flags) {
  itemcodec::ChordFields f = ReadChordFields(item);
  // The fermata values use bits 3, 7 and 11, which the articulation table never sets, so joining
  // the two loses nothing.
  flags = GetNiffArticFlagsFromTallowmereFermataType(f.fermata) |
          GetNiffArticFlagsFromTallowmereArticFlags(f.articulations);
}

uint32_t TMDocInterface::GetNiffArticFlagsFromTallowmereFermataType(int code) {
  if (code >= 1 && code <= 4) return 0x80;
  if (code == 5) return 0x08;
  if (code == 6) return 0x800;
  return 0;
}

uint32_t TMDocInterface::GetNiffArticFlagsFromTallowmereArticFlags(int bits) {
  // NIFF shape of item bits 0-6: accent, marcato, tenuto, up-bow, down-bow,
  // harmonic, plus; flag bit = shape - 1.
  static const int kShape[7] = {2, 1, 3, 6, 5, 7, 11};
  uint32_t flags = 0;
  for (int i = 0; i < 7; ++i) {
    // Bits 0 and 3, accent and up-bow, have shapes 2 and 6 and give 0x02 | 0x20 = 0x22.
    if (bits & (1 << i)) flags |= 1u << (kShape[i] - 1);
  }
  return flags;
}

void TMDocInterface::GetNiffAccidentalShapesFromTallowmereAccidentalType(int code,
                                                                         uint8_t shapes[2]) {
  // Codes 6 and 7 are the pairs, a natural followed by a sharp or a flat. The shape numbers are
  // alteration + 3, as in GetNiffAccidentalShapesFromNoteDef.
  static const uint8_t kShapes[8][2] = {{0, 0}, {3, 0}, {4, 0}, {2, 0},
                                        {5, 0}, {1, 0}, {3, 4}, {3, 2}};
  if (code < 0 || code > 7) code = 0;
  shapes[0] = kShapes[code][0];
  shapes[1] = kShapes[code][1];
}

int TMDocInterface::GetTallowmereAccidentalTypeFromNiffAccidentalShapes(const uint8_t shapes[2]) {
  // In a pair the second shape carries the alteration, so {3, 4} answers 2, a plain sharp. Codes 6
  // and 7 therefore do not survive a round trip.
  int s = shapes[1] ? shapes[1] : shapes[0];
  switch (s) {
    case 1: return 5;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 5: return 4;
    default: return 0;
  }
}

void TMDocInterface::GetNiffAccidentalShapesFromNoteDef(uint8_t shapes[2], int alteration) {
  shapes[1] = 0;
  if (alteration < -2 || alteration > 2) {
    // The natural is stored before the error is raised, so a caller that catches it still finds
    // defined shapes.
    shapes[0] = 3;
    NIFF_ASSERT(false, NiffConsistencyError(), "alteration out of range");
  }
  shapes[0] = static_cast<uint8_t>(alteration + 3);
}

void TMDocInterface::SortNotes(NiffNotehead* heads, int count) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      // Sorts the highest line first. The comparison must stay strict: equal lines keep their
      // order, and swapping them would make the outer loop run forever.
      if (heads[i].line < heads[i + 1].line) {
        NiffNotehead t = heads[i];
        heads[i] = heads[i + 1];
        heads[i + 1] = t;
        swapped = true;
      }
    }
  }
}

void TMDocInterface::ReadTabStaffChord(const uint8_t* item, uint8_t frets[6], bool played[6],
                                       int lines, bool& wasSet) {
  itemcodec::ChordFields f = ReadChordFields(item);
  NIFF_ASSERT(lines == 4 || lines == 6, NiffConsistencyError(), "tab line count");
  NIFF_ASSERT(f.notes.size() <= static_cast<size_t>(lines), NiffConsistencyError(),
              "tab note count");
  // Notehead 1 is what WriteTabStaffChord stores for a count of 0. The flag is only ever cleared
  // here, so the caller must set it to true beforehand.
  if (f.notehead == 1) wasSet = false;
  // All six entries are reset even on a four-line stave, so the caller never sees leftovers in the
  // upper strings.
  for (int s = 0; s < 6; ++s) {
    frets[s] = 0;
    played[s] = false;
  }
  for (uint8_t b : f.notes) {
    int fret = 0, string = 0;
    itemcodec::SplitNoteByte(b, &fret, &string);
    // A string the stave does not have would land outside the tables.
    NIFF_ASSERT(string < lines, NiffConsistencyError(), "tab string");
    played[string] = true;
    frets[string] = static_cast<uint8_t>(fret);
  }
}

uint8_t* TMDocInterface::WriteTabStaffChord(uint8_t* item, const uint8_t frets[6],
                                            const bool played[6], int lines, int count, int slot) {
  NIFF_ASSERT(slot >= 0 && slot < kManSlots && manuscriptArea[slot], NiffConsistencyError(),
              "slot");
  uint8_t* base = manuscriptArea[slot];
  int32_t length = manuscriptPtr[slot];
  // The addresses are compared as integers because ordering pointers into different blocks is not
  // defined in C++, and a stray item is just what this check looks for.
  uintptr_t at = reinterpret_cast<uintptr_t>(item), from = reinterpret_cast<uintptr_t>(base);
  NIFF_ASSERT(at >= from && at < from + static_cast<uintptr_t>(length), NiffConsistencyError(),
              "item outside its stave");
  int32_t offset = static_cast<int32_t>(at - from);
  int version = CurrentScoreVersion.load();
  int32_t oldLen = ItemLengthAt(base, length, offset, version);
  itemcodec::ChordFields f;
  NIFF_ASSERT(oldLen > 0 && itemcodec::DecodeChord(item, oldLen, &f), NiffConsistencyError(),
              "not a chord");
  if (count == 0) {
    // No fret left: the chord keeps its notes with an x for a head until
    // frets are written again.
    f.notehead = 1;
  } else {
    NIFF_ASSERT(lines == 4 || lines == 6, NiffConsistencyError(), "tab line count");
    NIFF_ASSERT(count >= 1 && count <= lines, NiffConsistencyError(), "tab note count");
    NIFF_ASSERT(f.notes.size() <= static_cast<size_t>(lines), NiffConsistencyError(),
                "old tab note count");
    f.notes.clear();
    // Notes are stored in ascending string order. On a four-line stave the flags of strings 4 and
    // 5 are ignored, so they must not be included in count.
    for (int s = 0; s < lines; ++s) {
      if (!played[s]) continue;
      int b = itemcodec::TabNoteByteOf(frets[s], s);
      NIFF_ASSERT(b >= 0, NiffConsistencyError(), "fret");
      f.notes.push_back(static_cast<uint8_t>(b));
    }
    // Catches a caller whose count disagrees with its flags, before the stream has been touched.
    NIFF_ASSERT(f.notes.size() == static_cast<size_t>(count), NiffConsistencyError(),
                "played strings differ from the count");
  }
  itemcodec::ItemEncoder enc(version);
  enc.Chord(f);
  NIFF_ASSERT(enc.Ok(), NiffConsistencyError(), "chord fields");
  const std::vector<uint8_t>& bytes = enc.Bytes();
  int32_t newLen = static_cast<int32_t>(bytes.size());
  int32_t delta = newLen - oldLen;
  // The page is that of the chord's first byte. The end, offset + oldLen, may already be the start
  // of the next page, and the new bytes would then be booked there.
  int page = PageOfOffset(slot, offset);
  // Grow the stream before the item does, so nothing is written past it;
  // the block may move, so the item is found again by its offset.
  if (delta > 0) {
    // Each note takes one byte and a stave has at most six strings, so growth never exceeds these
    // eight zeros.
    static const uint8_t kZeros[8] = {};
    NIFF_ASSERT(InsertManBytes(slot, offset + oldLen, kZeros, delta, page),
                NiffConsistencyError(), "out of memory");
  } else if (delta < 0) {
    // Cuts the old tail only: going from 9 bytes to 7 removes two bytes at offset + 7, and the
    // copy below rewrites the rest.
    RemoveManBytes(slot, offset + newLen, -delta, page);
  }
  item = manuscriptArea[slot] + offset;
  std::memcpy(item, bytes.data(), bytes.size());
  return item;
}

int TMDocInterface::ReadTextRelativeLength(const uint8_t* item) {
  // The stored length includes the two position bytes. A length of 12 in version 3 leaves 10
  // bytes, or 5 characters; a length too short for the position counts as no text.
  int len = ReadTextBlockLength(item) - 2;
  return len > 0 ? len / GetSizeOfTextChar() : 0;
}

int TMDocInterface::ReadTextAbsoluteLength(const uint8_t* item) {
  // An absolute position takes four bytes, two for each coordinate, so four come off instead of
  // two.
  int len = ReadTextBlockLength(item) - 4;
  return len > 0 ? len / GetSizeOfTextChar() : 0;
}

const uint8_t* TMDocInterface::GetTextRelativeStringPtr(const uint8_t* item) {
  return Payload(item) + 2;
}

const uint8_t* TMDocInterface::GetTextAbsoluteStringPtr(const uint8_t* item) {
  return Payload(item) + 4;
}

void TMDocInterface::ReadTextPositionRelative(const uint8_t* item, int32_t& x, int32_t& y) {
  const uint8_t* p = Payload(item);
  x = itemcodec::RelativeValue(p[0]) * 5;
  y = itemcodec::RelativeValue(p[1]) * 5;
}

void TMDocInterface::ReadTextPositionAbsolute(const uint8_t* item, int32_t& x, int32_t& y) {
  const uint8_t* p = Payload(item);
  // Both coordinates are unsigned 16-bit values, low byte first, so they range from 0 to 65535 and
  // are never negative.
  x = p[0] | (p[1] << 8);
  y = p[2] | (p[3] << 8);
}

void TMDocInterface::ReadStaffPosition(const uint8_t* item, int32_t& x, int32_t& y) {
  ReadTextPositionAbsolute(item, x, y);
}

void TMDocInterface::ReadTextString(const uint8_t* text, int n, char16_t*& result) {
  // Here n counts characters, not bytes: from version 3 the item must hold 2 * n bytes at text.
  if (IsTextUnicode()) ReadTextStringUnicode(text, n, result);
  else ReadTextStringAnsi(text, n, result);
}

void TMDocInterface::ReadTextStringUnicode(const uint8_t* text, int n, char16_t*& result) {
  if (n < 0) n = 0;
  // The item's bytes need not be aligned for char16_t: assemble the units.
  char16_t* units = new char16_t[n + 1];
  for (int i = 0; i < n; ++i) {
    units[i] = static_cast<char16_t>(text[2 * i] | (text[2 * i + 1] << 8));
  }
  units[n] = 0;
  // The filter returns its own allocation, so the temporary units can be released. It also stops
  // at a zero unit, so the result may be shorter than n.
  result = FilterControlCodes(units, n);
  delete[] units;
}

void TMDocInterface::ReadTextStringAnsi(const uint8_t* text, int n, char16_t*& result) {
  if (n < 0) n = 0;
  char* bytes = new char[n + 1];
  std::memcpy(bytes, text, static_cast<size_t>(n));
  // The item's text has no terminator of its own, and the conversion measures its input with
  // strlen.
  bytes[n] = 0;
  char* filtered = FilterControlCodes(bytes, n);
  delete[] bytes;
  result = ConvertAnsiToUnicode(filtered);
  delete[] filtered;
}

char* TMDocInterface::FilterControlCodes(const char* text, int n) { return Filter(text, n); }
char16_t* TMDocInterface::FilterControlCodes(const char16_t* text, int n) {
  return Filter(text, n);
}
bool TMDocInterface::IsControlCode(char c) { return IsControl(c); }
bool TMDocInterface::IsControlCode(char16_t c) { return IsControl(c); }

// The 8-bit texts of version 1 and 2 documents were written by the Mac
// program in its system code page, Mac Roman: they are read and written
// through that fixed table, not the system code page of this machine, so
// accented names survive and every byte round-trips.
char16_t* TMDocInterface::ConvertAnsiToUnicode(const char* text) {
  if (!text) return nullptr;
  return Uni_strdupNew(codepage::Decode(text, std::strlen(text), kTextEncodingMacRoman).c_str());
}

char* TMDocInterface::ConvertUnicodeToAnsi(const char16_t* text) {
  if (!text) return nullptr;
  size_t units = 0;
  while (text[units]) ++units;
  std::string converted = codepage::Encode(text, units, kTextEncodingMacRoman, '?');
  char* out = new char[converted.size() + 1];
  std::memcpy(out, converted.c_str(), converted.size() + 1);
  return out;
}

void TMDocInterface::ReadGuitarChord(const uint8_t* item, int& root, int& bass, int& type) {
  itemcodec::ChordDiagramFields f;
  itemcodec::DecodeChordDiagramPayload(Payload(item), &f);
  root = f.root;
  bass = f.bass;
  type = f.type;
}

void TMDocInterface::WriteGuitarChord(uint8_t* item, int root, int bass, int type) {
  uint8_t* p = Payload(item);
  // Out-of-range keys keep their low five bits, as stored documents hold
  // them (the codec would refuse them).
  p[5] = static_cast<uint8_t>((root & 31) | ((type & 7) << 5));
  p[6] = static_cast<uint8_t>(((type >> 3) & 7) | ((bass & 31) << 3));
}

bool TMDocInterface::DoesGuitarChordHaveSymbolInfo(const uint8_t* item) {
  itemcodec::ChordDiagramFields f;
  itemcodec::DecodeChordDiagramPayload(Payload(item), &f);
  return f.name;
}

bool TMDocInterface::DoesGuitarChordHaveFingeringInfo(const uint8_t* item) {
  itemcodec::ChordDiagramFields f;
  itemcodec::DecodeChordDiagramPayload(Payload(item), &f);
  return f.grid;
}

void TMDocInterface::ReadGuitarChordDetails(const uint8_t* item, int& rootLetter, int& rootAlt,
                                            int& bassLetter, int& bassAlt, int& type) {
  int root, bass;
  ReadGuitarChord(item, root, bass, type);
  // Five stored bits can hold keys up to 31, but the tables end at 16. The type is handed on
  // unchecked.
  NIFF_ASSERT(root <= 16 && bass <= 16, NiffConsistencyError(), "chord key");
  rootLetter = kKeyLetter[root];
  rootAlt = kKeyAlteration[root];
  bassLetter = kKeyLetter[bass];
  bassAlt = kKeyAlteration[bass];
}

const char16_t* TMDocInterface::ConstructNiffGuitarChordSymbol(int root, int type, int bass) {
  // The next call overwrites this buffer, and threads would share it, so copy the text if it must
  // last. Root 2, type 18 and bass 7 give D@m7/F.
  static char16_t buffer[64];
  NIFF_ASSERT(root >= 0 && root <= 16 && bass >= 0 && bass <= 16 && type >= 0 && type <= 48,
              NiffConsistencyError(), "chord symbol values");
  size_t k = 0;
  // Stops one element early, which keeps room for the terminator; a longer text would be cut.
  auto append = [&](const char16_t* s) {
    while (*s && k + 1 < sizeof(buffer) / sizeof(buffer[0])) buffer[k++] = *s++;
  };
  append(kNiffKeyNames[root]);
  if (type >= 1) append(kChordTypeSuffixes[type - 1]);
  if (bass != root) {
    append(u"/");
    append(kNiffKeyNames[bass]);
  }
  buffer[k] = 0;
  return buffer;
}

void TMDocInterface::ReadGuitarChordAsNiffSymbolString(const uint8_t* item, char16_t*& result) {
  int root, bass, type;
  ReadGuitarChord(item, root, bass, type);
  result = Uni_strdupNew(ConstructNiffGuitarChordSymbol(root, type, bass));
}

void TMDocInterface::ReadGuitarGrid(const uint8_t* item, uint8_t frets[6], bool played[6],
                                    int& baseFret) {
  itemcodec::ChordDiagramFields f;
  itemcodec::DecodeChordDiagramPayload(Payload(item), &f);
  for (int i = 0; i < 6; ++i) {
    // A stored 7 marks a string that is not played. Its fret reads as 0, the same as an open
    // string, so played has to be consulted first.
    played[i] = f.strings[i] != 7;
    frets[i] = f.strings[i] == 7 ? 0 : static_cast<uint8_t>(f.strings[i]);
  }
  baseFret = f.baseFret;
}

void TMDocInterface::WriteGuitarGrid(uint8_t* item, const uint8_t frets[6], const bool played[6],
                                     int baseFret) {
  uint8_t* p = Payload(item);
  itemcodec::ChordDiagramFields f;
  itemcodec::DecodeChordDiagramPayload(p, &f);
  NIFF_ASSERT(f.grid, NiffConsistencyError(), "no grid to write");
  // The two flags stay; base fret and strings are written anew.
  f.baseFret = baseFret & 15;
  for (int i = 0; i < 6; ++i) {
    int v = played[i] ? frets[i] : 7;
    NIFF_ASSERT(v <= 7, NiffConsistencyError(), "grid fret");
    f.strings[i] = v;
  }
  // Only bytes 2 to 4 are replaced; the position before them and the chord keys after them keep
  // their stored values.
  WritePackedBytes(p, f, 2, 5);
}

void TMDocInterface::ReadGuitarGridAsString(const uint8_t* item, char16_t*& result) {
  uint8_t frets[6];
  bool played[6];
  int baseFret;
  ReadGuitarGrid(item, frets, played, baseFret);
  result = new char16_t[7];
  for (int i = 0; i < 6; ++i) {
    // Grid frets are relative to the base fret: fret 2 over base 3 prints as 5. An open string
    // stays 0 wherever the grid sits.
    int fret = frets[i] ? frets[i] + baseFret : 0;
    result[i] = played[i] ? static_cast<char16_t>(u'0' + fret) : u'x';
  }
  result[6] = 0;
}

void TMDocInterface::DeleteGuitarGrid(uint8_t* item) {
  uint8_t* p = Payload(item);
  itemcodec::ChordDiagramFields f;
  itemcodec::DecodeChordDiagramPayload(p, &f);
  // Leaving early also keeps a second call from moving the name down again.
  if (!f.grid) return;
  // Without its grid the name sits 8 mm lower down the item's offset.
  f.grid = false;
  // The sum is held within -127 to 127, so a y of 122 becomes 127 and not 130.
  f.y = std::max(-127, std::min(127, f.y + 8));
  // Writes only y and the byte with the flags; the old string data stays behind in bytes 3 and 4.
  WritePackedBytes(p, f, 1, 3);
}
