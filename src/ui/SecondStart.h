// One program on a page store. The first program holds a lock in the page
// store folder ("Tallowmere.lock", an advisory lock the system drops when
// the program ends, however it ends) and listens on a local socket beside it
// ("Tallowmere.socket"). A second start finds the lock held, hands the
// running program its documents as absolute paths (or, with none, asks it
// to come to the front) and ends; one that cannot reach the holder says so
// and ends, so two programs never rewrite the scan index over each other.
#ifndef TALLOWMERE_UI_SECONDSTART_H
#define TALLOWMERE_UI_SECONDSTART_H

#include <string>
#include <vector>

enum class PageStoreClaim {
  Taken,       // this program is the only one: go on starting
  HandedOver,  // the running program has the documents: end now
  Refused,     // held by a program that does not answer: end now
};

// `folder`: the page store folder (file-system path). `message` gets the
// text to show when the claim is refused.
PageStoreClaim ClaimPageStore(const std::string& folder, const std::vector<std::string>& documents,
                              std::string* message);
// Stops listening and drops the lock (at quit, and for tests).
void ReleasePageStore();

// What the running program does with a second start's request, on the main
// loop: documents go to HandleDesktopRequest as 'odoc'; none brings the
// program to the front through this hook (null: nothing to raise).
extern void (*g_BringToFrontHook)();

#endif
