// What the fuzz targets share: a quiet program (alerts answered at once,
// library reports off), a scratch folder of the process for the readers that
// take a path, and a private page store in it.
//
// A target is one file fuzz_<name>.cpp in this folder that defines
// LLVMFuzzerTestOneInput; CMake makes it the program fuzz-<name>, and
// scripts/fuzz seeds and runs it with the others.
#ifndef TALLOWMERE_FUZZ_FUZZSUPPORT_H
#define TALLOWMERE_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once a process: alerts answered with their default item and not printed,
// the resource folder of the source tree, libtiff and the NIFF library
// silent.
void Quiet();
// The process's scratch folder (POSIX), removed at exit.
const std::string& Scratch();
// Writes the bytes as the file `leaf` of the scratch folder; its POSIX path.
std::string WriteScratch(const std::string& leaf, const uint8_t* data, size_t size);
// The program (':') form of a POSIX path.
std::u16string Program(const std::string& posix);
// Makes the scratch folder the work folder, with an empty page store.
void UsePageStore();

}  // namespace fuzz

#endif
