// Music and text glyphs drawn by name with FreeType.
//
// Fonts are found by file name among the fonts fontconfig knows, then in
// the file lists of the installed Debian packages (LilyPond's Emmentaler
// is not on fontconfig's path). A glyph comes back as grey coverage (0 to
// 255) with its origin: the pen position sits `originx` columns in from the
// left and `originy` rows down from the top. The em of a music font is four
// stave spaces, so a glyph drawn at an em of 4 x spacing pixels fits a
// stave of that spacing.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_GLYPHS_H
#define TALLOWMERE_TOOLS_PAGEGEN_GLYPHS_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pagegen {

struct GreyImage {
  int width = 0, height = 0;
  double originx = 0, originy = 0;
  double advance = 0;  // the pen's step to the next glyph, in pixels
  std::vector<unsigned char> pixels;  // rows, 0 white to 255 black
  int at(int r, int c) const {
    return r >= 0 && r < height && c >= 0 && c < width ? pixels[size_t(r) * width + c] : 0;
  }
};

// The path of an installed font file given its file name ("emmentaler-20.otf"),
// or empty when no installed font has that name.
std::string FindFontFile(const std::string& fileName);

class GlyphSource {
 public:
  GlyphSource();
  ~GlyphSource();
  GlyphSource(const GlyphSource&) = delete;
  GlyphSource& operator=(const GlyphSource&) = delete;

  // Draws the glyph called `name` of the font file at an em of `empx`
  // pixels, turned by `degrees` (anticlockwise). False with a message
  // naming the missing font or glyph.
  bool Draw(const std::string& fontFile, const std::string& name, double empx, double degrees, GreyImage* out,
            std::string* error);
  // The same for a character code of a text font.
  bool DrawChar(const std::string& fontFile, unsigned long code, double empx, double degrees, GreyImage* out,
                std::string* error);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// Pastes b into a at b's origin placed `dx` right of a's origin (the
// origin of a stays); the ink is the darker of the two.
void Append(GreyImage* a, const GreyImage& b, double dx);

struct Bitmap;

// Inks glyph g (thresholded at half) into layer with its origin's row at
// `row` and its ink starting at column `col`; false with nothing inked,
// else the ink's box in box[0..3] (left, top, right, bottom; right and
// bottom excluded).
bool InkGlyph(const GreyImage& g, double row, double col, Bitmap* layer, int box[4]);

}  // namespace pagegen

#endif
