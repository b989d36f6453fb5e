/*
 * Drives the open and save dialogs without a user and checks what they leave on disk and in the
 * globals that remember folder, format and file names. A reply comes either from text that Answers
 * parses and queues, or from a callback set as the chooser backend, which can also look at the
 * request. The globals outlive a test, so the fixture resets them; a test then supplies replies
 * and calls FileSaveAs, FileSave or FileOpen. The tests above the fixture exercise the path
 * helpers, the file filter and the answer parser directly.
 */
#include "ui/FileDialogs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScoreDocFixture.h"
#include "document/ManuscriptStore.h"
#include "document/ScoreFile.h"
#include "document/Transfer.h"
#include "export/MusicXMLExport.h"
#include "export/NiffExport.h"
#include "host/DialogAnswers.h"
#include "host/FileChooser.h"
#include "imageinput/OpenQueue.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/score/SharedDtds.h"

namespace {

std::u16string U(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The version byte of a score document: after "Manscrpt\0" and the
// creator text with its zero.
int VersionOf(const std::string& path) {
  // Searching from offset 9 skips the first zero, so the hit is the one that ends the creator
  // text. With a two-letter creator that zero is at 11 and the version at 12. The result is -1
  // when there is no such zero or nothing follows it.
  const std::string bytes = Read(path);
  const size_t creatorEnd = bytes.find('\0', 9);
  return creatorEnd == std::string::npos || creatorEnd + 1 >= bytes.size()
             ? -1
             : static_cast<unsigned char>(bytes[creatorEnd + 1]);
}

// Replaces the queued replies with those in the text, one line for each dialog to come. A failed
// assertion leaves just this helper, so the calling test carries on without the new answers.
void Answers(const std::string& text) {
  std::vector<host::DialogAnswer> answers;
  std::string error;
  ASSERT_TRUE(host::ParseDialogAnswers(text, &answers, &error)) << error;
  host::SetDialogAnswers(answers);
}

// Program paths use ':' as separator. The folder is what stands before the last one, and the
// extension is looked for in the name alone: in ":a.b:c" the dot belongs to the folder, so ".opt"
// is appended, while "c.tar.gz" loses just ".gz".
TEST(FileDialogPaths, FolderNameAndExtension) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* withOpt;
  } cases[] = {
      {":Users:zoz:Song.opt", ":Users:zoz", "Song.opt", ":Users:zoz:Song.opt"},
      {"Song.opt", "", "Song.opt", "Song.opt"},
      {":a.b:c", ":a.b", "c", ":a.b:c.opt"},
      {"c.tar.gz", "", "c.tar.gz", "c.tar.opt"},
      {"", "", "", ".opt"},
  };
  for (const Case& c : cases) {
    char16_t out[260];
    GetPathFromFilename(U(c.path).c_str(), out);
    EXPECT_EQ(std::u16string(out), U(c.folder)) << c.path;
    GetNameFromFilename(U(c.path).c_str(), out);
    EXPECT_EQ(std::u16string(out), U(c.name)) << c.path;
    char16_t changed[260] = {};
    std::u16string p = U(c.path);
    std::copy(p.begin(), p.end(), changed);
    ChangeExtension(changed, u"opt");
    EXPECT_EQ(std::u16string(changed), U(c.withOpt)) << c.path;
  }
}

