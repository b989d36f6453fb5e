// Tallowmere: music recognition for scanned and PDF scores.
#include <cstdio>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "host/Thread.h"

// Marks the main thread first, so that later host::IsMainThread tests can tell it apart, then
// reads the arguments. A bad command line ends with 2, help or version with 0, and otherwise
// RunTallowmere gives the exit code.
int main(int argc, char** argv) {
  host::MarkMainThread();
  StartupOptions options;
  std::string why;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &options, &why)) {
    std::fprintf(stderr, "tallowmere: %s\n%s", why.c_str(), UsageText().c_str());
    return 2;
  }
  if (options.help) {
    std::printf("%s", UsageText().c_str());
    return 0;
  }
  if (options.version) {
    std::printf("Tallowmere %s\n", TM_VERSION);
    return 0;
  }
  return RunTallowmere(options);
}
