// MuseScore 3 as an independent reader of our MusicXML: each fixture score
// is exported as MusicXML and as a MIDI file of our own; MuseScore imports
// the MusicXML and writes its MIDI file. The notes of both files (pitch,
// onset and length in quarters) must be the expected ones, so a fault in
// either export shows as a difference. Our MIDI file is checked on its own
// too; the MuseScore test is skipped when mscore3 is not installed.
//
// Left out of the comparison, since the two programs play them differently
// by design and the score does not fix them:
//  - channels, velocities and programs (each program assigns its own);
//  - notes held a few ticks short by MuseScore (it ends every note a little
//    early): times are compared in 48ths of a quarter, which also absorbs
//    our writer's rounding of triplets and quintuplets to 256 ticks a
//    quarter;
//  - grace notes, and the time MuseScore's grace takes from its main note:
//    a case lists the grace's pitch and its main note, compared as onset and
//    pitch only;
//  - where MuseScore reads a valid file in its own way, the case says what
//    it plays instead (and why).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "document/PageStoreLinks.h"
#include "export/MIDIWriter.h"
#include "export/MusicXMLExport.h"
#include "MusicXMLFixtures.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"
#include "support/core/RunTool.h"
#include "support/score/StreamBuilder.h"
#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace {

using namespace musicxmlfixtures;

const std::string kMuseScore = "/usr/bin/mscore3";
// Time unit of the comparison: a 48th of a quarter.
constexpr int kUnit = 48;

// One sounding note; onset and length in 48ths of a quarter (length -1
// where it is left out of the comparison).
struct PlayedNote {
  int pitch, onset, length;
  bool operator<(const PlayedNote& o) const {
    if (onset != o.onset) return onset < o.onset;
    if (pitch != o.pitch) return pitch < o.pitch;
    return length < o.length;
  }
  bool operator==(const PlayedNote& o) const {
    return pitch == o.pitch && onset == o.onset && length == o.length;
  }
};

// A note of the expected list, times in quarters. Its start and end are
// rounded to the unit, as those of a file's notes are.
PlayedNote Q(int pitch, double onset, double length) {
  int from = static_cast<int>(std::lround(onset * kUnit));
  return {pitch, from, static_cast<int>(std::lround((onset + length) * kUnit)) - from};
}

std::string Describe(const std::vector<PlayedNote>& notes) {
  std::ostringstream s;
  for (const PlayedNote& n : notes) {
    s << "{" << n.pitch << " @" << static_cast<double>(n.onset) / kUnit << " +"
      << static_cast<double>(n.length) / kUnit << "} ";
  }
  return s.str();
}

// The notes of a Standard MIDI File, every track and channel together,
// sorted; `error` says why the file could not be read.
struct SmfNotes {
  std::vector<PlayedNote> notes;
  std::string error;
};

SmfNotes ReadSmf(const std::string& path) {
  SmfNotes r;
  std::string d = testsupport::ReadFileText(path);
  auto u8 = [&](size_t i) { return static_cast<uint8_t>(d[i]); };
  auto be = [&](size_t i, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 8 | u8(i + static_cast<size_t>(k));
    return v;
  };
  if (d.size() < 14 || d.compare(0, 4, "MThd") != 0) {
    r.error = "not a MIDI file";
    return r;
  }
  uint32_t division = be(12, 2);
  if (division == 0 || division & 0x8000) {
    r.error = "not a ticks-per-quarter division";
    return r;
  }
  size_t at = 8 + be(4, 4);
  while (r.error.empty() && at + 8 <= d.size()) {
    size_t length = be(at + 4, 4);
    bool track = d.compare(at, 4, "MTrk") == 0;
    size_t p = at + 8, end = std::min(d.size(), p + length);
    at = p + length;
    if (!track) continue;
    uint64_t now = 0;
    uint8_t status = 0;
    struct Held {
      int channel, pitch;
      uint64_t on;
    };
    std::vector<Held> held;
    auto varLen = [&](uint64_t& v) {
      v = 0;
      for (int k = 0; k < 4 && p < end; ++k) {
        uint8_t b = u8(p++);
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
      }
      return false;
    };
    while (p < end) {
      uint64_t delta = 0, skip = 0;
      if (!varLen(delta) || p >= end) break;
      now += delta;
      if (u8(p) & 0x80) status = u8(p++);
      if (status == 0xFF) {
        if (p >= end) break;
        ++p;  // meta type
        if (!varLen(skip)) break;
        p += skip;
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        if (!varLen(skip)) break;
        p += skip;
        continue;
      }
      int kind = status & 0xF0, channel = status & 0x0F;
      size_t data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
      if (kind < 0x80 || p + data > end) {
        r.error = "damaged track";
        break;
      }
      int pitch = u8(p), velocity = data == 2 ? u8(p + 1) : 0;
      p += data;
      if (kind == 0x90 && velocity > 0) {
        held.push_back({channel, pitch, now});
      } else if (kind == 0x80 || kind == 0x90) {
        auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) {
          return h.channel == channel && h.pitch == pitch;
        });
        if (it == held.end()) continue;
        auto q = [&](uint64_t ticks) {
          return static_cast<int>(std::llround(static_cast<double>(ticks) * kUnit / division));
        };
        r.notes.push_back({pitch, q(it->on), q(now) - q(it->on)});
        held.erase(it);
      }
    }
  }
  std::sort(r.notes.begin(), r.notes.end());
  return r;
}

