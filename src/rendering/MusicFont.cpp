// The music font's symbol table, its selection and the drawing of one
// symbol's character.
//
// The font file is registered with the program's private font set at
// start-up (so its family can be looked up by name like any other) and drawn
// with cairo on its FreeType face, hinting off, so that a glyph's baseline
// origin lands exactly on the anchor: the glyphs are placed in the font by
// their anchor rules, and the text layer's box placement would move them.
#include "rendering/MusicFont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/FontSet.h"
#include "host/Port.h"
#include "host/ResourceFolder.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/TextBytes.h"
#include "rendering/Primitives.h"
#include "rendering/ScoreRenderer.h"

const int MUSICFONT_POINTSIZE[3] = {MUSICFONT_POINTSIZE_LARGE_STAFF,
                                    MUSICFONT_POINTSIZE_SMALL_STAFF,
                                    MUSICFONT_POINTSIZE_SMALL_APPOGG};
const char16_t* const LPCTSTR_TALLOWMERE_FONTNAME = u"Tallowmere Extra";
const char* const MUSICFONT_FILENAME = "TallowmereExtra.otf";

CMusicSymbol* CMusicFont::m_arraySymbol = nullptr;
int CMusicFont::m_nSymbolCount = 0;

namespace {

struct SymbolEntry {
  const char* name;
  uint16_t code;
};

// Table order matters: FindSymbol answers the first entry of a name. The
// last entry, the plus sign of additive time signatures, sits at the free
// code after the time digits.
const SymbolEntry kSymbols[] = {
    {"chead", 65},        {"mhead", 67},        {"sbhead", 69},       {"bhead", 70},
    {"xhead", 71},        {"sharp", 35},        {"flat", 36},         {"dsharp", 37},
    {"dflat", 38},        {"natural", 39},      {"natsharp", 40},     {"natflat", 41},
    {"tclef", 93},        {"aclef", 92},        {"bclef", 91},        {"tab", 107},
    {"tabs", 108},        {"dot", 46},          {"rdot", 46},         {"staccato", 46},
    {"accent", 116},      {"tenuto", 120},      {"plus", 119},        {"upbow", 122},
    {"downbow", 121},     {"fermatau", 118},    {"fermatad", 117},    {"marcatou", 113},
    {"marcatod", 112},    {"staccatissu", 115}, {"staccatissd", 114}, {"harmonic", 111},
    {"xrest", 43},        {"brest", 44},        {"sbrest", 45},       {"mrest", 47},
    {"crest", 48},        {"qrest", 49},        {"sqrest", 50},       {"dsqrest", 51},
    {"hdsqrest", 52},     {"shdsqrest", 53},    {"flagd1", 97},       {"flagd2", 99},
    {"flagd3", 101},      {"flagd4", 103},      {"flagd5", 105},      {"flagu1", 98},
    {"flagu2", 100},      {"flagu3", 102},      {"flagu4", 104},      {"flagu5", 106},
    {"repeatdots", 125},  {"bracket1", 123},    {"clefs8", 78},       {"clefs15", 79},
    {"44", 80},           {"24", 81},           {"timecount0", 90},   {"timecount1", 89},
    {"timecount2", 88},   {"timecount3", 87},   {"timecount4", 86},   {"timecount5", 85},
    {"timecount6", 84},   {"timecount7", 83},   {"timecount8", 82},   {"ts0", 54},
    {"ts1", 55},          {"ts2", 56},          {"ts3", 57},          {"ts4", 58},
    {"ts5", 59},          {"ts6", 60},          {"ts7", 61},          {"ts8", 62},
    {"ts9", 63},          {"pedalengage", 161}, {"pedalrelease", 162}, {"trill", 168},
    {"mordentu", 169},    {"mordentl", 170},    {"turn", 172},        {"turni", 174},
    {"coda", 176},        {"segno", 177},       {"ts+", 64},
};
constexpr int kSymbolCount = int(sizeof kSymbols / sizeof kSymbols[0]);

// The registered face; null when the font is missing.
FT_Library g_library = nullptr;
FT_Face g_face = nullptr;
cairo_font_face_t* g_cairoFace = nullptr;
bool g_registrationTried = false;
int g_selectedPoints = 0;
// The face at the selected size, made once per size: every symbol drawn
// would otherwise ask cairo for it again.
cairo_scaled_font_t* g_scaled = nullptr;
int g_scaledPoints = 0;
// The platform's copy of the family name, length-prefixed.
unsigned char strFontName[64];

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ReleaseFace() {
  if (g_scaled) cairo_scaled_font_destroy(g_scaled);
  g_scaled = nullptr;
  g_scaledPoints = 0;
  if (g_cairoFace) cairo_font_face_destroy(g_cairoFace);  // releases g_face too
  g_cairoFace = nullptr;
  g_face = nullptr;
}

void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Opens the file as the music font: FreeType must read it and it must be
// the family the table's codes belong to.
bool OpenFace(const std::string& path, std::string* why) {
  if (!g_library && FT_Init_FreeType(&g_library) != 0) {
    *why = "FreeType cannot start";
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(g_library, path.c_str(), 0, &face) != 0) {
    *why = "not a font FreeType can read: " + path;
    return false;
  }
  if (!face->family_name || std::strcmp(face->family_name, "Tallowmere Extra") != 0 ||
      FT_Get_Char_Index(face, 65) == 0) {
    FT_Done_Face(face);
    *why = "not the music font: " + path;
    return false;
  }
  cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  static const cairo_user_data_key_t key{};
  if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cf, &key, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cf);
    FT_Done_Face(face);
    *why = "cairo cannot use " + path;
    return false;
  }
  g_face = face;
  g_cairoFace = cf;
  return true;
}

