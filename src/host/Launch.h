// Handing documents and web addresses to other programs: the desktop's
// handler for a URI (GIO's default application for its scheme or its
// file's content type), and starting a program directly with arguments.
// No shell is ever involved, so quotes, ';' or '$' in an address or a path
// stay inside its one argument.
#ifndef TALLOWMERE_HOST_LAUNCH_H
#define TALLOWMERE_HOST_LAUNCH_H

#include <string>
#include <vector>

namespace host {

// The URI of an absolute POSIX path (file:///...); "" when it is not one.
std::string FileUri(const std::string& posixPath);
// Opens `uri` with the desktop's handler for it; false, with the reason,
// when there is none or it could not be started.
bool OpenWithDesktop(const std::string& uri, std::string* error);
// Starts the program at `path` with `args` and does not wait for it; false,
// with the reason, when it cannot be run.
bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                  std::string* error);

}  // namespace host

#endif
