/*
 * Turns score measurements and note lengths into the numbers and words of MusicXML. Positions are
 * scaled by the shared MXMLUnits factor, so it must suit the stave before a position text is made.
 * Durations become whole counts of divisions, and lookups supply the note type names.
 */
#include <cmath>
#include <cstdio>
#include <limits>

#include "document/NiffWriterError.h"
#include "export/MusicXMLStrings.h"
#include "export/MusicXMLWriter.h"

double CMusicXMLWriter::MXMLUnits = 0.1;

namespace {

// Cut towards zero, kept inside 32 bits so the text always fits its buffer.
long Truncated(double v) {
  // NaN fails both comparisons below and would reach the cast, where its result is undefined.
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<long>(v);
}

}  // namespace

// The buffer needs room for kMXMLPositionStringUnits units. At factor 0.1, y 500 and x 250 give
// relative-y 30 and relative-x 25.
void CMusicXMLWriter::CompilePositionString(char16_t* buffer, long x, long y) {
  if (!buffer) return;
  char text[kMXMLPositionStringUnits];
  std::snprintf(text, sizeof text, "relative-y=\"%ld\" relative-x=\"%ld\"",
                Truncated(double(y) * MXMLUnits - 20), Truncated(double(x) * MXMLUnits));
  int i = 0;
  for (; text[i]; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  buffer[i] = 0;
}

double GetMXMLUnits(int32_t staveSize) {
  // Also avoids dividing by zero; 0.1 is what a stave size of 500 yields.
  if (staveSize <= 0) return 0.1;
  return 5.0 / staveSize * 10;
}

int GetRestDurationInMXMLUnits(const CBeatCounter& duration, int divisions) {
  NIFF_ASSERT(divisions > 0, NiffConsistencyError(), "no divisions");
  // Divisions count per quarter, so a whole note has four times as many: with 2 divisions, 3/8
  // gives 3 and 1/4 gives 2, while 1/16 fails the check.
  long denominator = 4L * divisions;
  CBeatCounter d(duration);
  NIFF_ASSERT(CBeatCounter::DividesInto(d.GetDenominator(), denominator), NiffConsistencyError(),
              "duration not a whole number of divisions");
  d.ChangeDenominator(denominator);
  return static_cast<int>(d.GetNumerator());
}

const char16_t* GetNoteTypeStringFromValue(int value) {
  static const char16_t* const kNames[] = {MXMLSTR_128TH, MXMLSTR_64TH,   MXMLSTR_32ND,
                                           MXMLSTR_16TH,  MXMLSTR_EIGHT,  MXMLSTR_QUARTER,
                                           MXMLSTR_HALF,  MXMLSTR_WHOLE,  MXMLSTR_BREVE};
  // Entry n up to 7 is the note of denominator 128 >> n, so 5 is a quarter.
  return value >= 0 && value <= 8 ? kNames[value] : MXMLSTR_EMPTY;
}

const char16_t* GetNoteTypeStringFromDenominator(long denominator) {
  switch (denominator) {
    case 1: return MXMLSTR_WHOLE;
    case 2: return MXMLSTR_HALF;
    case 4: return MXMLSTR_QUARTER;
    case 8: return MXMLSTR_EIGHT;
    case 16: return MXMLSTR_16TH;
    case 32: return MXMLSTR_32ND;
    case 64: return MXMLSTR_64TH;
    case 128: return MXMLSTR_128TH;
    default: return MXMLSTR_EMPTY;
  }
}
