// `tallowmere-tool transpose` on a read page: the score document that
// `tallowmere-tool read` made of an engraved piano page (tests/data/transpose,
// README there), transposed up a major second with its keys and back down,
// sounds as it did note for note, and a whole tone higher in between: by the
// program's own playing of it (its MIDI export), by the pitches of its
// MusicXML export, and by MuseScore 3's playing of that export where mscore3
// is installed. Refused requests write nothing.
//
// The page's treble stave reaches C7, on step 31, the highest a note can be
// written on: a whole tone up those notes are written an octave lower, as
// the command reports, and come back an octave low.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kPage = std::string(TM_TEST_DATA) + "/transpose/piano-p1-300.opt";
const std::string kMuseScore = "/usr/bin/mscore3";
// The top of the treble stave's steps: C7.
constexpr int kTopOfTreble = 96;

// The notes of a Standard MIDI File as (onset in ticks, key), every track
// together, in time order (running status, meta and system events read).
std::vector<std::pair<uint64_t, int>> MidiNotes(const std::string& path) {
  const std::vector<uint8_t> d = testsupport::ReadFileBytes(path);
  std::vector<std::pair<uint64_t, int>> notes;
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n && at + k < d.size(); ++k) v = v << 8 | d[at + k];
    return v;
  };
  size_t at = 14;
  while (at + 8 <= d.size()) {
    const size_t end = std::min(d.size(), at + 8 + be(at + 4, 4));
    size_t p = at + 8;
    const bool track = be(at, 4) == 0x4D54726B;  // "MTrk"
    at = end;
    if (!track) continue;
    uint64_t now = 0;
    uint8_t status = 0;
    auto var = [&]() {
      uint64_t v = 0;
      while (p < end) {
        const uint8_t b = d[p++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
      }
      return v;
    };
    while (p < end) {
      now += var();
      if (p >= end) break;
      if (d[p] & 0x80) status = d[p++];
      if (status == 0xFF) {
        ++p;
        p += var();
      } else if (status == 0xF0 || status == 0xF7) {
        p += var();
      } else {
        const int kind = status & 0xF0;
        const size_t data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        if (p + data > end) break;
        if (kind == 0x90 && d[p + 1] > 0) notes.push_back({now, d[p]});
        p += data;
      }
    }
  }
  std::sort(notes.begin(), notes.end());
  return notes;
}

std::vector<int> Keys(const std::vector<std::pair<uint64_t, int>>& notes) {
  std::vector<int> keys;
  for (const auto& n : notes) keys.push_back(n.second);
  return keys;
}

// How many of `after` are `before` moved by `shift`, or, where that would
// pass the top of the treble stave, by `shift` and an octave down.
struct Moved {
  int exact = 0, folded = 0;
};
Moved Compare(const std::vector<int>& before, const std::vector<int>& after, int shift) {
  Moved m;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (after[i] == before[i] + shift) ++m.exact;
    else if (before[i] + 2 > kTopOfTreble && after[i] == before[i] + shift - 12) ++m.folded;
  }
  return m;
}

class TransposeTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  std::string File(const std::string& leaf) const { return folder_.Path() + "/" + leaf; }

  static testsupport::ToolResult Tool(const std::vector<std::string>& args) {
    return testsupport::RunProgram(TM_TOOL, args);
  }
  // Transposes both staves of the piano page from IN to OUT; answers the
  // notes the command reports written an octave nearer.
  int Transpose(const std::string& in, const std::string& out,
                const std::vector<std::string>& how) {
    std::string from = in;
    int folded = 0;
    for (const char* stave : {"0", "1"}) {
      std::vector<std::string> args = {"transpose", from, out, "--stave", stave};
      args.insert(args.end(), how.begin(), how.end());
      const testsupport::ToolResult r = Tool(args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("\"stave\":" + std::string(stave)), std::string::npos) << r.out;
      const size_t at = r.out.find("\"notesMovedAnOctave\":");
      if (at != std::string::npos) folded += std::stoi(r.out.substr(at + 21));
      from = out;
    }
    return folded;
  }
  // The path of this test's copy of a file's export.
  std::string Beside(const std::string& opt, const std::string& ext) const {
    return File(opt.substr(opt.rfind('/') + 1) + ext);
  }
  // The keys the program plays the document with (its MIDI export).
  std::vector<int> Sounding(const std::string& opt) {
    const testsupport::ToolResult r = Tool({"export", "midi", opt, Beside(opt, ".mid")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return Keys(MidiNotes(Beside(opt, ".mid")));
  }
  // The pitches of the document's MusicXML export, part by part in the
  // order written (chords' notes in turn).
  std::vector<int> Written(const std::string& opt) {
    const std::string xml = Beside(opt, ".xml");
    const testsupport::ToolResult r = Tool({"export", "musicxml", opt, xml});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string text = testsupport::ReadFileText(xml);
    EXPECT_EQ(text.find("<transpose>"), std::string::npos) << "a piano sounds as written";
    static const std::regex pitch(
        "<pitch>\\s*<step>([A-G])</step>\\s*(?:<alter>(-?\\d+)</alter>\\s*)?"
        "<octave>(\\d+)</octave>\\s*</pitch>");
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    std::vector<int> out;
    for (std::sregex_iterator it(text.begin(), text.end(), pitch), end; it != end; ++it) {
      const std::smatch& m = *it;
      out.push_back(12 * (std::stoi(m[3]) + 1) + kSemis[m[1].str()[0] - 'A'] +
                    (m[2].matched ? std::stoi(m[2]) : 0));
    }
    return out;
  }

  testsupport::TempFolder folder_;
};

TEST_F(TransposeTool, UpAMajorSecondAndBackSoundsAsBefore) {
  const std::vector<int> sounding = Sounding(kPage), written = Written(kPage);
  ASSERT_GT(sounding.size(), 100u) << "the read page holds its notes";
  const int folded = Transpose(kPage, File("up.opt"), {"--interval", "1,1", "--keys"});
  EXPECT_EQ(folded, 3) << "three C7s of the treble stave";

  const std::vector<int> up = Sounding(File("up.opt")), upWritten = Written(File("up.opt"));
  ASSERT_EQ(up.size(), sounding.size());
  ASSERT_EQ(upWritten.size(), written.size());
  // The MusicXML writes a tied note twice, MIDI plays it once: only the
  // export counts every folded note.
  for (const auto& [before, after] : {std::pair(&sounding, &up), std::pair(&written, &upWritten)}) {
    const Moved m = Compare(*before, *after, 2);
    EXPECT_GT(m.folded, 0);
    EXPECT_LE(m.folded, folded);
    EXPECT_EQ(m.exact + m.folded, static_cast<int>(before->size()))
        << "every other note a whole tone higher";
  }
  EXPECT_EQ(Compare(written, upWritten, 2).folded, folded);
  // D major became E major: four sharps in the export.
  EXPECT_NE(testsupport::ReadFileText(Beside("up.opt", ".xml")).find("<fifths>4</fifths>"),
            std::string::npos);

  EXPECT_EQ(Transpose(File("up.opt"), File("back.opt"), {"--interval", "1,1", "--down", "--keys"}),
            0);
  for (const auto& [before, after] : {std::pair(sounding, Sounding(File("back.opt"))),
                                      std::pair(written, Written(File("back.opt")))}) {
    const Moved m = Compare(before, after, 0);
    EXPECT_GT(m.folded, 0) << "the folded notes come back an octave low";
    EXPECT_EQ(m.exact + m.folded, static_cast<int>(before.size()))
        << "the same sounding pitches note for note";
  }
  EXPECT_NE(testsupport::ReadFileText(Beside("back.opt", ".xml")).find("<fifths>2</fifths>"),
            std::string::npos);
}

// MuseScore 3 imports the transposed export and plays it a whole tone above
// the original's (but for the folded notes).
TEST_F(TransposeTool, MuseScorePlaysTheTransposedExportAWholeToneHigher) {
  if (access(kMuseScore.c_str(), X_OK) != 0)
    GTEST_SKIP() << "MuseScore 3 (mscore3) is not installed";
  Written(kPage);
  const int folded = Transpose(kPage, File("up.opt"), {"--interval", "1,1", "--keys"});
  Written(File("up.opt"));
  const std::string home = File("home");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  const std::string job = File("job.json");
  ASSERT_TRUE(testsupport::WriteFileText(
      job, "[{\"in\": \"" + Beside(kPage, ".xml") + "\", \"out\": \"" + File("original.mid") +
               "\"},\n {\"in\": \"" + Beside("up.opt", ".xml") + "\", \"out\": \"" +
               File("up.mid") + "\"}]\n"));
  const testsupport::ToolResult ms = testsupport::RunProgram(
      "/usr/bin/env",
      {"-i", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "HOME=" + home,
       "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
       "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home, "/usr/bin/timeout", "120",
       kMuseScore, "-F", "-j", job});
  ASSERT_EQ(ms.status, 0) << ms.out << ms.err;
  const std::vector<int> a = Keys(MidiNotes(File("original.mid")));
  const std::vector<int> b = Keys(MidiNotes(File("up.mid")));
  ASSERT_GT(a.size(), 100u) << "MuseScore wrote no notes: " << ms.out << ms.err;
  ASSERT_EQ(a.size(), b.size());
  const Moved m = Compare(a, b, 2);
  EXPECT_EQ(m.exact + m.folded, static_cast<int>(a.size()));
  EXPECT_GT(m.folded, 0);
  EXPECT_LE(m.folded, folded);
}

TEST_F(TransposeTool, NewClefsAndKeysKeepWhatSounds) {
  const std::vector<int> before = Sounding(kPage);
  struct Case {
    const char* what;
    std::vector<std::string> how;
  } cases[] = {
      {"the treble stave in the French violin clef", {"--stave", "0", "--clef", "0"}},
      {"the treble stave in seven sharps", {"--stave", "0", "--key", "7"}},
      {"the bass stave in three flats", {"--stave", "1", "--key", "-3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"transpose", kPage, File("out.opt")};
    args.insert(args.end(), c.how.begin(), c.how.end());
    const testsupport::ToolResult r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("\"notesChanged\":0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"notesMovedAnOctave\":0"), std::string::npos) << r.out;
    EXPECT_EQ(Sounding(File("out.opt")), before);
  }
}

TEST_F(TransposeTool, RefusedRequestsWriteNothing) {
  const std::vector<uint8_t> page = testsupport::ReadFileBytes(kPage);
  const std::string in = File("in.opt");
  ASSERT_TRUE(testsupport::WriteFileBytes(in, page));
  struct Case {
    const char* what;
    std::vector<std::string> how;
    int status;
  } cases[] = {
      {"a clef type without pitches", {"--stave", "0", "--clef", "8"}, 1},
      {"an octave code above 4", {"--stave", "0", "--clef", "7", "--octave", "5"}, 1},
      {"a key of eight sharps", {"--stave", "0", "--key", "8"}, 1},
      {"a transposition that leaves a signed byte", {"--stave", "0", "--interval", "80,1"}, 1},
      {"a quality outside 0-2", {"--stave", "0", "--interval", "1,4"}, 1},
      {"no such stave", {"--stave", "2", "--interval", "1,1"}, 1},
      {"two requests at once", {"--stave", "0", "--interval", "1,1", "--key", "2"}, 2},
      {"--keys without an interval", {"--stave", "0", "--key", "2", "--keys"}, 2},
      {"no stave", {"--interval", "1,1"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // OUT names IN: a refusal must leave it as it was.
    std::vector<std::string> args = {"transpose", in, in};
    args.insert(args.end(), c.how.begin(), c.how.end());
    const testsupport::ToolResult r = Tool(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::ReadFileBytes(in), page);
  }
}

}  // namespace