// A file can pass by its name or by its first bytes: "x.OPT" matches whatever its case and
// content, and "pdfinside" matches through "%PDF" without an extension. Folders pass under each
// format, so the user can still walk into them.
TEST(FileDialogFilter, FormatsShowTheirFiles) {
  testsupport::TempFolder dir("tm-filter");
  std::filesystem::create_directories(dir.Path("folder"));
  Write(dir.Path("x.OPT"), "anything");
  Write(dir.Path("page.tif"), "II*\0" + std::string("rest", 4));
  Write(dir.Path("noextension"), std::string("II*\0rest", 8));
  Write(dir.Path("bigendian"), std::string("MM\0*rest", 8));
  Write(dir.Path("doc.pdf"), "%PDF-1.4");
  Write(dir.Path("pdfinside"), "%PDF-1.4");
  Write(dir.Path("notes.txt"), "text");
  Write(dir.Path("short"), "II");
  struct Case {
    const char* leaf;
    bool open[4];  // formats 0 all, 1 scores, 2 TIFF, 3 PDF
    bool pdfOnly;
  } cases[] = {
      {"folder", {true, true, true, true}, true},
      {"x.OPT", {true, true, false, false}, false},
      {"page.tif", {true, false, true, false}, false},
      {"noextension", {true, false, true, false}, false},
      {"bigendian", {true, false, true, false}, false},
      {"doc.pdf", {true, false, false, true}, true},
      {"pdfinside", {true, false, false, true}, true},
      {"notes.txt", {false, false, false, false}, false},
      {"short", {false, false, false, false}, false},
  };
  for (const Case& c : cases) {
    // Format 0 depends on gNumTypes: with four types it takes scores, TIFF and PDF, with one it
    // takes PDF and folders. That is why "x.OPT" passes format 0 here and fails it below.
    gNumTypes = 4;
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(NavOpenObjectFilterUPP(dir.Path(c.leaf), f), c.open[f]) << c.leaf << " format " << f;
    gNumTypes = 1;
    EXPECT_EQ(NavOpenObjectFilterUPP(dir.Path(c.leaf), 0), c.pdfOnly) << c.leaf << " PDF only";
  }
}

TEST(DialogAnswers, LinesAndTheirRefusals) {
  std::vector<host::DialogAnswer> a;
  std::string error;
  ASSERT_TRUE(host::ParseDialogAnswers(
      "# comment\nopen\t/a b.tif\t/c\n\nsave\t/out.xml\t3\r\nprint\t2-3\t/o.pdf\nprint\tall\ncancel\n",
      &a, &error))
      << error;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].paths, (std::vector<std::string>{"/a b.tif", "/c"}));
  EXPECT_EQ(a[1].format, 3);
  EXPECT_EQ(a[2].firstPage, 2);
  EXPECT_EQ(a[2].lastPage, 3);
  EXPECT_EQ(a[2].paths, std::vector<std::string>{"/o.pdf"});
  EXPECT_EQ(a[3].firstPage, 1);
  EXPECT_EQ(a[4].kind, host::DialogKind::kCancel);
  for (const char* bad : {"opne\t/a", "open", "save", "save\t/a\tx", "print\t3-2", "print\t0", "cancel\tx"}) {
    a.clear();
    EXPECT_FALSE(host::ParseDialogAnswers(std::string("cancel\n") + bad + "\n", &a, &error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_TRUE(a.empty());
  }
  // A dialog whose next answer is another kind's is cancelled and uses it up.
  host::SetDialogAnswers({host::DialogAnswer{host::DialogKind::kSave, {"/x"}, 0, 1, 1}});
  EXPECT_EQ(host::TakeDialogAnswer(host::DialogKind::kOpen).kind, host::DialogKind::kCancel);
  EXPECT_EQ(host::DialogAnswersLeft(), 0u);
  EXPECT_FALSE(host::LoadDialogAnswers("/nonexistent/answers", &error));
}

class FileDialogsTest : public scoredoc::ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    host::SetFileChooserBackend({});
    host::SetDialogAnswers({});
    ResetOpenQueueForTesting();
    // The filters count formats from 1 while an answer counts from 0, so 1 stands for format 0.
    // Writing a zero into the first character of a remembered path, as below, empties it.
    SaveFilter = OpenFilter = 1;
    g_SaveForInstalledCantavelVersion = 0;
    SaveDir[0] = OpenDir[0] = 0;
    XMLFileChecked[0] = NIFFileChecked[0] = 0;
    xmlPath[0] = niffPath[0] = 0;
  }
  void TearDown() override {
    host::SetFileChooserBackend({});
    host::SetDialogAnswers({});
    ScoreDocTest::TearDown();
  }
};

