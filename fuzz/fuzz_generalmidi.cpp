// The General MIDI table ("General MIDI.txt" of the resource folder), looked
// up as MIDI export looks up each part's program and its transposition.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "FuzzSupport.h"
#include "export/InstrumentTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  // A resource folder of our own: the program's texts and this table.
  static const bool ready = [] {
    const std::string folder = fuzz::Scratch() + "/resources";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::copy_file(TM_SOURCE_DIR "/resources/strings.tsv", folder + "/strings.tsv",
                               std::filesystem::copy_options::overwrite_existing, ec);
    ResStrings_UseFolder(folder);
    return !ec;
  }();
  if (!ready) return 0;
  fuzz::WriteScratch("resources/General MIDI.txt", data, size);
  signed char transposition = 0;
  int keys[128] = {};
  ClefsForInstrument clefs;
  for (const char16_t* name : {u"Piano", u"Violin 1", u"Drums", u"Horn in F", u"x"}) {
    getMIDIProgram(name, &transposition, -1, keys, &clefs);
    getMIDIProgram(name, &transposition, 0, keys, &clefs);
  }
  getMIDIString(1 + (size > 0 ? data[0] % 128 : 0));
  return 0;
}