// The face at the selected size: grey anti-aliasing, hinting and metric
// hinting off, so a glyph lands where its outline says at any size.
cairo_scaled_font_t* ScaledFont() {
  if (!g_cairoFace || g_selectedPoints <= 0) return nullptr;
  if (g_scaled && g_scaledPoints == g_selectedPoints) return g_scaled;
  if (g_scaled) cairo_scaled_font_destroy(g_scaled);
  cairo_matrix_t size, ctm;
  cairo_matrix_init_scale(&size, g_selectedPoints, g_selectedPoints);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  g_scaled = cairo_scaled_font_create(g_cairoFace, &size, &ctm, options);
  cairo_font_options_destroy(options);
  g_scaledPoints = g_selectedPoints;
  return g_scaled;
}

// The port pixel of a document point, unrounded, as the world conversions
// map it (y upwards in world units; port rows grow downwards).
void AnchorPixel(double x, double y, double* px, double* py) {
  const double p = CScoreRenderer::GetPrecision();
  *px = p * CScoreRenderer::DocXToRegionX(x);
  *py = -(p * CScoreRenderer::DocYToRegionY(y));
}

// Draws character `code` at port pixel (px, py) in the selected size and the
// current colour, and records the call on the port's recorder.
void DrawGlyphAt(uint16_t code, double px, double py) {
  host::Port* port = GlobalDC;
  if (!port || !CMusicFont::IsAvailable() || g_selectedPoints <= 0) return;
  const FT_UInt index = FT_Get_Char_Index(g_face, code);
  if (index == 0) return;
  const RGBColor c = CurrColour;
  if (host::DrawRecorder* rec = port->Recorder()) {
    host::DrawCall call;
    call.op = "MusicSymbol";
    call.coords = {int(std::floor(px)), int(std::floor(py))};
    call.colour = host::Rgb((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
    call.font = "Tallowmere Extra";
    call.size = g_selectedPoints;
    const char16_t unit = char16_t(code);
    platform::Utf16ToBytes(&unit, 1, &call.text);
    call.hasText = true;
    rec->Record(call);
  }
  cairo_t* cr = port->Context();
  cairo_save(cr);
  cairo_scaled_font_t* font = ScaledFont();
  cairo_set_scaled_font(cr, font);
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
  cairo_glyph_t glyph{index, px, py};
  cairo_text_extents_t ext;
  cairo_scaled_font_glyph_extents(font, &glyph, 1, &ext);
  cairo_show_glyphs(cr, &glyph, 1);
  cairo_restore(cr);
  host::PortRect area;
  area.left = int(std::floor(px + ext.x_bearing)) - 1;
  area.top = int(std::floor(py + ext.y_bearing)) - 1;
  area.right = int(std::ceil(px + ext.x_bearing + ext.width)) + 1;
  area.bottom = int(std::ceil(py + ext.y_bearing + ext.height)) + 1;
  port->Changed(area);
}

// The advance of a character at the selected size, in pixels.
double AdvancePixels(uint16_t code) {
  cairo_scaled_font_t* font = ScaledFont();
  if (!font) return 0;
  const FT_UInt index = FT_Get_Char_Index(g_face, code);
  if (index == 0) return 0;
  cairo_glyph_t glyph{index, 0, 0};
  cairo_text_extents_t ext{};
  cairo_scaled_font_glyph_extents(font, &glyph, 1, &ext);
  return ext.x_advance;
}

}  // namespace

void CMusicSymbol::Init(const char* name, uint16_t code) {
  m_pszName = name;
  m_nChar = code;
}

bool CMusicSymbol::IsCalled(const char* name) const {
  return name && m_pszName && std::strcmp(name, m_pszName) == 0;
}

void CMusicSymbol::Draw(double x, double y, int /*colour*/, int variant) const {
  const uint16_t code = uint16_t(m_nChar + variant);
  const int width = int(AdvancePixels(code)) + 20;
  if (!Rredraw(int(x - 16), int(y - 32), width, 64)) return;
  double px, py;
  AnchorPixel(x, y, &px, &py);
  DrawGlyphAt(code, px, py);
}

void CMusicSymbol::DrawUnscaled(host::Port* /*port*/, int x, int y) const {
  DrawGlyphAt(m_nChar, x, y);
}

void CMusicFont::InitSymbols() {
  if (m_nSymbolCount != 0) return;
  m_arraySymbol = new CMusicSymbol[kSymbolCount];
  for (int i = 0; i < kSymbolCount; i++) m_arraySymbol[i].Init(kSymbols[i].name, kSymbols[i].code);
  m_nSymbolCount = kSymbolCount;
}

void CMusicFont::DeleteSymbols() {
  delete[] m_arraySymbol;
  m_arraySymbol = nullptr;
  m_nSymbolCount = 0;
}

const CMusicSymbol* CMusicFont::FindSymbol(const char* name) {
  for (int i = 0; i < m_nSymbolCount; i++)
    if (m_arraySymbol[i].IsCalled(name)) return &m_arraySymbol[i];
  return nullptr;
}

const CMusicSymbol* CMusicFont::SymbolAt(int index) {
  return index >= 0 && index < m_nSymbolCount ? &m_arraySymbol[index] : nullptr;
}

void CMusicFont::SelectFont(int size, bool unscaled) {
  if (!unscaled) {
    if (size < 0) size = 0;
    if (size > 2) size = 2;
    size = MUSICFONT_POINTSIZE[size];
  }
  MacSelectFont(size, unscaled);
}

void CMusicFont::MacSelectFont(int points, bool unscaled) {
  // The platform names fonts by length-prefixed 8-bit strings.
  size_t n = 0;
  for (const char16_t* p = LPCTSTR_TALLOWMERE_FONTNAME; *p && n + 1 < sizeof strFontName; ++p)
    strFontName[1 + n++] = static_cast<unsigned char>(*p);
  strFontName[0] = static_cast<unsigned char>(n);
  g_selectedPoints = int(CScoreRenderer::GetMacFontSize(points, unscaled));
  // Only a registered font has a family number; without it the symbols
  // draw nothing, so the system font is never asked for music.
  if (IsAvailable()) Font_SetFont(GetFontFromPString(strFontName), 0, g_selectedPoints);
}

int CMusicFont::SelectedPointSize() { return g_selectedPoints; }

void CMusicFont::LoadMusicFont(host::Port*, bool) {}
void CMusicFont::UnloadMusicFont() {}
void CMusicFont::LoadMusicFontInSize(host::Port*, unsigned*, int, int) {}
void CMusicFont::SelectFont(unsigned) {}
void CMusicFont::DeselectFont() {}

std::string CMusicFont::FindFontFile() {
  const std::string leaf = std::string("fonts/") + MUSICFONT_FILENAME;
  const std::string folder = host::ResourceFolder(leaf);
  if (!folder.empty() && IsFile(folder + "/" + leaf)) return folder + "/" + leaf;
#ifdef TM_MUSICFONT_DIR
  const std::string built = std::string(TM_MUSICFONT_DIR) + "/" + MUSICFONT_FILENAME;
  if (IsFile(built)) return built;
#endif
  return "";
}

bool CMusicFont::RegisterFont(const std::string& path) {
  ReleaseFace();
  g_registrationTried = true;
  const std::string file = path.empty() ? FindFontFile() : path;
  std::string why;
  if (file.empty() || !IsFile(file)) {
    why = "no font file " + (file.empty() ? std::string("fonts/") + MUSICFONT_FILENAME : file);
  } else if (OpenFace(file, &why) && !host::AddFontFile(file)) {
    ReleaseFace();
    why = "the font set cannot take " + file;
  }
  if (!g_cairoFace) {
    std::fprintf(stderr,
                 "tallowmere: the music font \"Tallowmere Extra\" is missing (%s); music symbols "
                 "are not drawn\n",
                 why.c_str());
    return false;
  }
  return true;
}

bool CMusicFont::IsAvailable() {
  if (!g_registrationTried) RegisterFont();
  return g_cairoFace != nullptr;
}

bool CMusicFont::HasGlyph(uint16_t code) {
  return IsAvailable() && FT_Get_Char_Index(g_face, code) != 0;
}
