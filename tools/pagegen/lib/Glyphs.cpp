/*
 * Turns a font file name and a glyph name or character code into grey coverage, then joins such
 * images or inks them into a bitmap. Both drawing methods take a face from Impl::Face, which finds
 * the file through FindFontFile and keeps the opened face, look up the glyph's index and hand it
 * to Impl::Render. Append and InkGlyph work only on the finished images and line them up by the
 * origins Render stores. Paths are remembered for the whole process, faces only as long as their
 * GlyphSource.
 */
#include "pagegen/lib/Glyphs.h"

#include "pagegen/lib/Bitmap.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fstream>

namespace pagegen {

namespace {

// Demands a slash right before the name, so "/f/a.otf" matches "a.otf" but "/f/ba.otf" does not.
// The strict size test comes first and keeps that slash's index in range.
bool EndsWithName(const std::string& path, const std::string& name) {
  return path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
         path[path.size() - name.size() - 1] == '/';
}

std::string FromFontconfig(const std::string& fileName) {
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return found;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* set = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, set);
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont && found.empty(); ++i) {
      // The pattern owns this string, so a match is copied into found before the font set is
      // destroyed.
      FcChar8* file = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
          EndsWithName(reinterpret_cast<const char*>(file), fileName))
        found = reinterpret_cast<const char*>(file);
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(set);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

// The installed packages' file lists, sorted by name so the answer does not
// depend on the order of the folder.
std::string FromPackageLists(const std::string& fileName) {
  const std::string folder = "/var/lib/dpkg/info";
  std::vector<std::string> lists;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".list") == 0) lists.push_back(n);
    }
    closedir(d);
  }
  std::sort(lists.begin(), lists.end());
  for (const std::string& l : lists) {
    std::ifstream in(folder + "/" + l);
    std::string line;
    // A package list can name a file that is no longer there, so a match counts only if it opens;
    // otherwise the search goes on.
    while (std::getline(in, line))
      if (EndsWithName(line, fileName) && std::ifstream(line).good()) return line;
  }
  return "";
}

}  // namespace

std::string FindFontFile(const std::string& fileName) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(fileName);
  if (it != cache.end()) return it->second;
  std::string path = FromFontconfig(fileName);
  if (path.empty()) path = FromPackageLists(fileName);
  // A miss is stored too, as an empty path, so a font installed while the process runs is not
  // noticed after a failed search.
  cache[fileName] = path;
  return path;
}

struct GlyphSource::Impl {
  FT_Library library = nullptr;
  std::map<std::string, FT_Face> faces;

  FT_Face Face(const std::string& fontFile, std::string* error) {
    auto it = faces.find(fontFile);
    if (it != faces.end()) return it->second;
    const std::string path = FindFontFile(fontFile);
    if (path.empty()) {
      *error = "font " + fontFile + " is not installed (scripts/install-deps installs it)";
      return nullptr;
    }
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      *error = "cannot open the font " + path;
      return nullptr;
    }
    // Only opened faces are kept: after a failed open the next call tries FreeType again.
    faces[fontFile] = face;
    return face;
  }

  bool Render(FT_Face face, FT_UInt index, double empx, double degrees, GreyImage* out, std::string* error) {
    // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel: an em of 80 px is passed as
    // 5120.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(empx * 64)), 72, 72) != 0) {
      *error = "cannot size the font";
      return false;
    }
    const double a = degrees * 3.14159265358979323846 / 180;
    FT_Matrix m;
    // The matrix is 16.16 fixed point with y upward, so positive angles turn anticlockwise: at 90
    // degrees xy is -65536 and yx 65536, which takes (1, 0) to (0, 1).
    m.xx = FT_Fixed(std::lround(std::cos(a) * 65536));
    m.xy = FT_Fixed(std::lround(-std::sin(a) * 65536));
    m.yx = FT_Fixed(std::lround(std::sin(a) * 65536));
    m.yy = m.xx;
    FT_Vector pen = {0, 0};
    // The transform stays on the cached face, so it is set for every glyph, even at 0 degrees;
    // otherwise the last angle would carry over.
    FT_Set_Transform(face, &m, &pen);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      *error = "cannot draw a glyph";
      return false;
    }
    const FT_Bitmap& b = face->glyph->bitmap;
    out->width = int(b.width);
    out->height = int(b.rows);
    // bitmap_left runs from the pen to the bitmap's left edge, hence the sign change; bitmap_top
    // already counts down from the top row to the baseline.
    out->originx = -face->glyph->bitmap_left;
    out->originy = face->glyph->bitmap_top;
    out->advance = face->glyph->advance.x / 64.0;
    out->pixels.assign(size_t(out->width) * size_t(out->height), 0);
    // Rows are copied one by one because FreeType's pitch may be larger than the width.
    for (int r = 0; r < out->height; ++r)
      for (int c = 0; c < out->width; ++c) out->pixels[size_t(r) * out->width + c] = b.buffer[r * b.pitch + c];
    return true;
  }
};

