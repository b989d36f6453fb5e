// The instrument table and the playable-text vocabulary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "MidiTestSupport.h"
#include "document/ManuscriptStore.h"
#include "export/InstrumentTable.h"
#include "host/Alert.h"
#include "support/core/Files.h"

namespace {

using miditest::SetStave;

class InstrumentTable : public ::testing::Test {
 protected:
  void SetUp() override {
    miditest::LoadInstrumentNames();
    for (int s = 0; s < kPageSlots; ++s) SetStave(s, u"", 5, false);
  }
};

// Points the resource folder at a scratch copy whose "General MIDI.txt" is
// `table` (none when null), for one test.
class ScratchResources {
 public:
  explicit ScratchResources(const char* table) : old_(ResStrings_Folder()) {
    static int n = 0;
    folder_ = miditest::ScratchFolder() + "/res" + std::to_string(++n);
    std::string cmd = folder_;
    mkdir(folder_.c_str(), 0755);
    testsupport::WriteFileText(folder_ + "/strings.tsv",
                               testsupport::ReadFileText(old_ + "/strings.tsv"));
    if (table) std::ofstream(folder_ + "/General MIDI.txt", std::ios::binary) << table;
    ResStrings_UseFolder(folder_);
  }
  ~ScratchResources() { ResStrings_UseFolder(old_); }

