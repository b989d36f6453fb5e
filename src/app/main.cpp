// Tallowmere: music recognition for scanned and PDF scores.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "host/Alert.h"
#include "host/Thread.h"
#include "host/DisplayLayer.h"
#include "platform/File.h"
#include "platform/Preferences.h"
#include "platform/WorkFolder.h"
#include "ui/Choices.h"
#include "ui/DesktopDocuments.h"
#include "ui/SecondStart.h"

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
  std::vector<std::string> documents;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') documents.push_back(argv[i]);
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
  // One program on a page store: a second start hands its documents to
  // the running one and ends.
  if (SetUpWorkFolder()) {
    const std::u16string store = std::u16string(ZodedUruraPath) + u":ZodedUrura_v5";
    std::string folder, why;
    if (File_PosixPath(store.c_str(), &folder)) {
      switch (ClaimPageStore(folder, documents, &why)) {
        case PageStoreClaim::Taken: break;
        case PageStoreClaim::HandedOver: return 0;
        case PageStoreClaim::Refused:
          std::fprintf(stderr, "%s\n", why.c_str());
          return 1;
      }
    }
  }
  InstallProgramHooks();
  InstallQuitSignals();
  InstallDropHandler();
  loadGChoices();
  loadChoices();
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
  updateGChoices();
  saveChoices();
  ReleasePageStore();
  host::StopDisplayLayer();
  return 0;
}
