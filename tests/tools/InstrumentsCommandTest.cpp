// tallowmere-tool instruments and the transpose dialog on a read piano page
// (tests/data/transpose): staves added, deleted, renamed and reordered keep
// the music of the others, and under kept pitches every note sounds as
// before: by the program's own playing (its MIDI export) and by MuseScore 3's
// playing of the MusicXML export, where mscore3 is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kSource = std::string(TM_TEST_DATA) + "/transpose/piano-p1-300.opt";
const std::string kMuseScore = "/usr/bin/mscore3";

// The keys of a Standard MIDI File's notes in time order (ties by key).
std::vector<int> MidiKeys(const std::string& path) {
  const std::vector<uint8_t> d = testsupport::ReadFileBytes(path);
  std::vector<std::pair<uint64_t, int>> notes;
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n && at + k < d.size(); ++k) v = v << 8 | d[at + k];
    return v;
  };
  for (size_t at = 14; at + 8 <= d.size();) {
    const size_t end = std::min(d.size(), at + 8 + be(at + 4, 4));
    size_t p = at + 8;
    const bool track = be(at, 4) == 0x4D54726B;
    at = end;
    uint64_t now = 0;
    uint8_t status = 0;
    auto var = [&] {
      uint64_t v = 0;
      while (p < end) {
        const uint8_t b = d[p++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
      }
      return v;
    };
    while (track && p < end) {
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
  std::vector<int> keys;
  for (const auto& n : notes) keys.push_back(n.second);
  return keys;
}

class InstrumentsCommand : public ::testing::Test {
 protected:
  // The page is copied into the test's folder, where its exports go.
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    page_ = File("piano.opt");
    ASSERT_EQ(testsupport::RunProgram("/bin/cp", {kSource, page_}).status, 0);
  }
  std::string File(const std::string& leaf) const { return folder_.Path() + "/" + leaf; }
  static testsupport::ToolResult Tool(const std::vector<std::string>& args) {
    return testsupport::RunProgram(TM_TOOL, args);
  }
  // Runs the tool and expects success.
  std::string Ok(const std::vector<std::string>& args) {
    const testsupport::ToolResult r = Tool(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.out << r.err;
    return r.out;
  }
  std::vector<int> Sounding(const std::string& opt) {
    Ok({"export", "midi", opt, opt + ".mid"});
    return MidiKeys(opt + ".mid");
  }
  // MuseScore's playing of the MusicXML export; empty without mscore3.
  std::vector<int> TheirSounding(const std::string& opt) {
    if (access(kMuseScore.c_str(), X_OK) != 0) return {};
    Ok({"export", "musicxml", opt, opt + ".xml"});
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const testsupport::ToolResult r = testsupport::RunProgram(kMuseScore, {"-o", opt + ".ms.mid", opt + ".xml"});
    EXPECT_EQ(r.status, 0) << r.err;
    return MidiKeys(opt + ".ms.mid");
  }
  // The MusicXML parts: each part's name and its measures without ids.
  struct Part {
    std::string name, music;
  };
  std::vector<Part> Parts(const std::string& opt) {
    Ok({"export", "musicxml", opt, opt + ".xml"});
    const std::string text = testsupport::ReadFileText(opt + ".xml");
    std::vector<Part> parts;
    for (size_t at = 0; (at = text.find("<score-part id=", at)) != std::string::npos; ++at) {
      const size_t open = text.find('>', text.find("<part-name", at)) + 1;
      parts.push_back({text.substr(open, text.find("</part-name>", open) - open), ""});
    }
    size_t k = 0;
    for (size_t at = 0; (at = text.find("<part id=", at)) != std::string::npos && k < parts.size(); ++k) {
      const size_t open = text.find('>', at) + 1, close = text.find("</part>", open);
      parts[k].music = text.substr(open, close - open);
      at = close;
    }
    return parts;
  }
  testsupport::TempFolder folder_;
  std::string page_;
};

TEST_F(InstrumentsCommand, AddedStavesAndDeletingTheEmptyThirdOfFour) {
  EXPECT_NE(Ok({"instruments", page_, File("three.opt"), "--add", "Flute"}).find("\"staves\":4"), std::string::npos);
  const std::string four = Ok({"instruments", File("three.opt"), File("four.opt"), "--add", "Oboe"});
  EXPECT_NE(four.find("\"staves\":5"), std::string::npos) << "a fourth music stave: five with the page texts";
  EXPECT_NE(four.find("\"Flute\",\"Oboe\""), std::string::npos) << four;
  const std::vector<Part> before = Parts(File("four.opt"));
  ASSERT_EQ(before.size(), 4u);
  Ok({"instruments", File("four.opt"), File("deleted.opt"), "--delete", "3"});
  const std::vector<Part> after = Parts(File("deleted.opt"));
  ASSERT_EQ(after.size(), 3u);
  for (const auto& [was, is] : {std::pair(0, 0), std::pair(1, 1), std::pair(3, 2)}) {
    EXPECT_EQ(after[size_t(is)].name, before[size_t(was)].name);
    EXPECT_EQ(after[size_t(is)].music, before[size_t(was)].music) << "part " << was + 1;
  }
  // A stave that holds music is not deleted, and nothing is written.
  const testsupport::ToolResult refused = Tool({"instruments", page_, File("no.opt"), "--delete", "1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(access(File("no.opt").c_str(), F_OK), 0);
}

TEST_F(InstrumentsCommand, RenamingAndMovingUnderKeptPitchesSoundAsBefore) {
  const std::vector<int> sounding = Sounding(page_), theirs = TheirSounding(page_);
  ASSERT_GT(sounding.size(), 100u);
  Ok({"instruments", page_, File("clar.opt"), "--rename", "2", "Clarinet in B flat", "--keep-pitches"});
  EXPECT_EQ(Sounding(File("clar.opt")), sounding);
  EXPECT_EQ(TheirSounding(File("clar.opt")), theirs);
  // The clarinet's name moves past an empty stave: the piano's music it
  // leaves is written back for a flute, which sounds as written. (Onto the
  // treble stave a tone higher, its C7s would not fit the stave's steps.)
  Ok({"instruments", File("clar.opt"), File("added.opt"), "--add", "Flute"});
  const std::string moved = Ok({"instruments", File("added.opt"), File("moved.opt"), "--move", "2", "4", "--keep-pitches"});
  EXPECT_NE(moved.find("\"names\":[\"Instrument 1\",\"Flute\",\"Clarinet in B flat\"]"), std::string::npos) << moved;
  EXPECT_EQ(Sounding(File("moved.opt")), sounding);
  EXPECT_EQ(TheirSounding(File("moved.opt")), theirs);
  // Without kept pitches the written notes stay and the clarinet sounds
  // them a tone lower.
  Ok({"instruments", page_, File("plain.opt"), "--rename", "2", "Clarinet in B flat"});
  EXPECT_NE(Sounding(File("plain.opt")), sounding);
}

TEST_F(InstrumentsCommand, TheTransposeDialogUpAMajorSecond) {
  const std::vector<int> sounding = Sounding(page_);
  std::string from = page_;
  for (const char* stave : {"1", "2"}) {
    const std::string out =
        Ok({"dialog", "transpose", "--doc", from, "--answers", std::string("pick:3:") + stave + ",pick:5:2,pick:4:2,ok",
            "--out", File("up.opt")});
    EXPECT_NE(out.find("\"open\":false"), std::string::npos) << out;
    from = File("up.opt");
  }
  const std::vector<int> up = Sounding(File("up.opt"));
  ASSERT_EQ(up.size(), sounding.size());
  int exact = 0, folded = 0;
  for (size_t i = 0; i < up.size(); ++i) {
    if (up[i] == sounding[i] + 2) ++exact;
    else if (up[i] == sounding[i] + 2 - 12) ++folded;  // past the top step, an octave nearer
  }
  EXPECT_EQ(exact + folded, int(up.size()));
  EXPECT_LE(folded, 3);
}

TEST_F(InstrumentsCommand, TheDialogsOnADocument) {
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
      {{"keysig", "--answers", "type:0,ok"}, "\"calls\":[\"CreateKeysig(7)\"]"},
      {{"keysig", "--answers", "type:8,ok"}, "\"open\":true,\"calls\":[],\"beeps\":1"},
      {{"timesig", "--answers", "10,type:5,type21:8,ok"}, "\"calls\":[\"CreateTimesig(5, 4, 0, 0)\"]"},
      {{"clef", "--answers", "ok"}, "\"calls\":[\"CreateClef(0)\"]"},
      {{"symbol", "--answers", "double:7"}, "\"calls\":[\"CreateSymbol(208)\"]"},
      {{"inst", "--stave", "1", "--answers", "type:Vio\tla,ok"}, "\"names\":[\"Viola\""},
      {{"instsetup", "--answers", "3,type:Harp,ok"}, "\"staves\":4"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"dialog", c.args[0], "--doc", page_};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const testsupport::ToolResult r = Tool(args);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.args[0] << ": " << r.out;
  }
  EXPECT_EQ(Tool({"dialog", "keysig", "--doc", page_, "--answers", "bounce"}).status, 1);
  EXPECT_EQ(Tool({"dialog", "keysig"}).status, 2);
}

}  // namespace