// A grace note (its pitch) and the main note after it (its pitch and
// onset): the grace is dropped and the main note compared by pitch alone
// from the grace's onset on, since MuseScore lets its grace take part of the
// main note's time.
struct Grace {
  int gracePitch, mainPitch;
  double onset;  // quarters
};

std::vector<PlayedNote> WithoutGraces(std::vector<PlayedNote> notes,
                                      const std::vector<Grace>& graces) {
  for (const Grace& g : graces) {
    int from = static_cast<int>(std::lround(g.onset * kUnit));
    std::vector<PlayedNote> kept;
    for (PlayedNote n : notes) {
      if (n.onset >= from && n.onset < from + kUnit) {
        if (n.pitch == g.gracePitch) continue;
        if (n.pitch == g.mainPitch) n.onset = from, n.length = -1;
      }
      kept.push_back(n);
    }
    notes = kept;
  }
  std::sort(notes.begin(), notes.end());
  return notes;
}

GroupFields Tie() {
  GroupFields tie;
  tie.type = kGroupTie;
  return tie;
}

struct Case {
  const char* name;
  std::function<ScoreBuilder()> build;
  std::vector<PlayedNote> expected;
  std::vector<Grace> graces;
  // What MuseScore plays where it reads the file differently from the
  // expected list (empty: the expected list).
  std::vector<PlayedNote> museScore;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"items", EveryItemKind, {Q(67, 0, 1), Q(68, 1, 1), Q(74, 2, 1)}, {{70, 68, 1}}, {}},
      {"twopages", TwoPagesJoinedStaves,
       // Four systems of a whole bar and a half bar (kept a whole bar long
       // by the joined stave's whole rest).
       {Q(43, 0, 4), Q(67, 0, 4), Q(71, 4, 2), Q(43, 8, 4), Q(67, 8, 4), Q(71, 12, 2),
        Q(43, 16, 4), Q(67, 16, 4), Q(71, 20, 2), Q(43, 24, 4), Q(67, 24, 4), Q(71, 28, 2)}, {}, {}},
      {"tab", Tablature, {Q(40, 0, 2), Q(47, 0, 2), Q(67, 2, 2)}, {}, {}},
      {"percussion", Percussion,
       {Q(67, 0, 4), Q(38, 0, 1), Q(67, 1, 1), Q(38, 2, 2), Q(67, 2, 2)}, {}, {}},
      {"verses", TwoVerses, {Q(67, 0, 2), Q(69, 2, 2)}, {}, {}},
      {"chords", ChordSymbols, {Q(67, 0, 2), Q(67, 2, 2)}, {}, {}},
      {"hairpins", Hairpins, {Q(67, 0, 1), Q(69, 1, 1), Q(71, 2, 2)}, {}, {}},
      {"repeats", Repeats, {Q(67, 0, 4), Q(67, 4, 4), Q(69, 8, 4), Q(69, 12, 4)}, {},
       // MuseScore 3.2 ignores a backward repeat drawn heavy-heavy (our
       // end-and-start repeat), so it plays the first bar once.
       {Q(67, 0, 4), Q(69, 4, 4), Q(69, 8, 4)}},
      {"triplet", TripletOfEighths,
       {Q(67, 0, 1.0 / 3), Q(67, 1.0 / 3, 1.0 / 3), Q(67, 2.0 / 3, 1.0 / 3)}, {}, {}},
      {"fsharp", SharpThroughTheBarAndTie,
       {Q(66, 0, 1), Q(66, 1, 1), Q(77, 2, 1), Q(66, 3, 2), Q(65, 5, 1)}, {}, {}},
      {"voices", TwoVoices,
       {Q(74, 0, 2), Q(64, 0, 1), Q(64, 1, 1), Q(74, 2, 2), Q(64, 2, 1), Q(64, 3, 1)}, {}, {}},
      {"common", CommonTimeAndKeyChange, {Q(66, 0, 4), Q(66, 4, 4)}, {}, {}},
      // Both programs sound cue notes, and hold a tied pair as one.
      {"cue", TiedCueNote, {Q(67, 0, 4)}, {}, {}},
      {"padded", ShortSecondStave, {Q(47, 0, 1), Q(67, 0, 2), Q(67, 3, 2)}, {}, {}},
      {"noclef", NoClefKeyOrTime, {Q(67, 0, 4)}, {}, {}},
      {"tab-accidentals", [] {
         // F#2 on the low string, then F3 (natural) and F#3 on the D string.
         ScoreBuilder score(2);
         score.Slot(1).Clef(8).TimeSig(3, 5)
             .Chord(Chord({testsupport::TabNoteByte(2, 0)}))
             .Chord(Chord({testsupport::TabNoteByte(3, 2)}))
             .Chord(Chord({testsupport::TabNoteByte(4, 2)}))
             .Barline(0);
         score.EndSystem().EndPage().EndScore();
         SetStave(1, u"Guitar", 6, true);
         return score;
       }, {Q(42, 0, 1), Q(53, 1, 1), Q(54, 2, 1)}, {}, {}},
      {"tie-over-system", TieOverASystemBreak, {Q(71, 0, 1), Q(67, 1, 5)}, {}, {}},
      // Ties go head by head and keep the pitch they start with, over
      // barlines, system and page breaks.
      {"tied-sharp", [] {
         // The tied F#4 shows its own sharp; the plain F4 after the barline
         // receives it, the next F4 is natural.
         return OneStave([](StreamBuilder& s) {
           s.Chord(Chord({NoteByte(10)})).Chord(Chord({NoteByte(11)})).Chord(Chord({NoteByte(12)}))
               .Group(Tie()).Chord(Chord({NoteByte(13, 2)})).Barline(0)
               .Chord(Chord({NoteByte(13)})).Chord(Chord({NoteByte(13)})).Rest(6).Barline(0);
         });
       }, {Q(60, 0, 1), Q(62, 1, 1), Q(64, 2, 1), Q(66, 3, 2), Q(65, 5, 1)}, {}, {}},
      {"tied-chain", [] {
         // B-flat 4 tied through two barlines, then B4 natural by the key.
         ScoreBuilder score(2);
         score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(2, 5)
             .Rest(5).Group(Tie()).Chord(Chord({NoteByte(16, 3)})).Barline(0)
             .Group(Tie()).Chord(Chord({NoteByte(16)}, 6)).Barline(0)
             .Chord(Chord({NoteByte(16)})).Chord(Chord({NoteByte(16)})).Barline(0);
         score.EndSystem().EndPage().EndScore();
         return score;
       }, {Q(70, 1, 4), Q(71, 5, 1)}, {}, {}},
      {"tied-in-chord", [] {
         // C-E-G tied into C-F-A: only the C holds; then in a chord tied
         // over the barline only the top note (G#4) goes on.
         return OneStave([](StreamBuilder& s) {
           s.Group(Tie()).Chord(Chord({NoteByte(10), NoteByte(12), NoteByte(14)}))
               .Chord(Chord({NoteByte(10), NoteByte(13), NoteByte(15)})).Rest(5)
               .Group(Tie()).Chord(Chord({NoteByte(10), NoteByte(14, 2)})).Barline(0)
               .Chord(Chord({NoteByte(11), NoteByte(14)})).Chord(Chord({NoteByte(14)}))
               .Rest(6).Barline(0);
         });
       },
       {Q(60, 0, 2), Q(64, 0, 1), Q(67, 0, 1), Q(65, 1, 1), Q(69, 1, 1), Q(60, 3, 1),
        Q(68, 3, 2), Q(62, 4, 1), Q(67, 5, 1)}, {}, {}},
      {"tied-over-page", [] {
         // A chord D4-F#4 tied over a page break, F4 there sounding sharp;
         // a tie before a rest ties nothing.
         ScoreBuilder score(2);
         score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(2, 5)
             .Group(Tie()).Chord(Chord({NoteByte(14)})).Rest(5).Barline(0)
             .Rest(5).Group(Tie()).Chord(Chord({NoteByte(11), NoteByte(13, 2)})).Barline(0);
         score.EndSystem().EndPage();
         score.Slot(1).StavePosition(50, 200).Clef(1)
             .Chord(Chord({NoteByte(11), NoteByte(13)})).Chord(Chord({NoteByte(13)})).Barline(0);
         score.EndSystem().EndPage().EndScore();
         return score;
       }, {Q(67, 0, 1), Q(62, 3, 2), Q(66, 3, 2), Q(65, 5, 1)}, {}, {}},
      {"quintuplet", [] {
         return OneStave([](StreamBuilder& s) {
           GroupFields t;
           t.type = kGroupTuplet;
           t.length = 32;  // five sixteenths in a quarter
           t.byte3 = 5;
           t.byte4 = 7;
           s.Group(t);
           for (int i = 0; i < 5; ++i) s.Chord(Chord({NoteByte(10 + i)}, 3));
           s.Chord(Chord({NoteByte(17)})).Rest(6).Barline(0);
         });
       },
       {Q(60, 0, 0.2), Q(62, 0.2, 0.2), Q(64, 0.4, 0.2), Q(65, 0.6, 0.2), Q(67, 0.8, 0.2),
        Q(72, 1, 1)}, {}, {}},
      {"clefs", OctaveClefs, {Q(55, 0, 2), Q(60, 2, 2), Q(65, 4, 4)}, {}, {}},
      {"transposing", [] {
         // A B-flat trumpet: written G4 and B-flat 4 sound F4 and A-flat 4.
         ScoreBuilder score(2);
         score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(2, 5)
             .Chord(Chord({NoteByte(14)})).Chord(Chord({NoteByte(16, 3)})).Barline(0);
         score.EndSystem().EndPage().EndScore();
         SetStave(1, u"Trumpet");
         return score;
       }, {Q(65, 0, 1), Q(68, 1, 1)}, {}, {}},
      {"multirest", [] {
         // A 3-bar rest beside four bars of the bass stave.
         ScoreBuilder score(3);
         score.Slot(1).Clef(1).TimeSig(4, 5).MultiRest(3).Barline(0)
             .Chord(Chord({NoteByte(14)}, 7)).Barline(0);
         score.Slot(2).Clef(7).TimeSig(4, 5);
         for (int i = 0; i < 4; ++i) score.Slot(2).Chord(Chord({NoteByte(12 + i)}, 7)).Barline(0);
         score.EndSystem().EndPage().EndScore();
         return score;
       }, {Q(43, 0, 4), Q(45, 4, 4), Q(47, 8, 4), Q(48, 12, 4), Q(67, 12, 4)}, {}, {}},
  };
  return cases;
}

