// The item decoder: the one place where the exporters and the score walkers
// read item fields. It turns the bit fields of the item streams into decoded
// values: durations as fractions, NIFF shape codes, MusicXML barline words,
// texts without control codes, chord-symbol names and tablature pitches.
//
// Every member takes a pointer to an item's byte 0 and expects the whole
// item to be readable (the walkers check each item against the stream's
// length before they decode it). Members that need the stave take its slot
// (for TabStave and StaveNumLines); those that must look ahead in the stream
// take the live walker and run a read-ahead walker from its state.
//
// The members here only read bits. Those that build export values
// (CBeatCounter, CTimeSig, spelled pitches) or start a walker belong to the
// export library with the values and walkers: TMDocInterfaceExport
// (export/TMDocInterfaceExport.h) extends this class with them.
//
// Failures are CNiffWriterError exceptions (document/NiffWriterError.h);
// lookups outside their tables answer 0.
#ifndef TALLOWMERE_DOCUMENT_TMDOCINTERFACE_H
#define TALLOWMERE_DOCUMENT_TMDOCINTERFACE_H

#include <cstdint>

#include "document/ItemCodec.h"

// Decoded barline: 0 normal, 1-8 the bar-ending codes, 9 end of line
// (system), 10 end of page, 11 end of score.
typedef uint8_t TMBarlineType;
enum : uint8_t {
  kBarlineNormal = 0,
  kBarlineStartRepeat = 2,
  kBarlineEndOfStaff = 9,
  kBarlineEndOfPage = 10,
  kBarlineEndOfScore = 11,
};

// One note of a chord, decoded (6 bytes).
struct NiffNotehead {
  int8_t line;        // NIFF staff step, 0 = bottom line
  int8_t string;      // -1 (byte 255) on a normal stave
  uint8_t fret;       // 0 on a normal stave
  uint8_t shapes[2];  // NIFF accidental shapes; the second 0 unless a pair
  uint8_t tied;       // 1 when the note can be tied to the next chord
};
static_assert(sizeof(NiffNotehead) == 6, "NiffNotehead is 6 bytes");

class TMDocInterface {
 public:
  // Item kind and structure.
  static int ReadBlockType(const uint8_t* item) { return item[0] & 7; }
  static int ReadHorizGroupType(const uint8_t* item) { return (item[0] >> 3) & 15; }
  static int ReadMiscBlockType(const uint8_t* item) { return item[0] >> 3; }
  static int GetMiscDataBlockOffset();  // payload start: 3 from version 3, else 2
  static int GetSizeOfTextChar();       // 2 from version 3, else 1
  // The fields of a chord, rest, time signature or group item through the
  // item codec, over the item's own length; an item of another kind is a
  // consistency error.
  static itemcodec::ChordFields ReadChordFields(const uint8_t* item);
  static itemcodec::RestFields ReadRestFields(const uint8_t* item);
  static itemcodec::TimeSigFields ReadTimeSigFields(const uint8_t* item);
  static itemcodec::GroupFields ReadGroupFields(const uint8_t* item);
  static bool IsTextUnicode();
  static int ReadTextBlockLength(const uint8_t* item);  // stored payload length

  // Barlines.
  static TMBarlineType ReadBarlineType(const uint8_t* item);
  static bool SignifiesEndOfBar(TMBarlineType type) { return type < 9; }
  static const char16_t* GetMXMLBarlineStyleFromTallowmereBarlineType(TMBarlineType type);
  static const char16_t* GetMXMLRepeatDirFromTallowmereBarlineType(TMBarlineType type);

  // Clefs. `lines` is the stave's line count (1-6).
  static void ReadClef(const uint8_t* item, uint8_t& shape, int8_t& step, uint8_t& octave,
                       int lines);
  static int ReadClefType(const uint8_t* item) { return (item[0] >> 3) & 15; }
  static bool IsClefTransposable(int type);

  // Key and time signatures.
  static void ReadKeySig(const uint8_t* item, int8_t& key);
  static int GetNumeratorFromTallowmereBeatType(int code);
  static int GetDenominatorFromTallowmereBeatType(int code);

  // Rests.
  static uint8_t GetNiffRestShapeFromTallowmereBeatType(int code);

