/*
 * Asks the file system how many bytes are free behind a path, unless a replacement function is
 * installed; a mutex guards that one shared function.
 */
#include "host/FreeSpace.h"

#include <sys/statvfs.h>

#include <mutex>

namespace host {
namespace {
std::mutex g_lock;
std::function<int64_t(const std::string&)>& Source() {
  static std::function<int64_t(const std::string&)>* s =
      new std::function<int64_t(const std::string&)>;
  return *s;
}
}  // namespace

int64_t FreeBytes(const std::string& posixPath) {
  std::function<int64_t(const std::string&)> source;
  {
    // The lock covers only the copy, so the source runs unlocked and may itself call
    // SetFreeSpaceForTesting without deadlock.
    std::lock_guard<std::mutex> guard(g_lock);
    source = Source();
  }
  if (source) return source(posixPath);
  struct statvfs info;
  if (statvfs(posixPath.c_str(), &info) != 0) return -1;
  return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

void SetFreeSpaceForTesting(std::function<int64_t(const std::string&)> source) {
  std::lock_guard<std::mutex> guard(g_lock);
  Source() = std::move(source);
}

}  // namespace host
