// A fresh scratch folder under /tmp, and the program's ':' form of a path.
// Header-only so that test programs not linking tm_testsupport can use it.
#ifndef TALLOWMERE_TESTS_SUPPORT_TEMPFOLDER_H
#define TALLOWMERE_TESTS_SUPPORT_TEMPFOLDER_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/File.h"

namespace testsupport {

// The program form of a POSIX path; empty when it does not fit.
inline std::u16string ProgramPath(const std::string& posix) {
  char16_t out[kMaxPathUnits + 1];
  return File_ProgramPath(posix, out, kMaxPathUnits + 1) ? std::u16string(out) : std::u16string();
}

// Copies every file of `folder` of at most 256 KB into `seeds`, named by
// its contents: the files the tests write become the fuzz targets' seeds.
inline void KeepAsFuzzSeeds(const std::string& folder, const std::string& seeds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(seeds, ec);
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->file_size(ec) == 0 || it->file_size(ec) > (256u << 10))
      continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    std::ofstream(seeds + "/" + name, std::ios::binary) << bytes;
  }
}

// Made at construction, removed with everything in it at destruction;
// TM_KEEP_OUTPUT=1 keeps it for a look. With TM_FUZZ_SEEDS set to a folder,
// its files are first copied there (see KeepAsFuzzSeeds).
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tm-test") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(&tmpl[0])) m_Path = tmpl;
  }
  ~TempFolder() {
    if (m_Path.empty()) return;
    if (const char* seeds = std::getenv("TM_FUZZ_SEEDS"))
      if (*seeds) KeepAsFuzzSeeds(m_Path, seeds);
    if (std::getenv("TM_KEEP_OUTPUT")) return;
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
