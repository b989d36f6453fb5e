// Shared fixture of the score-document tests: a private work folder with its
// page store, the score state reset, every alert recorded, and a full score
// of every item kind on three pages with page data.
#ifndef TALLOWMERE_TESTS_DOCUMENT_SCOREFILE_SCOREDOCFIXTURE_H
#define TALLOWMERE_TESTS_DOCUMENT_SCOREFILE_SCOREDOCFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/core/TempFolder.h"
#include "support/core/Files.h"

namespace scoredoc {

// Bytes of a file on disc (empty when missing).
bool Exists(const std::string& posixPath);

// Program path of a POSIX path.
std::u16string Prog(const std::string& posixPath);

// The text of message `msgno` in UTF-8.
std::string MessageText(int msgno);

// Everything a test compares to see whether the score changed.
struct ScoreState {
  std::vector<std::vector<uint8_t>> streams;  // slots 0-12
  int numPages = 0;
  int slots = 0;
  std::u16string manFile;
  bool operator==(const ScoreState& o) const {
    return streams == o.streams && numPages == o.numPages && slots == o.slots &&
           manFile == o.manFile;
  }
};
ScoreState CaptureScore();

class ScoreDocTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Folder of this test (POSIX) and a file in it.
  std::string Dir() const { return dir_; }
  std::string File(const std::string& leaf) const { return dir_ + "/" + leaf; }
  std::string Store() const { return dir_ + "/ZodedUrura_v5"; }
  // Alerts shown since the last call (texts), then forgotten.
  std::vector<std::string> TakeAlerts();
  // True when an alert beginning with message `msgno` was shown; forgets all.
  bool Shown(int msgno);

  // Installs the full score: six slots (base, a bracketed pair with a small
  // stave, a six-string tablature, an invisible one-line percussion stave,
  // a four-line stave), every item kind, three pages (the second with two
  // systems), page links and working page data for scans 3, 4 and 40.
  void InstallFullScore();
  // The page data written for page p (0-2) of the full score.
  std::vector<uint8_t> PageDataOf(int page) const;

 private:
  testsupport::TempFolder folder_{"scoredoc"};  // removed after TearDown
  std::string dir_;
  std::vector<std::string> alerts_;
};

}  // namespace scoredoc

#endif
