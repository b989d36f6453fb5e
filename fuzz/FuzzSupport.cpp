/*
 * Prepares the process for fuzz targets and gives them files on disk. The scratch folder is made
 * on the first call of Scratch and then shared: WriteScratch puts input files there and
 * UsePageStore points ZodedUruraPath at it, in the form Program returns.
 */
#include "FuzzSupport.h"

#include <stdlib.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>

#include "Code/Unicode/Utils/ResStrings.h"
#include "export/niffio/RIFFIO.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"

namespace fuzz {
namespace {

void RemoveScratch() {
  // The error_code form reports failure without throwing, which matters in an exit handler.
  std::error_code ec;
  std::filesystem::remove_all(Scratch(), ec);
}

}  // namespace

void Quiet() {
  static bool done = false;
  if (done) return;
  done = true;
  host::SetAlertBackend([](const host::AlertRequest& r) { return r.defaultItem; });
  ResStrings_UseFolder(TM_SOURCE_DIR "/resources");
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  RIFFIOInstallErrorHandler(nullptr);
}

const std::string& Scratch() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/tm-fuzz-XXXXXX";
    std::string made = mkdtemp(tmpl) ? tmpl : "/tmp";
    return made;
  }();
  // Registered after folder is constructed, so at exit the handler runs before that string is
  // destroyed and can still read it.
  static const bool removed = (std::atexit(RemoveScratch), true);
  (void)removed;
  return folder;
}

std::string WriteScratch(const std::string& leaf, const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/" + leaf;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

std::u16string Program(const std::string& posix) {
  char16_t out[kMaxPathUnits + 1];
  return File_ProgramPath(posix, out, kMaxPathUnits + 1) ? std::u16string(out) : std::u16string();
}

void UsePageStore() {
  std::error_code ec;
  std::filesystem::create_directories(Scratch() + "/ZodedUrura_v5/Transfers", ec);
  const std::u16string work = Program(Scratch());
  size_t i = 0;
  // Copies at most 260 units, leaving index 260 for the terminator.
  for (; i < work.size() && i < 260; ++i) ZodedUruraPath[i] = work[i];
  ZodedUruraPath[i] = 0;
}

}  // namespace fuzz