  // Note blocks and noteheads.
  static uint8_t GetNiffNoteheadShapeFromTallowmereBeatType(int code, int style);
  static void ReadArticulation(const uint8_t* item, uint32_t& flags);
  static uint32_t GetNiffArticFlagsFromTallowmereFermataType(int code);
  static uint32_t GetNiffArticFlagsFromTallowmereArticFlags(int bits);
  static void GetNiffAccidentalShapesFromTallowmereAccidentalType(int code, uint8_t shapes[2]);
  static int GetTallowmereAccidentalTypeFromNiffAccidentalShapes(const uint8_t shapes[2]);
  static void GetNiffAccidentalShapesFromNoteDef(uint8_t shapes[2], int alteration);
  static void SortNotes(NiffNotehead* heads, int count);
  // Tablature chords: frets and played flags per string (up to 6).
  static void ReadTabStaffChord(const uint8_t* item, uint8_t frets[6], bool played[6], int lines,
                                bool& wasSet);
  // Rewrites the chord at `item` in live slot `slot` with one note byte per
  // played string (count of them), growing or shrinking it in the stream;
  // answers the item's address afterwards, which moves when the stream grows.
  static uint8_t* WriteTabStaffChord(uint8_t* item, const uint8_t frets[6], const bool played[6],
                                     int lines, int count, int slot);

  static void ReadStaffPosition(const uint8_t* item, int32_t& x, int32_t& y);
  static void ReadTie(const uint8_t*) {}

  // Texts. String pointers point at the raw characters in the item (8-bit,
  // or UTF-16 little-endian from version 3); lengths are in characters.
  static int ReadTextRelativeLength(const uint8_t* item);
  static int ReadTextAbsoluteLength(const uint8_t* item);
  static const uint8_t* GetTextRelativeStringPtr(const uint8_t* item);
  static const uint8_t* GetTextAbsoluteStringPtr(const uint8_t* item);
  static void ReadTextPositionRelative(const uint8_t* item, int32_t& x, int32_t& y);
  static void ReadTextPositionAbsolute(const uint8_t* item, int32_t& x, int32_t& y);
  // A new zero-terminated UTF-16 string (new[], the caller's) of the first n
  // characters, control spans and control codes removed.
  static void ReadTextString(const uint8_t* text, int n, char16_t*& result);
  static void ReadTextStringUnicode(const uint8_t* text, int n, char16_t*& result);
  static void ReadTextStringAnsi(const uint8_t* text, int n, char16_t*& result);
  static char* FilterControlCodes(const char* text, int n);
  static char16_t* FilterControlCodes(const char16_t* text, int n);
  static bool IsControlCode(char c);
  static bool IsControlCode(char16_t c);
  static char16_t* ConvertAnsiToUnicode(const char* text);
  static char* ConvertUnicodeToAnsi(const char16_t* text);

  // Chord symbols and diagrams (misc subtype 14).
  static void ReadGuitarChord(const uint8_t* item, int& root, int& bass, int& type);
  static void WriteGuitarChord(uint8_t* item, int root, int bass, int type);
  static bool DoesGuitarChordHaveSymbolInfo(const uint8_t* item);
  static bool IsGuitarChordSymbolInfoPresent(const uint8_t* item) {
    return DoesGuitarChordHaveSymbolInfo(item);
  }
  static bool DoesGuitarChordHaveFingeringInfo(const uint8_t* item);
  static void ReadGuitarChordDetails(const uint8_t* item, int& rootLetter, int& rootAlt,
                                     int& bassLetter, int& bassAlt, int& type);
  static void ReadGuitarChordAsNiffSymbolString(const uint8_t* item, char16_t*& result);
  // The NIFF chord-symbol text in a static buffer.
  static const char16_t* ConstructNiffGuitarChordSymbol(int root, int type, int bass);
  static void ReadGuitarGrid(const uint8_t* item, uint8_t frets[6], bool played[6],
                             int& baseFret);
  static void WriteGuitarGrid(uint8_t* item, const uint8_t frets[6], const bool played[6],
                              int baseFret);
  static void ReadGuitarGridAsString(const uint8_t* item, char16_t*& result);
  static void DeleteGuitarGrid(uint8_t* item);
};

#endif