class MuseScoreCrossCheck : public ::testing::Test {
 protected:
  // One folder a process; TM_KEEP_OUTPUT=1 keeps the files for a look.
  static std::string Folder() {
    static const testsupport::TempFolder folder("tm-mscore-check");
    return folder.Path();
  }
  static std::u16string Program(const std::string& posix) { return testsupport::ProgramPath(posix); }
  void SetUp() override {
    // Once a process, whichever test program's fixture comes first.
    if (!instrtext) LoadInstrumentFiles(Program(TM_RESOURCES).c_str());
    // A private page store: a successful export marks its scans saved.
    testsupport::RunProgram("/bin/mkdir", {"-p", Folder() + "/ZodedUrura_v5"});
    std::u16string work = Program(Folder());
    std::copy(work.begin(), work.end(), ZodedUruraPath);
    ZodedUruraPath[work.size()] = 0;
    StaveSize = 100;
    OptimiseMIDIForPlayback = false;
    MIDITempo = 100;
    g_MIDIBadTimingCheck = [] { return 1; };
  }

  // Installs the case's score with fresh stave attributes; answers the
  // path of its files without the extension.
  static std::string Install(const Case& c) {
    for (int s = 0; s < kPageSlots; ++s) SetStave(s, u"Piano"), CurlyBracketId[s] = 0;
    c.build().Install();
    return Folder() + "/" + c.name;
  }

