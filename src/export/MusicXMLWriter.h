// The MusicXML writer and the unit conversions all MusicXML code shares.
//
// MusicXML positions are in tenths; the score's are document units.
// MXMLUnits (tenths per document unit) is set by the export driver at the
// start of each export from the score's stave height: 50 / StaveSize, five
// spaces of ten tenths over the stave's height.
#ifndef TALLOWMERE_EXPORT_MUSICXMLWRITER_H
#define TALLOWMERE_EXPORT_MUSICXMLWRITER_H

#include <cstdint>

#include "export/BeatCounter.h"

// Room for the longest position text with its terminator.
constexpr int kMXMLPositionStringUnits = 50;

class CMusicXMLWriter {
 public:
  static void SetMXMLUnits(double units) { MXMLUnits = units; }
  static double GetUnits() { return MXMLUnits; }
  // relative-y="Y" relative-x="X" into `buffer` (kMXMLPositionStringUnits
  // units), with Y = y * MXMLUnits - 20 and X = x * MXMLUnits cut towards zero.
  static void CompilePositionString(char16_t* buffer, long x, long y);

 private:
  static double MXMLUnits;
};

// Tenths per document unit for a stave height of `staveSize` document units
// (the score's StaveSize); the default 0.1 for a height that is not positive.
double GetMXMLUnits(int32_t staveSize);
inline double ToMXMLUnits(double v) { return v * CMusicXMLWriter::GetUnits(); }

// The numerator of `duration` over the denominator 4 * divisions: its MusicXML
// duration. Throws CNiffWriterError (class 0) when the duration cannot be
// expressed in those divisions, since a rounded value would misplace the
// music that follows.
int GetRestDurationInMXMLUnits(const CBeatCounter& duration, int divisions);

// Note-type names: by duration code 0-8 ("128th" ... "breve") and by the
// denominator of a whole-note fraction (1 "whole" ... 128 "128th"); the empty
// text for anything else.
const char16_t* GetNoteTypeStringFromValue(int value);
const char16_t* GetNoteTypeStringFromDenominator(long denominator);

#endif
