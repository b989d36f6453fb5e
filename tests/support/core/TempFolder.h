// A fresh scratch folder under /tmp, and the program's ':' form of a path.
// Header-only so that test programs not linking tm_testsupport can use it.
#ifndef TALLOWMERE_TESTS_SUPPORT_TEMPFOLDER_H
#define TALLOWMERE_TESTS_SUPPORT_TEMPFOLDER_H

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/File.h"

namespace testsupport {

// The program form of a POSIX path; empty when it does not fit.
inline std::u16string ProgramPath(const std::string& posix) {
  char16_t out[kMaxPathUnits + 1];
  return File_ProgramPath(posix, out, kMaxPathUnits + 1) ? std::u16string(out) : std::u16string();
}

// Made at construction, removed with everything in it at destruction;
// TM_KEEP_OUTPUT=1 keeps it for a look.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tm-test") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(&tmpl[0])) m_Path = tmpl;
  }
  ~TempFolder() {
    if (m_Path.empty() || std::getenv("TM_KEEP_OUTPUT")) return;
    // Tests may leave read-only folders behind: open them up so removal reaches inside.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(m_Path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(m_Path, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_Path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Made() const { return !m_Path.empty(); }
  // POSIX path of the folder, or of a leaf in it.
  const std::string& Path() const { return m_Path; }
  std::string Path(const std::string& leaf) const {
    return leaf.empty() ? m_Path : m_Path + "/" + leaf;
  }
  // Program path of the folder, or of a leaf in it.
  std::u16string Program(const std::string& leaf = "") const { return ProgramPath(Path(leaf)); }

 private:
  std::string m_Path;
};

}  // namespace testsupport

#endif
