// Free space on the file system that holds a folder.
//
// Tests replace the measurement to run the low-space warnings without
// filling a disc.
#ifndef TALLOWMERE_HOST_FREESPACE_H
#define TALLOWMERE_HOST_FREESPACE_H

#include <cstdint>
#include <functional>
#include <string>

namespace host {

// Bytes available to this user on the file system of `posixPath` (a file or
// folder, UTF-8); -1 when it cannot be measured.
int64_t FreeBytes(const std::string& posixPath);

// Null restores the real measurement.
void SetFreeSpaceForTesting(std::function<int64_t(const std::string&)> source);

}  // namespace host

#endif