 private:
  std::string old_, folder_;
};

TEST_F(InstrumentTable, LooksUpTheCommittedTable) {
  struct Case {
    const char16_t* name;
    int stave;  // -1 any
    int lines;
    int program;
    int transposition;
  } cases[] = {
      {u"2 Trumpets in B flat", -1, 5, 57, -2},  // found through "Trumpet"
      {u"Trumpet", -1, 5, 57, -2},
      {u"Klavier", -1, 5, 1, 0},                 // German name, translated
      {u"Clarinetto", -1, 5, 72, -2},            // Italian name
      {u"Violin I", -1, 5, 41, 0},
      {u"Bass Clarinet", -1, 5, 72, -14},        // the longest entry wins
      {u"Snare Drum", 1, 1, 1001, 0},            // a one-line stave: entry 1001
      {u"Drum Set", 1, 5, 1005, 0},
      {u"Nothing known", -1, 5, 1, 0},
  };
  for (const Case& c : cases) {
    if (c.stave >= 0) SetStave(c.stave, c.name, c.lines);
    signed char t = 99;
    EXPECT_EQ(getMIDIProgram(c.name, &t, c.stave, nullptr, nullptr), c.program)
        << UnicodeToAnsi(c.name);
    EXPECT_EQ(t, c.transposition) << UnicodeToAnsi(c.name);
  }
}

TEST_F(InstrumentTable, DefaultsByStaveKind) {
  SetStave(1, u"", 6, true);
  SetStave(2, u"", 4, true);
  SetStave(3, u"", 5, false);
  EXPECT_EQ(defaultMIDIProgram(1), 26);
  EXPECT_EQ(defaultMIDIProgram(2), 33);
  EXPECT_EQ(defaultMIDIProgram(3), 1);
  EXPECT_EQ(defaultMIDIProgram(-1), 1);
  EXPECT_EQ(getMIDIProgram(u"Unheard of", nullptr, 2, nullptr, nullptr), 33);
}

TEST_F(InstrumentTable, ParsesFieldsOfAnEntry) {
  ScratchResources res(
      "// test table\n"
      "57 \"Trumpet\":+2:TREBLE\n"
      "0 \"Skipped\":+5\n"
      "43 \"Cello\":BASS:8TREBLE:TENOR15:TREBLE&BASS:ALTO\n"
      "44 \"Short\":-3\n"
      "1001 \"Woodblock\":68:77:99:10:50:200\r\n"
      "1005 \"Woodblock\":68:40\n");
  signed char t = 0;
  ClefsForInstrument clefs{};
  EXPECT_EQ(getMIDIProgram(u"Trumpet", &t, -1, nullptr, &clefs), 57);
  EXPECT_EQ(t, 2);
  ASSERT_EQ(clefs.count, 1);
  EXPECT_EQ(clefs.clef[0], 2);

  EXPECT_EQ(getMIDIProgram(u"Cello", &t, -1, nullptr, &clefs), 43);
  ASSERT_EQ(clefs.count, 4);  // at most four kept
  EXPECT_EQ(clefs.clef[0], 8);
  EXPECT_EQ(clefs.clef[1], 2);
  EXPECT_EQ(clefs.octave[1], 2);  // "8" before: an octave up
  EXPECT_EQ(clefs.clef[2], 6);
  EXPECT_EQ(clefs.octave[2], 3);  // "15" after: two octaves down
  EXPECT_EQ(clefs.clef[3], 12);

  // Fewer than four characters after the name: nothing parsed.
  EXPECT_EQ(getMIDIProgram(u"Short", &t, -1, nullptr, nullptr), 44);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(getMIDIProgram(u"Skipped", &t, -1, nullptr, nullptr), 1);

  // Percussion pairs: position 20 (p = 68) gets key 76; invalid pairs are
  // passed over; the stave's line count picks the entry.
  SetStave(1, u"Woodblock", 1);
  int keys[kPercussionKeys];
  EXPECT_EQ(getMIDIProgram(u"Woodblock", &t, 1, keys, nullptr), 1001);
  EXPECT_EQ(keys[20], 76);
  EXPECT_EQ(keys[2], defaultPercussionPatch[2]);
  SetStave(2, u"Woodblock", 5);
  EXPECT_EQ(getMIDIProgram(u"Woodblock", &t, 2, keys, nullptr), 1005);
  EXPECT_EQ(keys[20], 39);

  EXPECT_EQ(std::u16string(getMIDIString(57)), u"Trumpet");
  EXPECT_EQ(std::u16string(getMIDIString(58)), u"Unknown");
  EXPECT_EQ(std::u16string(getMIDIString(0)), u"Unknown");
}

TEST_F(InstrumentTable, MissingOrDamagedTableGivesDefaults) {
  {
    ScratchResources res(nullptr);
    signed char t = 7;
    EXPECT_EQ(getMIDIProgram(u"Trumpet", &t, -1, nullptr, nullptr), 1);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(std::u16string(getMIDIString(57)), u"Unknown");
  }
  {
    // A line far longer than the buffer is cut and its rest skipped: the
    // rest must not be read as a line of its own.
    std::string table = "60 \"Long\":-5" + std::string(3000, 'x') + "\"Horn\":+9\n";
    table += "61 \"Horn\":-7:TREBLE\n";
    table += "62 \"Unterminated";  // no closing quote, no newline
    ScratchResources res(table.c_str());
    std::vector<std::string> alerts;
    host::SetAlertObserver([&](const host::AlertRequest& r, int) { alerts.push_back(r.text); });
    signed char t = 0;
    EXPECT_EQ(getMIDIProgram(u"Horn", &t, -1, nullptr, nullptr), 61);
    host::SetAlertObserver(nullptr);
    EXPECT_EQ(t, -7);
    // The cut line is reported once, for the one line that did not fit.
    EXPECT_EQ(alerts,
              std::vector<std::string>{"getLine() - Could not fit whole line into buffer."});
    EXPECT_EQ(getMIDIProgram(u"Long", &t, -1, nullptr, nullptr), 60);
    EXPECT_EQ(getMIDIProgram(u"Unterminated", nullptr, -1, nullptr, nullptr), 1);
  }
}

TEST(PlayableText, InterpretsWords) {
  struct Case {
    const char16_t* text;
    bool found;
    int effect, value;
  } cases[] = {
      {u"Allegro moderato", true, 5, 120},  // the one-word window matches
      {u"Allegro", true, 5, 120},
      {u"cresc.", true, 2, 10},
      {u"crescendo poco a poco", true, 2, 10},
      {u"pizz.", true, 7, 45},
      {u"arco", true, 7, -1},
      {u"p", true, 1, 48},
      {u"mf", true, 1, 66},
      {u"meno f", true, 1, 71},
      {u"Pi\u00f9 mosso", true, 6, 110},
      {u"sfz", true, 3, 15},
      {u"tre corde", true, 2, 15},    // not swallowed by "tre cord"
      {u"Poco allarg.", true, 6, 90},  // an allargando slows down
      {u"Light swing", true, 8, 1},
      {u"molto espressivo", false, 0, 0},
      {u"", false, 0, 0},
  };
  for (const Case& c : cases) {
    int effect = 0, value = 0;
    EXPECT_EQ(interpretMusicText(c.text, &effect, &value), c.found) << UnicodeToAnsi(c.text);
    if (c.found) {
      EXPECT_EQ(effect, c.effect) << UnicodeToAnsi(c.text);
      EXPECT_EQ(value, c.value) << UnicodeToAnsi(c.text);
    }
  }
}

TEST(PlayableText, MetronomeNumbers) {
  struct Case {
    const char16_t* text;
    bool found;
    int tempo;
  } cases[] = {
      {u"\u2669 = 96", true, 96},  {u"M.M. 60-72", true, 72}, {u"= 1", false, 0},
      {u"= 1200", false, 0},       {u"no number", false, 0},
      {u"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int tempo = 0;
    EXPECT_EQ(retrieveTempo(c.text, &tempo), c.found) << UnicodeToAnsi(c.text);
    if (c.found) {
      EXPECT_EQ(tempo, c.tempo);
    }
  }
}

TEST(PlayableText, ControlCodes) {
  EXPECT_TRUE(IsControlCode(0));
  EXPECT_TRUE(IsControlCode(31));
  EXPECT_FALSE(IsControlCode(32));
  EXPECT_TRUE(IsControlCode(127));
  EXPECT_TRUE(IsControlCode(159));
  EXPECT_FALSE(IsControlCode(160));
}

}  // namespace