  // MuseScore converts every file of `jobs` (MusicXML in, MIDI out) in one
  // run, with factory settings and a private home, so that it neither reads
  // nor writes the user's configuration.
  static testsupport::ToolResult RunMuseScore(
      const std::vector<std::pair<std::string, std::string>>& jobs) {
    std::string home = Folder() + "/home";
    mkdir(home.c_str(), 0700);
    std::string job = Folder() + "/job.json";
    {
      std::ofstream out(job);
      out << "[\n";
      for (size_t i = 0; i < jobs.size(); ++i) {
        out << "{\"in\": \"" << jobs[i].first << "\", \"out\": \"" << jobs[i].second << "\"}"
            << (i + 1 < jobs.size() ? ",\n" : "\n");
      }
      out << "]\n";
    }
    return testsupport::RunProgram(
        "/usr/bin/env",
        {"-i", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "HOME=" + home,
         "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
         "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home, "/usr/bin/timeout", "120",
         kMuseScore, "-F", "-j", job});
  }
};

// Our MIDI writer plays each fixture as expected (this also runs where
// MuseScore is not installed).
TEST_F(MuseScoreCrossCheck, OurMIDIWriterPlaysTheExpectedNotes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string base = Install(c);
    ASSERT_TRUE(SaveMIDIFile(Program(base + ".mid").c_str(), nullptr, nullptr, nullptr, false));
    SmfNotes ours = ReadSmf(base + ".mid");
    ASSERT_EQ(ours.error, "");
    std::vector<PlayedNote> mine = WithoutGraces(ours.notes, c.graces);
    std::vector<PlayedNote> expected = WithoutGraces(c.expected, c.graces);
    EXPECT_EQ(mine, expected) << "our MIDI: " << Describe(mine)
                              << "\nexpected: " << Describe(expected);
  }
}

