// Where the program's resource folder is: the one lookup that the message
// strings and the engine's data files share.
#ifndef TALLOWMERE_HOST_RESOURCEFOLDER_H
#define TALLOWMERE_HOST_RESOURCEFOLDER_H

#include <string>

namespace host {

// The folder, in this order: the environment variable TALLOWMERE_RESOURCES
// (named explicitly, so used even when it is wrong); ../share/tallowmere
// beside the executable (the installed layout, bin/ and share/ side by side);
// the source tree's resources/ (running from a build folder). The last two
// count only when they hold `probe` (a file or folder name). "" when none
// does.
std::string ResourceFolder(const std::string& probe);

// The folder of the running executable; "" when it cannot be told.
std::string ExecutableFolder();

}  // namespace host

#endif
