/*
 * Opens FreeType faces and scales them by the height of their capital H; SharedFace owns the faces
 * for the life of the process, so a size set on one holds for every caller sharing it.
 */
#include "pagegen/lib/FontFaces.h"

#include FT_OUTLINE_H

#include <cmath>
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

// Measures the H at a 1000 px em and scales in proportion: an H 700 px tall there and a capheight
// of 35 give an em of 50 px.
bool SetCapHeight(FT_Face face, int capheight) {
  const FT_UInt h = FT_Get_Char_Index(face, 'H');
  if (h == 0 || FT_Set_Char_Size(face, 0, 1000 * 64, 72, 72) != 0) return false;
  if (FT_Load_Glyph(face, h, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_BBox b;
  FT_Outline_Get_CBox(&face->glyph->outline, &b);
  if (b.yMax <= 0) return false;
  const double size = 1000.0 * capheight / (b.yMax / 64.0);
  return FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72) == 0;
}

}  // namespace pagegen