// FileSaveAs remembers format 2 as version 3, and FileSave, with no answer left to take, reuses
// it. The file is removed in between so that the second version check reads what FileSave wrote.
TEST_F(FileDialogsTest, SaveAsVersionThreeThenSaveWritesVersionThreeAgain) {
  InstallFullScore();
  const std::string path = File("Song for three.opt");
  Answers("save\t" + path + "\t2\n");
  FileSaveAs(23806);
  EXPECT_EQ(VersionOf(path), 3);
  EXPECT_EQ(g_SaveForInstalledCantavelVersion, 3);
  EXPECT_EQ(SaveFilter, 3);
  EXPECT_EQ(std::u16string(SaveDir), scoredoc::Prog(Dir()));
  std::filesystem::remove(path);
  EXPECT_EQ(FileSave(23805), 1);
  EXPECT_EQ(VersionOf(path), 3);
}

// With the NIFF format remembered but NIFFileChecked empty, FileSave falls back on ManFileChecked
// and writes version 5. MusicXML gets no such fallback, and the call returns 0.
TEST_F(FileDialogsTest, SaveWithNiffChosenButNoNiffNameWritesTheDocument) {
  InstallFullScore();
  const std::string path = File("doc.opt");
  const std::u16string prog = scoredoc::Prog(path);
  std::copy(prog.begin(), prog.end(), ManFileChecked);
  ManFileChecked[prog.size()] = 0;
  SaveFilter = uint8_t(SaveForCantavelOption() + 3);
  EXPECT_EQ(FileSave(23805), 1);
  EXPECT_EQ(VersionOf(path), 5);
  // MusicXML chosen with no remembered name: nothing to write without asking.
  SaveFilter = uint8_t(SaveForCantavelOption() + 2);
  EXPECT_EQ(FileSave(23805), 0);
  EXPECT_EQ(FileSave(23905), 0);
}

TEST_F(FileDialogsTest, ChoosingAFormatProposesItsName) {
  InstallFullScore();
  std::u16string song = u"Song", xml = u"Song export.mxl", niff = u"";
  std::copy(song.begin(), song.end(), manscrptPath), manscrptPath[song.size()] = 0;
  std::copy(xml.begin(), xml.end(), xmlPath), xmlPath[xml.size()] = 0;
  std::vector<std::string> proposed;
  std::string label;
  bool checkEnabled = true;
  // The three slots are open, save and print. The callback plays a user who tries formats 3, 4 and
  // 1 and then cancels, as a default SaveReply is unconfirmed.
  host::SetFileChooserBackend({nullptr,
                               [&](const host::SaveRequest& r) {
                                 proposed.push_back(r.proposedName);
                                 label = r.checkLabel;
                                 checkEnabled = r.checkEnabled;
                                 for (int f : {3, 4, 1}) proposed.push_back(r.formatChosen(r.formats[size_t(f)]));
                                 return host::SaveReply{};
                               },
                               nullptr});
  FileSaveAs(23806);
  // The name follows the format: the remembered MusicXML name turns from ".mxl" to ".xml", and the
  // empty NIFF one becomes just ".nif". Going back to a score format brings back the score's name.
  EXPECT_EQ(proposed, (std::vector<std::string>{"Song.opt", "Song export.xml", ".nif", "Song.opt"}));
  EXPECT_EQ(label, "Optimise MIDI for playback");
  EXPECT_FALSE(checkEnabled);
  // Cancelled: the state is as before.
  EXPECT_EQ(SaveFilter, 1);
  EXPECT_EQ(SaveDir[0], 0);
}

TEST_F(FileDialogsTest, SaveAsNamesWithColonsSpacesAndAccentsAreKept) {
  InstallFullScore();
  const std::string path = File("a:b \xC3\xBC; $x.xml");
  Answers("save\t" + path + "\t3\n");
  FileSaveAs(23806);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(Read(path).find("<score-partwise"), std::string::npos);
  const std::string dtds = testsupport::MusicXmlDtdFolder("1.0");
  if (!dtds.empty()) {
    // The catalog points xmllint at local DTDs and --nonet keeps it from fetching them; without a
    // DTD folder this check is skipped.
    const auto valid = testsupport::RunProgram(
        "/usr/bin/env", {"XML_CATALOG_FILES=" + dtds + "/catalog.xml", "/usr/bin/xmllint", "--noout",
                         "--nonet", "--valid", path});
    EXPECT_EQ(valid.status, 0) << valid.err;
  }
  EXPECT_EQ(std::u16string(XMLFileChecked), scoredoc::Prog(path));
}

