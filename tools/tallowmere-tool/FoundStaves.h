// The staves of a page image as the reading pipeline finds them, for the
// find-staves and remove-stave-lines subcommands: the page is loaded (and
// pre-processed unless raw, so that a generated page keeps its truth),
// lent to readScan, and its staves found through the engine.
#ifndef TALLOWMERE_TOOLS_FOUNDSTAVES_H
#define TALLOWMERE_TOOLS_FOUNDSTAVES_H

#include <string>

#include "ToolCommand.h"
#include "ToolPage.h"
#include "reading/PageRecords.h"

namespace tool {

struct FoundPage {
  OneBitPage page;
  stave staves[kPageStaves] = {};
  int count = 0;
  bool finished = false;  // the finder ran to its end
  int reason = -1;        // the scan's pending message, -1 none
  std::string setup;      // the engine's set-up failure tag, empty when it set up
};

// Like `staves`, a failed engine set-up (no learned text references yet)
// is noted in `setup` and the staves are found all the same.
// False with a message when the file is no usable page image. The page
// stays lent to readScan until the FoundPage is released.
bool FindPageStaves(const std::string& file, bool raw, FoundPage* out, std::string* error);
void ReleasePage(FoundPage* page);

// The arguments "IMAGE [--raw]" of a command that finds a page's staves:
// 0, or the usage error's exit status when they are not one image.
int ImageArguments(const Args& args, std::string* image, bool* raw);

}  // namespace tool

#endif
