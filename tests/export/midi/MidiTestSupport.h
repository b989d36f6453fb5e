// Helpers of the MIDI tests: a scratch folder, the resource folder, the
// stave attributes of a fixture score, and reading written files back
// through python3-mido (tests/export/midi/midi_notes.py) and midicsv.
#ifndef TALLOWMERE_TESTS_EXPORT_MIDI_MIDITESTSUPPORT_H
#define TALLOWMERE_TESTS_EXPORT_MIDI_MIDITESTSUPPORT_H

#include <string>
#include <vector>

#include "support/core/Files.h"

namespace miditest {

struct Note {
  int pitch, onset, length, channel, velocity;
  bool operator==(const Note& o) const {
    return pitch == o.pitch && onset == o.onset && length == o.length && channel == o.channel &&
           velocity == o.velocity;
  }
};
std::string Describe(const std::vector<Note>& notes);

// A fresh scratch folder (POSIX path), removed at exit.
std::string ScratchFolder();
// The program form of a POSIX path.
std::u16string Program(const std::string& posix);
// Loads the instrument-name files of the resource folder once.
void LoadInstrumentNames();
// Stave attributes of slot s: instrument name, line count, tablature flag.
void SetStave(int slot, const std::u16string& name, int lines = 5, bool tab = false);

struct Parsed {
  bool ok = false;        // mido read the file
  std::string error;
  std::vector<Note> notes;
  int tracks = 0;
  int division = 0;
};
Parsed ParseWithMido(const std::string& path);
bool MidicsvAccepts(const std::string& path);
bool HaveProgram(const std::string& path);
bool Contains(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& part);

}  // namespace miditest

#endif
