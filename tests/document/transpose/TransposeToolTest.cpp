// `tallowmere-tool transpose` on a read page: the score document that
// `tallowmere-tool read` made of an engraved piano page (tests/data/transpose,
// README there), transposed up a major second with its keys and back down,
// sounds as it did note for note, and a whole tone higher in between, by the
// pitches of its MusicXML export (and by MuseScore 3's playing of that
// export, where mscore3 is installed). Refused requests write nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

const std::string kPage = std::string(TM_TEST_DATA) + "/transpose/piano-p1-300.opt";
const std::string kMuseScore = "/usr/bin/mscore3";

class TransposeTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  std::string File(const std::string& leaf) const { return folder_.Path() + "/" + leaf; }

  static testsupport::ToolResult Tool(const std::vector<std::string>& args) {
    return testsupport::RunProgram(TM_TOOL, args);
  }
  // Transposes every stave of the piano page (two) from IN to OUT.
  void Transpose(const std::string& in, const std::string& out,
                 const std::vector<std::string>& how) {
    std::string from = in;
    for (const char* stave : {"0", "1"}) {
      std::vector<std::string> args = {"transpose", from, out, "--stave", stave};
      args.insert(args.end(), how.begin(), how.end());
      const testsupport::ToolResult r = Tool(args);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("\"stave\":" + std::string(stave)), std::string::npos) << r.out;
      from = out;
    }
  }
  // The sounding pitches of the document's MusicXML export, part by part in
  // the order written (chords' notes in turn).
  std::vector<int> Pitches(const std::string& opt) {
    // Written beside this test's files, never beside the fixture.
    const std::string xml = File(opt.substr(opt.rfind('/') + 1) + ".xml");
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
  const std::vector<int> before = Pitches(kPage);
  ASSERT_GT(before.size(), 100u) << "the read page holds its notes";
  Transpose(kPage, File("up.opt"), {"--interval", "1,1", "--keys"});
  const std::vector<int> up = Pitches(File("up.opt"));
  ASSERT_EQ(up.size(), before.size());
  int whole = 0;
  for (size_t i = 0; i < up.size(); ++i) whole += up[i] == before[i] + 2;
  EXPECT_EQ(whole, static_cast<int>(up.size())) << "notes a whole tone higher";
  // D major became E major: four sharps in the export.
  EXPECT_NE(testsupport::ReadFileText(File("up.opt.xml")).find("<fifths>4</fifths>"),
            std::string::npos);

  Transpose(File("up.opt"), File("back.opt"), {"--interval", "1,1", "--down", "--keys"});
  EXPECT_EQ(Pitches(File("back.opt")), before) << "the same sounding pitches note for note";
  EXPECT_NE(testsupport::ReadFileText(File("back.opt.xml")).find("<fifths>2</fifths>"),
            std::string::npos);
}

// MuseScore 3 imports the transposed export and plays it a whole tone above
// the original's.
TEST_F(TransposeTool, MuseScorePlaysTheTransposedExportAWholeToneHigher) {
  if (access(kMuseScore.c_str(), X_OK) != 0)
    GTEST_SKIP() << "MuseScore 3 (mscore3) is not installed";
  const std::string original = File("original.opt");
  ASSERT_TRUE(testsupport::WriteFileBytes(original, testsupport::ReadFileBytes(kPage)));
  Pitches(original);
  Transpose(original, File("up.opt"), {"--interval", "1,1", "--keys"});
  Pitches(File("up.opt"));
  const std::string home = File("home");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  const std::string job = File("job.json");
  ASSERT_TRUE(testsupport::WriteFileText(
      job, "[{\"in\": \"" + original + ".xml\", \"out\": \"" + File("original.mid") +
               "\"},\n {\"in\": \"" + File("up.opt.xml") + "\", \"out\": \"" + File("up.mid") +
               "\"}]\n"));
  const testsupport::ToolResult ms = testsupport::RunProgram(
      "/usr/bin/env",
      {"-i", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "HOME=" + home,
       "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
       "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home, "/usr/bin/timeout", "120",
       kMuseScore, "-F", "-j", job});
  ASSERT_EQ(ms.status, 0) << ms.out << ms.err;
  // The note-on keys of each file in the order written.
  auto keys = [](const std::string& path) {
    const std::vector<uint8_t> d = testsupport::ReadFileBytes(path);
    std::vector<int> on;
    for (size_t i = 0; i + 2 < d.size(); ++i) {
      if ((d[i] & 0xF0) == 0x90 && d[i + 1] < 128 && d[i + 2] > 0 && d[i + 2] < 128)
        on.push_back(d[i + 1]);
    }
    return on;
  };
  const std::vector<int> a = keys(File("original.mid")), b = keys(File("up.mid"));
  ASSERT_FALSE(a.empty()) << "MuseScore wrote no notes: " << ms.out << ms.err;
  ASSERT_EQ(a.size(), b.size());
  int whole = 0;
  for (size_t i = 0; i < a.size(); ++i) whole += b[i] == a[i] + 2;
  EXPECT_EQ(whole, static_cast<int>(a.size()));
}

TEST_F(TransposeTool, NewClefsAndKeysKeepWhatSounds) {
  const std::vector<int> before = Pitches(kPage);
  struct Case {
    const char* what;
    std::vector<std::string> how;
  } cases[] = {
      {"the treble stave in the bass clef", {"--stave", "0", "--clef", "7"}},
      {"the bass stave in the alto clef", {"--stave", "1", "--clef", "4"}},
      {"the treble stave in five flats", {"--stave", "0", "--key", "-5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"transpose", kPage, File("out.opt")};
    args.insert(args.end(), c.how.begin(), c.how.end());
    const testsupport::ToolResult r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("\"notesChanged\":0"), std::string::npos) << r.out;
    EXPECT_EQ(Pitches(File("out.opt")), before);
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