GlyphSource::GlyphSource() : m(new Impl) {
  if (FT_Init_FreeType(&m->library) != 0) m->library = nullptr;
}

GlyphSource::~GlyphSource() {
  // Faces go before the library, since FT_Done_FreeType also frees the faces still open in it.
  for (auto& f : m->faces) FT_Done_Face(f.second);
  if (m->library != nullptr) FT_Done_FreeType(m->library);
}

bool GlyphSource::Draw(const std::string& fontFile, const std::string& name, double empx, double degrees,
                       GreyImage* out, std::string* error) {
  FT_Face face = m->Face(fontFile, error);
  if (face == nullptr) return false;
  FT_UInt index = FT_Get_Name_Index(face, const_cast<FT_String*>(name.c_str()));
  if (index == 0) {
    *error = "font " + fontFile + " has no glyph " + name;
    return false;
  }
  return m->Render(face, index, empx, degrees, out, error);
}

bool GlyphSource::DrawChar(const std::string& fontFile, unsigned long code, double empx, double degrees,
                           GreyImage* out, std::string* error) {
  FT_Face face = m->Face(fontFile, error);
  if (face == nullptr) return false;
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0) {
    *error = "font " + fontFile + " has no character " + std::to_string(code);
    return false;
  }
  return m->Render(face, index, empx, degrees, out, error);
}

// With a 10 wide at originx 2, b 6 wide at originx 1 and dx 12, bx is 13 and the union spans
// columns 0 to 19.
void Append(GreyImage* a, const GreyImage& b, double dx) {
  // b's left edge in a's columns, and the rows of the two origins aligned.
  const int bx = int(std::lround(a->originx + dx - b.originx));
  const int by = int(std::lround(a->originy - b.originy));
  // Negative when b reaches left of or above a; subtracting them below moves a's origin by the
  // same amount, so it stays on the same ink.
  const int left = std::min(0, bx), top = std::min(0, by);
  const int right = std::max(a->width, bx + b.width), bottom = std::max(a->height, by + b.height);
  GreyImage u;
  u.width = right - left;
  u.height = bottom - top;
  u.originx = a->originx - left;
  u.originy = a->originy - top;
  u.pixels.assign(size_t(u.width) * size_t(u.height), 0);
  // at() gives 0 outside an image, so the gaps between the two come out white.
  for (int r = 0; r < u.height; ++r)
    for (int c = 0; c < u.width; ++c)
      u.pixels[size_t(r) * u.width + c] =
          (unsigned char)std::max(a->at(r + top, c + left), b.at(r + top - by, c + left - bx));
  *a = u;
}

bool InkGlyph(const GreyImage& g, double row, double col, Bitmap* layer, int box[4]) {
  // The box starts inverted, so r is still -1 after the scan when no pixel reaches 128; box and
  // layer are then left untouched.
  int l = g.width, t = g.height, r = -1, b = -1;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.pixels[size_t(y) * g.width + x] >= 128) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  if (r < 0) return false;
  // Rows align by the origin but columns by the first inked column, so originx plays no part: with
  // l = 2, r = 6 and col = 100, left is 98 and the box runs from 100 to 105.
  const int top = int(std::lround(row - g.originy)), left = int(std::lround(col)) - l;
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x)
      if (g.pixels[size_t(y) * g.width + x] >= 128) layer->set(top + y, left + x);
  box[0] = left + l, box[1] = top + t, box[2] = left + r + 1, box[3] = top + b + 1;
  return true;
}

}  // namespace pagegen
