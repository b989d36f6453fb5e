// The engine-export subcommand's MusicXML formats: the score text file
// fixtures written and validated against the MusicXML DTDs, and the tags
// of paths that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"

namespace {

// Runs the tool's engine-export as a child process and judges it by exit status, the JSON it
// prints on stdout and the files it leaves behind. The first test sends each score of the data
// folder through both formats and hands what was written to xmllint by way of Invalid; it needs
// HaveXmllint to hold and is skipped otherwise. The second provokes failures and checks their tags
// and statuses. Outputs go to the fixture's temporary folder, which each test gets anew.
const std::string kData = std::string(TM_TEST_DATA) + "/mro/";

// Both catalogs are required, not just one, because the test validates 1.0 and 1.1 output in the
// same run.
bool HaveXmllint() {
  return access("/usr/bin/xmllint", X_OK) == 0 &&
         access((std::string(TM_SHARED_DIR) + "/musicxml-1.0/catalog.xml").c_str(), R_OK) == 0 &&
         access((std::string(TM_SHARED_DIR) + "/musicxml-1.1/catalog.xml").c_str(), R_OK) == 0;
}

// xmllint's complaints about the file, empty when it is valid; for 1.1 the
// DTD's remark on its own page-layout model is left out.
std::string Invalid(const std::string& path, const std::string& version) {
  const std::string catalog = std::string(TM_SHARED_DIR) + "/musicxml-" + version + "/catalog.xml";
  // Going through env sets the catalog variable for this one child only. With --nonet the DTD has
  // to come from the local catalog, and --noout keeps the parsed document from being echoed.
  auto r = testsupport::RunProgram("/usr/bin/env", {"XML_CATALOG_FILES=" + catalog, "/usr/bin/xmllint", "--noout",
                                                    "--nonet", "--valid", path});
  std::string kept;
  size_t skip = 0;
  size_t at = 0;
  while (at < r.err.size()) {
    size_t end = r.err.find('\n', at);
    // A last line without a newline ends at the end of the text; at then passes the size and the
    // loop stops.
    if (end == std::string::npos) end = r.err.size();
    const std::string line = r.err.substr(at, end - at);
    at = end + 1;
    if (skip > 0) {
      --skip;
      continue;
    }
    if (version == "1.1" && line.find("Content model of page-layout is not determinist") != std::string::npos) {
      // xmllint follows a message with the source line and a caret line, so the two lines after
      // the remark are dropped with it.
      skip = 2;
      continue;
    }
    if (!line.empty()) kept += line + "\n";
  }
  // A failing exit with no complaint kept still has to give a non-empty answer, so an empty result
  // means that xmllint exited with 0 as well.
  if (r.status != 0 && kept.empty()) kept = "status " + std::to_string(r.status);
  return kept;
}

class EngineExportCommand : public ::testing::Test {
 protected:
  testsupport::TempFolder dir{"tm-engineexport"};
};

TEST_F(EngineExportCommand, FixturesAreWrittenAsValidMusicXml) {
  if (!HaveXmllint()) GTEST_SKIP() << "xmllint or the MusicXML DTDs beside the repository are missing";
  int written = 0;
  // The iterator does not descend, so the scores in subfolders such as bad/ are not exported here.
  for (const auto& entry : std::filesystem::directory_iterator(kData)) {
    if (entry.path().extension() != ".mro") continue;
    const std::string name = entry.path().stem().string();
    for (const std::string format : {"mxml", "mxml11"}) {
      SCOPED_TRACE(name + " " + format);
      const std::string out = dir.Path(name + "-" + format + ".xml");
      auto r = testsupport::RunProgram(TM_TOOL, {"engine-export", format, entry.path().string(), out});
      if (r.status != 0) {
        // Only models the preparation refuses may fail.
        EXPECT_NE(r.out.find("\"ok\":false,\"format\":\"" + format + "\",\"tag\":\"X"), std::string::npos) << r.out;
        // Writer tags such as Xopenxml and Xwritexml end in "xml", and the "error" key follows the
        // tag; finding that sequence would mean the writer failed, not the preparation.
        EXPECT_EQ(r.out.find("xml\",\"error"), std::string::npos) << r.out;  // no writer tag
        continue;
      }
      EXPECT_NE(r.out.find("{\"ok\":true,\"format\":\"" + format + "\",\"tag\":null,\"parts\":"), std::string::npos)
          << r.out;
      EXPECT_EQ(Invalid(out, format == "mxml" ? "1.0" : "1.1"), "");
      ++written;
    }
  }
  // Each format counts by itself, so four scores written in both are enough. Without this floor
  // the test would pass on an empty folder or when all scores are refused.
  EXPECT_GE(written, 8);
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-export", "mxml", kData + "timed-grand-staff.mro",
                                             dir.Path("grand.xml")});
  EXPECT_NE(r.out.find("\"parts\":1,\"measures\":"), std::string::npos) << r.out;
}

TEST_F(EngineExportCommand, FailuresAnswerTheirTagsAndKeepTheOldFile) {
  const std::string in = kData + "timed-grand-staff.mro";
  // The folder no/folder does not exist, so the output cannot be opened although the input is
  // good.
  auto r = testsupport::RunProgram(TM_TOOL, {"engine-export", "mxml", in, dir.Path("no/folder/out.xml")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"tag\":\"Xopenxml\""), std::string::npos) << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"engine-export", "mxml11", kData + "missing.mro", dir.Path("out.xml")});
  EXPECT_NE(r.out.find("\"tag\":\"Xmsopenr\""), std::string::npos) << r.out;
  r = testsupport::RunProgram(TM_TOOL, {"engine-export", "niffx", in, dir.Path("out.xml")});
  // An unknown format is a usage error and exits with 2, where a failed export exits with 1.
  EXPECT_EQ(r.status, 2);

  // Under a file-size limit of one block the write fails: the older file
  // stays as it was and no partial file is left.
  const std::string out = dir.Path("kept.xml");
  testsupport::WriteFileText(out, "older\n");
  for (const std::string format : {"mxml", "mxml11"}) {
    // Ignoring XFSZ, which stays ignored across exec, makes the oversized write return an error
    // instead of killing the process, so the tool can still answer its tag. The first argument
    // after the script becomes $0, here the tool itself.
    r = testsupport::RunProgram("/bin/sh", {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" engine-export \"$1\" \"$2\" "
                                                  "\"$3\"",
                                            TM_TOOL, format, in, out});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\"tag\":\"Xwritexml\""), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::ReadFileText(out), "older\n");
    struct stat st {};
    // A stat that fails shows that no ".part" file is left beside the output.
    EXPECT_NE(stat((out + ".part").c_str(), &st), 0);
  }
}

}  // namespace