TEST_F(FileDialogsTest, AFailedOrStoppedSaveAsKeepsTheOldFile) {
  InstallFullScore();
  const std::string path = File("old.opt");
  const std::string old(200000, 'o');  // larger than the limit below
  Write(path, old);
  // Stopped at the bad-timing warning.
  g_ScoreDocHooks.reportBadTiming = [] { return false; };
  Answers("save\t" + path + "\t0\n");
  FileSaveAs(23806);
  EXPECT_TRUE(Read(path) == old);
  g_ScoreDocHooks.reportBadTiming = nullptr;
  // A write that fails past a file-size limit: the message, the old file.
  TakeAlerts();
  struct sigaction ignore {}, before{};
  // The default action of SIGXFSZ ends the process; when it is ignored, an oversized write fails
  // with EFBIG and the save can report it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit was{};
  getrlimit(RLIMIT_FSIZE, &was);
  rlimit small = was;
  // Lowering the soft limit alone lets the process raise it again afterwards. Both settings go
  // back before the checks, since the limit holds for whatever file the process writes.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  Answers("save\t" + path + "\t0\n");
  FileSaveAs(23806);
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_TRUE(Read(path) == old);
  EXPECT_TRUE(Shown(664));
  // Nothing is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(Dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(FileDialogsTest, ASavePathTooLongIsReportedAndNothingWritten) {
  InstallFullScore();
  const std::string path = File(std::string(300, 'n') + ".opt");
  Answers("save\t" + path + "\t0\n");
  FileSaveAs(23806);
  EXPECT_TRUE(Shown(661));
  std::error_code ec;
  // The error_code overload is used because asking about a name of 304 characters can itself fail,
  // and the other overload would then throw.
  EXPECT_FALSE(std::filesystem::exists(path, ec));
  EXPECT_EQ(SaveFilter, 1);
}

TEST_F(FileDialogsTest, OpenQueuesTheChosenFilesAndStartsTheQueueAlsoOnCancel) {
  std::vector<std::string> paths;
  std::vector<std::string> formats;
  std::string start = "unset";
  host::SetFileChooserBackend({[&](const host::OpenRequest& r) {
                                 formats = r.formats;
                                 start = r.startFolder;
                                 r.formatChosen(r.formats[2]);
                                 host::OpenReply reply;
                                 reply.confirmed = true;
                                 // Neither file exists, so the queue empties without opening
                                 // anything, while the folder they were chosen in is still
                                 // remembered.
                                 reply.paths = {File("gone one.tif"), File("gone two")};
                                 return reply;
                               },
                               nullptr, nullptr});
  const std::u16string gone = scoredoc::Prog(File("no such folder"));
  std::copy(gone.begin(), gone.end(), OpenDir), OpenDir[gone.size()] = 0;
  FileOpen(false);
  EXPECT_EQ(formats.size(), 4u);
  EXPECT_EQ(start, "");  // a folder that is gone: the chooser's own place
  EXPECT_EQ(OpenFilter, 3);
  EXPECT_EQ(std::u16string(OpenDir), scoredoc::Prog(Dir()));
  EXPECT_EQ(g_NFilesToOpen, 0);  // the queue ran (the files are missing)
  // Cancelled: the remembered folder and format stay; the queue still runs.
  host::SetFileChooserBackend({});
  OpenFilter = 2;
  // A file is queued beforehand so that the count of 0 below shows that a cancelled FileOpen ran
  // the queue too.
  QueueFileToOpen(scoredoc::Prog(File("queued.tif")).c_str(), nullptr);
  FileOpen(true);
  // FileOpen(true) takes the filter from 2 to 1 even when cancelled; OpenDir keeps the folder of
  // the first call.
  EXPECT_EQ(OpenFilter, 1);
  EXPECT_EQ(std::u16string(OpenDir), scoredoc::Prog(Dir()));
  EXPECT_EQ(g_NFilesToOpen, 0);
}

}  // namespace
