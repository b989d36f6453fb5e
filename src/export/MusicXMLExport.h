// Save as MusicXML: the whole score as one MusicXML 1.0 partwise document.
//
//   SaveMusicXMLFile       the export: declaration, document type, header,
//                          part list, then one part per stave stream
//   GetInstrumentInfo      name, abbreviation, MIDI program and channel,
//                          transposition and drum keys of a stave
//
// Notes:
//  1. The file is written to a temporary name and renamed over the target
//     only when complete; a failed export (message 760 for a failed
//     consistency check, or the file layer's message when the disc refuses
//     the bytes) leaves the old file exactly as it was and the score's saved
//     state unchanged.
//  2. A score of only the base stave still gets one (empty) part, since
//     MusicXML requires at least one.
//  3. A note MusicXML cannot pitch (beyond octaves 0-6) is left out and the
//     rest of the score is exported; message 766 then names the first bar.
#ifndef TALLOWMERE_EXPORT_MUSICXMLEXPORT_H
#define TALLOWMERE_EXPORT_MUSICXMLEXPORT_H

#include <cstdint>

#include "export/TMReader.h"

// The path of the last MusicXML export (composed form, 260 units).
extern char16_t XMLFileChecked[260];

// Writes the score to `path` (program path); true when the file was written.
bool SaveMusicXMLFile(const char16_t* path);

// Every output may be null. A channel counter may only come with a channel
// output (CNiffWriterError otherwise). Percussion staves (at most 3 lines, or
// a percussion entry of the table, and not tablature) get program 1 and
// channel 10; pitched ones the counter's channel, which then moves on,
// passing over 10.
void GetInstrumentInfo(int stave, char16_t* name, char16_t* abbreviation, int* program,
                       int* channel, int* transposition, bool* percussion, int* percussionKeys,
                       int* channelCounter);

// Divisions per quarter note that express every duration of a stave.
class CTMReaderDivisionsCalculator : public CTMReader {
 public:
  void OutputNoteStem(const CNiffDescriptionChord& chord) override;
  void OutputRest(const CNiffDescriptionRest& rest) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  bool IgnoreBadTiming() const override { return true; }
  int GetDivisions(int stave);

 private:
  void OnEncounterDuration(const CBeatCounter& d);
  long m_LCD = 1;
};

// The stave positions a percussion stave uses, numbered 1, 2 ... upwards.
class CTMReaderDrumSoundEnumerator : public CTMReader {
 public:
  void OnReadNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  bool IgnoreBadTiming() const override { return true; }
  void GetDrumInfo(int stave, bool used[32], int numbers[32]);

 private:
  bool* m_Used = nullptr;
  int m_Counter = 1;
};

#endif
