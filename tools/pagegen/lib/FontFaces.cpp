#include "pagegen/lib/FontFaces.h"

#include <map>
#include <string>

namespace pagegen {
namespace {

FT_Library Library() {
  static FT_Library lib = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  return lib;
}

}  // namespace

FT_Face SharedFace(const char* path) {
  static std::map<std::string, FT_Face> faces;
  auto it = faces.find(path);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (Library() == nullptr || FT_New_Face(Library(), path, 0, &face) != 0) face = nullptr;
  faces[path] = face;
  return face;
}

}  // namespace pagegen
