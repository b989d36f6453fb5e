// Helpers of the MIDI tests; see MidiTestSupport.h.
#include "MidiTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "platform/File.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace miditest {

std::string Describe(const std::vector<Note>& notes) {
  std::ostringstream s;
  for (const Note& n : notes) {
    s << "{" << n.pitch << "," << n.onset << "," << n.length << "," << n.channel << ","
      << n.velocity << "} ";
  }
  return s.str();
}

std::string ScratchFolder() {
  // Being a static local, the folder is made on the first call and shared by the whole process, so
  // files of the same name overwrite each other.
  static const testsupport::TempFolder folder("tm-midi-test");
  return folder.Path();
}

std::u16string Program(const std::string& posix) { return testsupport::ProgramPath(posix); }

void LoadInstrumentNames() {
  static bool loaded = false;
  if (loaded) return;
  // The flag takes the load's result, so a load that returns false is tried again on the next
  // call.
  loaded = LoadInstrumentFiles(Program(TM_RESOURCES).c_str());
}

void SetStave(int slot, const std::u16string& name, int lines, bool tab) {
  // Leaves one unit free for the terminating zero written below; a longer name is cut.
  std::u16string n = name.substr(0, kInstrumentNameUnits - 1);
  std::copy(n.begin(), n.end(), StaveInstrument[slot]);
  StaveInstrument[slot][n.size()] = 0;
  StaveNumLines[slot] = lines;
  TabStave[slot] = tab ? 1 : 0;
}

Parsed ParseWithMido(const std::string& path) {
  Parsed p;
  testsupport::ToolResult r = testsupport::RunProgram(
      "/usr/bin/python3", {std::string(TM_SOURCE_DIR) + "/tests/export/midi/midi_notes.py", path});
  if (r.status != 0) {
    // ok stays false here, and error joins both output streams of the script.
    p.error = r.out + r.err;
    return p;
  }
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    if (line.rfind("tracks ", 0) == 0) {
      p.tracks = std::stoi(line.substr(7));
    } else if (line.rfind("division ", 0) == 0) {
      p.division = std::stoi(line.substr(9));
    } else {
      // Any line without a known prefix counts as a note: "60 0 256 0 90" gives pitch 60, onset 0,
      // length 256, channel 0, velocity 90. Missing fields stay zero.
      Note n{};
      l >> n.pitch >> n.onset >> n.length >> n.channel >> n.velocity;
      p.notes.push_back(n);
    }
  }
  p.ok = true;
  return p;
}

bool HaveProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

bool MidicsvAccepts(const std::string& path) {
  testsupport::ToolResult r = testsupport::RunProgram("/usr/bin/midicsv", {path});
  // The exit status alone does not suffice: the closing End_of_file record must also have been
  // printed.
  return r.status == 0 && r.out.find("End_of_file") != std::string::npos;
}

bool Contains(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& part) {
  if (part.empty() || part.size() > bytes.size()) return false;
  // With 5 bytes and a part of 2, i runs from 0 to 3, so the comparison stays inside bytes.
  for (size_t i = 0; i + part.size() <= bytes.size(); ++i) {
    if (std::equal(part.begin(), part.end(), bytes.begin() + static_cast<long>(i))) return true;
  }
  return false;
}

}  // namespace miditest
