// The item decoder's members that build export values (durations, time
// signatures, spelled tablature pitches, chord-symbol names) or measure
// ahead with a read-ahead reader. They extend the document's decoder
// (document/TMDocInterface.h), so every bit-level member is reached through
// this class as well.
#ifndef TALLOWMERE_EXPORT_TMDOCINTERFACEEXPORT_H
#define TALLOWMERE_EXPORT_TMDOCINTERFACEEXPORT_H

#include <cstdint>

#include "document/TMDocInterface.h"
#include "export/BeatCounter.h"

class CTMReader;

class TMDocInterfaceExport : public TMDocInterface {
 public:
  // Time signatures and durations.
  static void ReadTimeSig(const uint8_t* item, bool& skip, FileExporting::CTimeSig& sig,
                          bool& hidden);
  static CBeatCounter GetDuration(int code, int dots);

  // Rests. `timeSig` is the time signature in force.
  static void ReadRest(const uint8_t* item, int& voice, CBeatCounter& duration, uint8_t& shape,
                       int& dots, bool& sameTime, const FileExporting::CTimeSig& timeSig,
                       int& bars);

  // Note blocks and noteheads.
  static void ReadNoteBlock(const uint8_t* item, int slot, int& voice, CBeatCounter& duration,
                            uint8_t& shape, int& code, int& dots, int& count, bool& sameTime,
                            bool& stemDown, bool& small, bool& grace);
  // `beamCount` null: the count is not asked (no read-ahead).
  static void ReadBeam(const uint8_t* item, int slot, int voice, const CTMReader& reader,
                       bool& beamStart, bool& beamed, uint8_t* beamCount);
  // `tied` null: the tie is not asked.
  static void ReadNotehead(const uint8_t* item, int slot, int n, int voice,
                           const CTMReader& reader, int8_t& line, uint8_t shapes[2],
                           uint8_t* tied);
  static void ReadGuitarTabNotehead(const uint8_t* item, int slot, int n, int voice,
                                    const CTMReader& reader, int8_t& line, uint8_t shapes[2],
                                    uint8_t& fret, uint8_t& string, uint8_t* tied, bool cap);
  static void GetGuitarNotePitch(int8_t& line, uint8_t shapes[2], int fret, int string,
                                 bool bass, bool cap);
  static void ReadAllNoteheads(const uint8_t* item, int slot, int count, int voice,
                               const CTMReader& reader, NiffNotehead* heads, bool tieCheck);
  static int GetGuitarNotePitchInMidiUnits(const uint8_t* item, int slot, int n);

  // Durations that need a look ahead.
  static CBeatCounter GetNextNoteLogicalDuration(const uint8_t* item, int slot,
                                                 const CTMReader& reader);
  static void ReadSlur(const uint8_t* item, int slot, const CTMReader& reader,
                       CBeatCounter& length, int& voice, bool addNext, bool measure);
  // `noteCount` null: the notes are not counted (no read-ahead).
  static void ReadTuplet(const uint8_t* item, int slot, const CTMReader& reader,
                         FileExporting::CTimeSig& ratio, CBeatCounter& length, uint8_t& bracket,
                         int& voice, bool& valid, uint8_t* noteCount);
  static bool CanNoteBeTied(const uint8_t* item, int slot, int line, int voice,
                            const CTMReader& reader);
  static void ReadHairpin(const uint8_t* item, CBeatCounter& length, int32_t& x1, int32_t& y1,
                          int32_t& x2, int32_t& y2, int32_t& spread);

  // The chord symbol's name.
  static void ReadGuitarChordAsString(const uint8_t* item, char16_t*& result);
};

#endif
