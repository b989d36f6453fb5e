// File kinds for the open queue.
#include "imageinput/FileTypes.h"

#include <cstdio>
#include <cstring>

#include "platform/File.h"

namespace {

// Sorts files into kinds either by the extension in the path or by the first few bytes of the
// file. SystemFileType tests for a MIDI name first and for headers after that, and
// GetFileExtensionFromContents builds on its answer. Extensions are compared without regard to
// ASCII case. No result is kept, so each content check opens the file afresh, and a file that
// cannot be read counts as having no bytes.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool SameIgnoringCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  // Both texts must end together, so ".tif" does not match ".tiff".
  return i == a.size() && b[i] == 0;
}

// The first `want` bytes of the file; fewer when it is shorter or unreadable.
size_t FirstBytes(const char16_t* path, unsigned char* out, size_t want) {
  FILE* f = path ? Uni_fopen(path, u"rb") : nullptr;
  if (!f) return 0;
  const size_t n = std::fread(out, 1, want, f);
  std::fclose(f);
  return n;
}

// The caller must have read four bytes. The number 42 is stored low byte first after "II" and high
// byte first after "MM".
bool IsTiffHeader(const unsigned char* b) {
  return (b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
         (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42);
}

}  // namespace

// A colon ends a folder name and forgets any dot before it: "Disk:v1.2:scan" gives "", while
// "Disk:a.b.tif" gives ".tif".
std::u16string ExtensionOfPath(const char16_t* path) {
  if (!path) return std::u16string();
  const char16_t* dot = nullptr;
  for (const char16_t* p = path; *p; ++p) {
    if (*p == u':') dot = nullptr;
    else if (*p == u'.') dot = p;
  }
  return dot ? std::u16string(dot) : std::u16string();
}

int FileKindOfExtension(const std::u16string& ext) {
  if (SameIgnoringCase(ext, u".bmp")) return FILEKIND_BMP;
  if (SameIgnoringCase(ext, u".tif") || SameIgnoringCase(ext, u".tiff")) return FILEKIND_TIFF;
  if (SameIgnoringCase(ext, u".pdf")) return FILEKIND_PDF;
  if (SameIgnoringCase(ext, u".opt")) return FILEKIND_SCORE;
  return 0;
}

uint32_t SystemFileType(const char16_t* path) {
  const std::u16string ext = ExtensionOfPath(path);
  // Tested before the file is opened, so a MIDI name decides even when the contents cannot be
  // read.
  if (SameIgnoringCase(ext, u".mid") || SameIgnoringCase(ext, u".midi")) return kFileTypeMidi;
  unsigned char b[8] = {};
  const size_t n = FirstBytes(path, b, sizeof b);
  if (n >= 4 && std::memcmp(b, "MThd", 4) == 0) return kFileTypeMidi;
  if (n >= 8 && std::memcmp(b, "Manscrpt", 8) == 0) return kFileTypeScore;
  if (n >= 4 && IsTiffHeader(b)) return kFileTypeTiff;
  if (n >= 4 && std::memcmp(b, "%PDF", 4) == 0) return kFileTypePdf;
  return 0;
}

const char16_t* TypeHintForFileType(uint32_t type) {
  switch (type) {
    case kFileTypeScore: return u".opt";
    case kFileTypeTiff: return u".tif";
    case kFileTypePdf: return u".pdf";
    default: return u"";
  }
}

void GetFileExtensionFromContents(const char16_t* path, char16_t* out) {
  out[0] = 0;
  const char16_t* ext = u"";
  switch (SystemFileType(path)) {
    case kFileTypeBmp: ext = u".bmp"; break;
    case kFileTypePdf: ext = u".pdf"; break;
    case kFileTypeScore: ext = u".opt"; break;
    case kFileTypeTiff: ext = u".tif"; break;
    default: break;
  }
  // A file typed as MIDI by name also arrives here without an extension, so one named ".mid" that
  // holds a TIFF header still gives ".tif".
  if (!*ext) {
    // The file's own first bytes, in file order; fewer than four are none.
    unsigned char b[4] = {};
    if (FirstBytes(path, b, 4) == 4) {
      if (IsTiffHeader(b)) ext = u".tif";
      else if (std::memcmp(b, "%PDF", 4) == 0) ext = u".pdf";
    }
  }
  int i = 0;
  for (; ext[i]; ++i) out[i] = ext[i];
  out[i] = 0;
}
