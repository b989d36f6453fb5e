/*
 * Gives the POSIX path of the user dictionary and saves whole files at POSIX paths, turning them
 * into program form where the file layer needs it.
 */
#include "platform/EngineUserData.h"

#include <sys/stat.h>

#include "platform/File.h"
#include "platform/SafeFile.h"
#include "platform/WorkFolder.h"

std::string EngineUserDictPath() {
  char16_t data[kMaxPathUnits + 1];
  std::string posix;
  if (!GetUserApplicationDataFolder(data) || !File_PosixPath(data, &posix) || posix.empty()) return "";
  return posix + "/Morvantic/Varden/User/dict.txt";
}

int SaveEngineUserFile(const char* posixPath, const char* bytes, int length) {
  if (posixPath == nullptr || posixPath[0] != '/' || length < 0 || (length > 0 && bytes == nullptr)) return 0;
  // For "/a/b/c.txt" the loop makes "/a" and "/a/b". A folder that could not be made shows up as a
  // failed save below.
  const std::string path = posixPath;
  // Missing folders on the way are made; one that exists is left as it is.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    ::mkdir(path.substr(0, at).c_str(), 0755);
  char16_t program[kMaxPathUnits + 1];
  if (!File_ProgramPath(path, program, kMaxPathUnits + 1)) return 0;
  file_error* e = File_SaveWhole(program, [&](FILE* f) { return File_WriteBytes(f, bytes, length) == nullptr; });
  return e == nullptr ? 1 : 0;
}
