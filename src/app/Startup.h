// The program's start-up, its event loop and its shut-down, in their fixed
// order, and the command line that chooses how it runs.
//
//   tallowmere [--headless] [--trace] [--commands=N,...] [--alert-answers=A,...]
//              [--dialog-answers=FILE] [--help] [--version] [FILE...]
//
// Without a display, or with --headless, the same start-up runs with the
// windows kept as backing surfaces only; once the program is idle (no read
// running, nothing waiting to be opened or read) the commands go through
// the application's handler in order and the program quits as the Quit
// command does. --trace writes each stage of start-up and shut-down on
// standard error as it begins.
//
// Main thread only.
#ifndef TALLOWMERE_APP_STARTUP_H
#define TALLOWMERE_APP_STARTUP_H

#include <cstdint>
#include <string>
#include <vector>

struct StartupOptions {
  bool headless = false, trace = false, help = false, version = false;
  std::vector<int32_t> commands;
  bool alertAnswersGiven = false;
  std::string alertAnswers;
  std::string dialogAnswers;  // a file of answers for the file and print dialogs
  std::vector<std::string> documents;
};

// False, with the reason, for an unknown option, a missing value or
// --commands that is not a list of numbers.
bool ParseCommandLine(const std::vector<std::string>& args, StartupOptions* out, std::string* error);
std::string UsageText();

// The application folder in its two forms (set by stage 2 and 3).
extern char CurrentAnsiFilePath[261];
// The system version start-up checks (Linux: a fixed answer above the
// oldest the program takes, 0x0860).
constexpr uint32_t kSystemVersion = 0x1040;

// Conditions start-up cannot meet on a working machine, for the tests of
// its failure paths; 0 leaves each as it is.
struct StartupFaults {
  uint32_t systemVersion = 0;
  // Allocations fail from this stage's first (13: the page-image areas;
  // 17: the start-up tables of the data initialisation).
  int failAllocationsAtStage = 0;
};
StartupFaults& StartupFaultsInUse();

// Runs the whole program: start-up, the loop, shut-down. Answers the exit
// status: 0 after the shut-down, 1 when start-up ended the program at once
// (the messages say why) or a display could not be reached.
int RunTallowmere(const StartupOptions& options);

// The program's data: tables, data files, fonts, instrument names, text
// templates; sets `quit` when the program cannot run.
void DedaduzUV_Initialise();
// The first stage of the shut-down: temporary data, the scanner, the
// backup, the scan index, the music font's symbols, the about picture and
// the page store's "PDF" folder.
void DedaduzUV_ClearUp();

// The stage lines --trace prints (also kept for tests).
const std::vector<std::string>& StartupTraceLines();

#endif
