// Tallowmere: music recognition for scanned and PDF scores.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Wiring.h"
#include "host/Alert.h"
#include "host/Thread.h"
#include "host/DisplayLayer.h"

namespace {

bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
  host::MarkMainThread();
  bool headless = !HaveDisplay();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Tallowmere %s\n", TM_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
    // Answers for the alerts of a headless run, one item number per alert.
    if (std::strncmp(argv[i], "--alert-answers=", 16) == 0 &&
        !host::SetScriptedAnswersFromText(argv[i] + 16)) {
      std::fprintf(stderr, "--alert-answers takes item numbers such as 1,2,1\n");
      return 2;
    }
  }
  InstallProgramHooks();
  if (!headless) {
    std::string why;
    if (!host::StartDisplayLayer(&why)) {
      std::fprintf(stderr, "Tallowmere: %s; running without windows\n", why.c_str());
      headless = true;
    }
  }
  LoadStartupData();
  std::printf("Tallowmere %s (%s)\n", TM_VERSION, headless ? "headless" : "display");
  ReleaseStartupData();
  host::StopDisplayLayer();
  return 0;
}
