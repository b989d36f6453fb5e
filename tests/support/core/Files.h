// Whole files for tests, benchmarks and page generators: read in one call,
// written in one call.
#ifndef TALLOWMERE_TESTS_SUPPORT_CORE_FILES_H
#define TALLOWMERE_TESTS_SUPPORT_CORE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Every byte of the file at `path`; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
// Writes the file (replacing it), making its folder first; false when that
// fails.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteFileText(const std::string& path, const std::string& text);

}  // namespace testsupport

#endif
