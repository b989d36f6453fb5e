// The program's own set of fonts: a private fontconfig configuration.
//
// Text must measure and look the same on every machine, so the program never
// looks at the user's fonts. At first use it builds its own FcConfig holding
// only pinned font files from Debian packages:
//   Nimbus Sans (fonts-urw-base35): what "Helvetica" names;
//   Nimbus Roman (fonts-urw-base35): what "Times" names;
//   DejaVu Sans (fonts-dejavu-core): the system font, and what any family
//   the set does not hold falls back to.
// Other files (the music font) join the set with AddFontFile.
//
// Text is laid out by Pango over cairo at 72 dpi, so points are pixels, with
// fixed font options: grey anti-aliasing, no hinting, unhinted metrics.
//
// Layout is not thread-safe: callers hold the drawing lock, as for drawing.
#ifndef TALLOWMERE_HOST_FONTSET_H
#define TALLOWMERE_HOST_FONTSET_H

#include <string>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;

namespace host {

// The family every unknown name falls back to.
extern const char* const kSystemFamily;  // "DejaVu Sans"

// Adds a font file to the set; false when fontconfig cannot read it.
bool AddFontFile(const std::string& path);

// The family a name stands for in the set: itself when the set holds it,
// the pinned family of an alias ("Helvetica", "Times", "Geneva", "Lucida
// Grande"), else "" (the caller falls back to kSystemFamily).
std::string ResolveFamily(const std::string& name);

// Every family the set holds, sorted.
std::vector<std::string> Families();

// The font map and the one layout context over the set (72 dpi, the fixed
// font options).
PangoFontMap* FontMap();
PangoContext* TextContext();

}  // namespace host

#endif
