// The music font: the table of named symbols of "Tallowmere Extra", font
// selection at the size that fits the stave and the zoom, and drawing one
// symbol's character at its anchor point.
//
// The drawing code never uses character codes: it names a symbol ("chead",
// "sharp", "tclef" ...) and the table gives the character. Each glyph of the
// font is placed so that its anchor rule (tools/musicfont/manifest.tsv) holds
// at the character's baseline origin: heads left- or right-aligned to the
// anchor, clefs on their line, time digits standing on it.
//
// Edge cases:
//  - a name that is not in the table draws nothing and reports nothing;
//  - without the font file (not found or not loadable) one message is given
//    at start-up and every symbol draws nothing;
//  - a size index outside 0..2 is held to 0..2;
//  - after DeleteSymbols, FindSymbol answers null until InitSymbols runs.
#ifndef TALLOWMERE_RENDERING_MUSICFONT_H
#define TALLOWMERE_RENDERING_MUSICFONT_H

#include <cstdint>
#include <string>

namespace host {
class Port;
}

// Point sizes by size index: a normal stave, a small stave or a grace note,
// a grace note on a small stave. AUTO takes the renderer's current index.
constexpr int MUSICFONT_POINTSIZE_LARGE_STAFF = 72;
constexpr int MUSICFONT_POINTSIZE_SMALL_STAFF = 48;
constexpr int MUSICFONT_POINTSIZE_SMALL_APPOGG = 32;
constexpr int MUSICFONT_POINTSIZE_AUTO = -1;
extern const int MUSICFONT_POINTSIZE[3];

// The family name of the music font ("Tallowmere Extra"), UTF-16.
extern const char16_t* const LPCTSTR_TALLOWMERE_FONTNAME;

// The name of the font file that the build makes and start-up registers.
extern const char* const MUSICFONT_FILENAME;

// One entry of the table: a constant name (not owned) and its character.
class CMusicSymbol {
 public:
  void Init(const char* name, uint16_t code);
  bool IsCalled(const char* name) const;  // exact, case-sensitive

  // Draws the character (code + variant) with its baseline origin at the
  // document point (x, y) in the current colour, in the font selected last.
  // The colour argument has no effect.
  void Draw(double x, double y, int colour, int variant) const;
  // Draws the character at the port position (x, y): no mapping, no zoom.
  // The port is not used; drawing goes to the current port.
  void DrawUnscaled(host::Port* port, int x, int y) const;

  const char* Name() const { return m_pszName; }
  uint16_t Code() const { return m_nChar; }

 private:
  const char* m_pszName = nullptr;
  uint16_t m_nChar = 0;
};

class CMusicFont {
 public:
  // Builds the table of the named symbols, once; again after DeleteSymbols.
  static void InitSymbols();
  static void DeleteSymbols();
  // The first entry with that name; null when none (or no table).
  static const CMusicSymbol* FindSymbol(const char* name);

  // With unscaled clear, size is a size index (held to 0..2); with it set,
  // size is a point size already.
  static void SelectFont(int size, bool unscaled);
  // Makes the music font the port's font at int(GetMacFontSize(points,
  // unscaled)) points.
  static void MacSelectFont(int points, bool unscaled);
  // The point size that the last selection asked for (0 before any).
  static int SelectedPointSize();

  // The font is registered once and selected by name whenever it is
  // needed: these do nothing.
  static void LoadMusicFont(host::Port* port, bool flag);
  static void UnloadMusicFont();
  static void LoadMusicFontInSize(host::Port* port, unsigned* handle, int a, int b);
  static void SelectFont(unsigned handle);
  static void DeselectFont();

  // Start-up: registers the font file with the program's private font set.
  // An empty path looks in the usual places (FindFontFile). A font that is
  // missing or not loadable gives one message (on stderr through the alert
  // service) and leaves every symbol drawing nothing. Returns availability.
  static bool RegisterFont(const std::string& path = "");
  static bool IsAvailable();
  // Whether the registered font has a glyph at the character code.
  static bool HasGlyph(uint16_t code);
  // The font file: the resource folder's "fonts/" first, then the build
  // tree where the build makes it. "" when neither holds it.
  static std::string FindFontFile();

  static int SymbolCount() { return m_nSymbolCount; }
  static const CMusicSymbol* SymbolAt(int index);

  static CMusicSymbol* m_arraySymbol;
  static int m_nSymbolCount;
};

// Draws one music-font symbol (the name as the table gives it) at the
// document point (x, y). The fourth argument and the colour map have no
// effect. With variant set, the character one above the symbol's own is
// drawn. size is a size index or MUSICFONT_POINTSIZE_AUTO. The small "dot"
// on the screen up to zoom 1.5 is a plotted point.
void SSpriteOp(const char* name, double x, double y, int unused, const char* map, bool variant,
               int size);

// CScoreRenderer::DrawSprite (declared with the renderer, defined beside
// SSpriteOp in Sprites.cpp) culls: SSpriteOp only when printing or when the
// anchor, truncated to integers, lies in the widened redraw region.

#endif
