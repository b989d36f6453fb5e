// What the desktop asks of the program: documents to open (from a second
// start of the program or a file manager), files dropped on a window, the
// scan program's signal that a scan has arrived, and quitting (SIGTERM,
// SIGINT and SIGHUP). Every handler runs on the main thread.
#ifndef TALLOWMERE_UI_DESKTOPDOCUMENTS_H
#define TALLOWMERE_UI_DESKTOPDOCUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CarbonWindow.h"

// The desktop's requests, by their four-character codes.
constexpr uint32_t kDesktopOpenDocuments = 0x6f646f63;    // 'odoc'
constexpr uint32_t kDesktopQuit = 0x71756974;             // 'quit'
constexpr uint32_t kDesktopOpenApplication = 0x6f617070;  // 'oapp'
constexpr uint32_t kDesktopPrintDocuments = 0x70646f63;   // 'pdoc'
constexpr uint32_t kScanProgramSignature = 0x4d544d53;    // 'MTMS'

// One request: its code and, for 'odoc', the documents (file-system paths),
// or the single word "MTMS" when the scan program signals a scan.
int HandleDesktopRequest(uint32_t code, const std::vector<std::string>& documents);

int HandleOpenDocuments(const std::vector<std::string>& documents);
// Accepted; nothing is done.
int HandleOpenApplication();
int HandlePrintDocuments();
// Runs the quit hook (the quitting questions are asked there); without one
// the event loop ends.
int HandleQuitApplication();
extern int (*g_QuitApplicationHook)();

// A drop on any window: the dropped items as URIs ("text/uri-list"). Local
// file URIs only; a file of another kind than BMP, TIFF, PDF or a score
// document (by its extension, or by its contents when it has none) is
// passed over without a message, as are folders and other URIs. At most
// the queue's 400 files are taken; the queue is then started. Answers 0.
int DragAndDropReceiveHandler(WindowRef window, void* refcon, const std::vector<std::string>& uris);
// The items of a "text/uri-list" text (comment lines and blank lines left
// out).
std::vector<std::string> UrisOfUriList(const std::string& text);
// The local path of a file URI; false for other URIs.
bool PathOfFileUri(const std::string& uri, std::string* path);

// Drops on every window (the display's 'drag' events) go to
// DragAndDropReceiveHandler from now on. Safe to call more than once.
void InstallDropHandler();

// SIGTERM, SIGINT and SIGHUP from now on reach HandleQuitApplication on the
// main loop (once per signal). Safe to call more than once.
void InstallQuitSignals();

#endif
