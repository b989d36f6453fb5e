// What the read and records subcommands share: page images opened through
// the open queue into a private page store, marked to be read, and read in
// turn on the reading task while this thread runs the main loop.
#ifndef TALLOWMERE_TOOLS_READSESSION_H
#define TALLOWMERE_TOOLS_READSESSION_H

#include <string>
#include <vector>

#include "DocumentSession.h"
#include "reading/PageRecords.h"

namespace tool {

struct ReadOutcome {
  int scan = -1;           // index in ScanList
  std::string image;       // the image file it came from
  std::string status;      // "read", "nothing", "stopped", "refused", "failed"
  int readPage = 0;        // the score page it was read into (0 none)
  int reason = -1;         // the scan's pending message, -1 none
  int staves = 0, systems = 0;
};

class ReadSession {
 public:
  // Opens the images into a private page store (the score goes to `out`).
  // False with a message.
  bool Open(const std::vector<std::string>& images, const std::string& out, std::string* error);
  // Reads every marked scan in turn, running the main loop until the
  // reading state is idle.
  void ReadAll();
  DocumentSession session;
  std::vector<std::string> scanImages;  // the image of each scan, by index
  std::vector<ReadOutcome> outcomes;    // one per read, in order
  std::vector<int> events;              // reader events as handled (a run of 3 as one)
  int progressEvents = 0;
  void (*afterRead)() = nullptr;  // called as each read ends (event 1)
  int pendingStaves = 0, pendingSystems = 0;  // of the page read, until its read ends
};

// Records in build-page's form: a page's staves, one stave group's
// symbols, notes, slurs and hairpins, and both with the step they were
// taken after.
std::string StavesJson(const stave* staves, int n);
// `pageStaves`, when given, holds each note's page stave ("pageStave").
std::string GroupJson(const PageArrays& arrays, const int* pageStaves = nullptr);
std::string RecordsJson(const char* stage, const stave* staves, int n, const PageArrays& arrays, int first,
                        const int* pageStaves = nullptr);

}  // namespace tool

#endif
