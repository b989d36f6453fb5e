// Font faces opened once a process (the renderers of text and glyph pages
// ask by path and keep the answer for every later call), sized by their
// capital height.
#ifndef TALLOWMERE_TOOLS_PAGEGEN_FONTFACES_H
#define TALLOWMERE_TOOLS_PAGEGEN_FONTFACES_H

#include <ft2build.h>
#include FT_FREETYPE_H

namespace pagegen {

// The face of the font file at path, or null when FreeType or the file
// cannot be opened (asked again, the same answer without a retry).
FT_Face SharedFace(const char* path);

// Sizes face so that its capital H stands capheight pixels tall (72 dpi,
// unhinted); false when the face has no H or cannot be sized.
bool SetCapHeight(FT_Face face, int capheight);

}  // namespace pagegen

#endif
