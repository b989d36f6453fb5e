/*
 * Tests candidate paths against the file system on each call and caches nothing.
 */
#include "host/ResourceFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

namespace {

bool Holds(const std::string& folder, const std::string& probe) {
  struct stat st;
  return stat((folder + "/" + probe).c_str(), &st) == 0;
}

}  // namespace

std::string ExecutableFolder() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  // The slash itself is dropped: /opt/t/bin/app has its last one at 10 and gives /opt/t/bin.
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string ResourceFolder(const std::string& probe) {
  const char* env = std::getenv("TALLOWMERE_RESOURCES");
  if (env && *env) return env;
  const std::string exe = ExecutableFolder();
  if (!exe.empty() && Holds(exe + "/../share/tallowmere", probe)) return exe + "/../share/tallowmere";
#ifdef TM_SOURCE_DIR
  if (Holds(std::string(TM_SOURCE_DIR) + "/resources", probe))
    return std::string(TM_SOURCE_DIR) + "/resources";
#endif
  return "";
}

}  // namespace host