TEST_F(MuseScoreCrossCheck, MuseScorePlaysOurMusicXMLAsOurMIDIWriterDoes) {
  if (access(kMuseScore.c_str(), X_OK) != 0)
    GTEST_SKIP() << "MuseScore 3 (mscore3) is not installed: MusicXML not cross-checked";
  std::vector<std::pair<std::string, std::string>> jobs;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string base = Install(c);
    ASSERT_TRUE(SaveMusicXMLFile(Program(base + ".xml").c_str()));
    ASSERT_TRUE(SaveMIDIFile(Program(base + ".mid").c_str(), nullptr, nullptr, nullptr, false));
    jobs.push_back({base + ".xml", base + "-mscore.mid"});
  }
  testsupport::ToolResult ms = RunMuseScore(jobs);
  ASSERT_EQ(ms.status, 0) << ms.out << ms.err;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string base = Folder() + "/" + c.name;
    SmfNotes ours = ReadSmf(base + ".mid");
    SmfNotes theirs = ReadSmf(base + "-mscore.mid");
    ASSERT_EQ(ours.error, "");
    ASSERT_EQ(theirs.error, "") << "MuseScore wrote no MIDI file: " << ms.out << ms.err;
    std::vector<PlayedNote> mine = WithoutGraces(ours.notes, c.graces);
    std::vector<PlayedNote> museScore = WithoutGraces(theirs.notes, c.graces);
    std::vector<PlayedNote> expected =
        WithoutGraces(c.museScore.empty() ? c.expected : c.museScore, c.graces);
    EXPECT_EQ(museScore, expected) << "MuseScore: " << Describe(museScore)
                                   << "\nexpected:  " << Describe(expected);
    if (c.museScore.empty()) {
      EXPECT_EQ(museScore, mine) << "MuseScore: " << Describe(museScore)
                                 << "\nour MIDI:  " << Describe(mine);
    }
  }
}

}  // namespace
