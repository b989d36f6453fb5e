// A fresh folder under /tmp for one test, removed with everything in it.
#ifndef TALLOWMERE_TESTS_PLATFORM_TEMPFOLDER_H
#define TALLOWMERE_TESTS_PLATFORM_TEMPFOLDER_H

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/File.h"

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/tm-platform-XXXXXX";
    m_Path = mkdtemp(tmpl) ? tmpl : "";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_Path, ec);
  }
  const std::string& Posix() const { return m_Path; }
  // Program path of a leaf in this folder.
  std::u16string Program(const std::string& leaf = "") const {
    char16_t out[kMaxPathUnits + 1];
    std::string p = leaf.empty() ? m_Path : m_Path + "/" + leaf;
    return File_ProgramPath(p, out, kMaxPathUnits + 1) ? std::u16string(out) : std::u16string();
  }

 private:
  std::string m_Path;
};

#endif
