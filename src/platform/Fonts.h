// Fonts and text drawing in the current port (GlobalDC).
//
// Text is UTF-16, drawn and measured by Pango over the program's own font
// set (host/FontSet.h) at 72 dpi, so a size in points is a size in pixels.
// Coordinates here are window pixels with y growing downwards, unlike the
// GFX_ primitives.
//
// Family numbers: 0 is the system font (DejaVu Sans); GetFontFromPString
// hands out the others, one number per family of the set, stable for the
// run. A family number the layer does not know draws in the system font.
//
// Font handles (font2_block) are small numbers handed out in claim order
// from 0; there are 33 of them (0-32), claimed once at start-up.
#ifndef TALLOWMERE_PLATFORM_FONTS_H
#define TALLOWMERE_PLATFORM_FONTS_H

#include <cstdint>
#include <string>

#include "platform/Gfx.h"

typedef int font2_block;

// The number of handles there are.
constexpr int kFontHandles = 33;
// What GetFontFromPString answers for a name the set does not hold.
constexpr int16_t kInvalidFontFamily = -1;

// QuickDraw style bits Font_SetFont understands.
enum : int { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4 };

// The handles claimed at start-up, in claim order: channelfont is 0 and
// lyricfont 32.
extern font2_block channelfont, bserif10, sansserif12, sansserif14, sansserif18,
    bsansserif12, bsansserif14, bsansserif18, isansserif12, isansserif14,
    isansserif18, bisansserif12, bisansserif14, bisansserif18, serif12, serif14,
    serif18, bserif12, bserif14, bserif18, iserif12, iserif14, iserif18,
    biserif12, biserif12j, biserif14, biserif18, clickfont, tabfont, smalltab,
    bigtab, gtrfret, lyricfont;

// Stores the next handle number in *handle and answers 0. Once all 33 are
// out, a claim is refused: *handle is left alone and the answer is -1.
int Font2_ClaimFont(font2_block* handle);
// Claims the 33 start-up handles in order, once (later calls do nothing).
void Font2_ClaimStartupFonts();

// Sets the current port's family, style bits and size. Answers 0.
int Font_SetFont(int family, int style, int size);
// The family number of a length-prefixed name (system code page). A name
// the set does not hold gives kInvalidFontFamily and one logged message per
// name; text set in it draws in the system font.
int16_t GetFontFromPString(const unsigned char* name);
// The family name of a number ("DejaVu Sans" for 0 and unknown numbers).
std::string FontFamilyName(int family);

// Draws the text with its box as a text engine places it: a leading space
// is laid out before the text so that the text itself starts at x + 1, and
// the box's top lies 13/16 of the line height above y. Current port's font
// and text colour. A null or empty text draws nothing. Answers 0.
int Font_TextOut(int x, int y, const char16_t* text);
// Font_TextOut(x, y, text); the port and length are not used.
int UniTextOut(host::Port* port, int x, int y, const char16_t* text, int length);
// The current port's text colour; the port argument is not used.
void SetTextColor(host::Port* port, RGBColor colour);

struct SIZE {
  int cx;
  int cy;
};
// The width in pixels of the whole text, as Font_TextOut draws it, in the
// current port's font; *size gets the width and height 0 (size may be
// null). A null text measures 0. The port and length are not used.
int UniGetTextExtentPoint32(host::Port* port, const char16_t* text, int length, SIZE* size);

#endif
