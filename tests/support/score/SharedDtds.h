// Where the MusicXML DTDs and their XML catalog live for offline validation.
//
// They sit in the shared folder beside the repository, which a plain clone
// may not have: tests that validate against them skip with a message when
// the folder is absent.
#ifndef TALLOWMERE_TESTS_SUPPORT_SHAREDDTDS_H
#define TALLOWMERE_TESTS_SUPPORT_SHAREDDTDS_H

#include <sys/stat.h>

#include <string>

namespace testsupport {

// The folder of one MusicXML version's DTDs ("1.0", "1.1"), or "" when absent.
inline std::string MusicXmlDtdFolder(const std::string& version = "1.0") {
  std::string folder = std::string(TM_SHARED_DIR) + "/musicxml-" + version;
  struct stat st {};
  if (stat((folder + "/catalog.xml").c_str(), &st) != 0) return "";
  return folder;
}

}  // namespace testsupport

// Skips the current test when the DTDs of `version` are not there.
#define TM_REQUIRE_MUSICXML_DTDS(version)                                              \
  do {                                                                                 \
    if (::testsupport::MusicXmlDtdFolder(version).empty())                             \
      GTEST_SKIP() << "the MusicXML " << (version) << " DTDs are not at " TM_SHARED_DIR \
                   << "; validation skipped";                                          \
  } while (0)

#endif
