// Files of the page-image layer: kinds by extension or contents, and opening
// by program path.
#include "platform/SpriteInternal.h"

#include "platform/File.h"

#include <tiffio.h>


namespace {

char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool SameExtension(const char16_t* ext, const char* want) {
  for (; *ext && *want; ++ext, ++want)
    if (LowerAscii(*ext) != char16_t(*want)) return false;
  return *ext == 0 && *want == 0;
}

// The extension of a program path: from the last '.' after the last ':'.
const char16_t* ExtensionOf(const char16_t* path) {
  const char16_t* dot = nullptr;
  for (const char16_t* p = path; *p; ++p) {
    if (*p == u':') dot = nullptr;
    else if (*p == u'.') dot = p;
  }
  return dot;
}

} // namespace

bool SpritePosixPath(const char16_t* path, std::string* out) {
  return File_PosixPath(path, out);
}

FILE* SpriteOpenRead(const char16_t* path) { return path ? Uni_fopen(path, u"rb") : nullptr; }

SpriteFileKind SpriteKindOfFile(const char16_t* path) {
  if (!path) return SpriteFileKind::Other;
  if (const char16_t* ext = ExtensionOf(path)) {
    if (SameExtension(ext, ".bmp")) return SpriteFileKind::Bmp;
    if (SameExtension(ext, ".tif") || SameExtension(ext, ".tiff")) return SpriteFileKind::Tiff;
    return SpriteFileKind::Other;
  }
  // No extension (the page store's own files): the first bytes decide.
  FILE* f = SpriteOpenRead(path);
  if (!f) return SpriteFileKind::Other;
  unsigned char b[4] = {0, 0, 0, 0};
  const size_t n = std::fread(b, 1, 4, f);
  std::fclose(f);
  if (n == 4 && ((b[0] == 0x49 && b[1] == 0x49 && b[2] == 0x2A && b[3] == 0) ||
                 (b[0] == 0x4D && b[1] == 0x4D && b[2] == 0 && b[3] == 0x2A)))
    return SpriteFileKind::Tiff;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return SpriteFileKind::Bmp;
  return SpriteFileKind::Other;
}

void SpriteTiffQuiet() {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
}
