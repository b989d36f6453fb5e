// The line renderer: FreeType outlines, a light degradation, 1 bit.
#include "LineRender.h"

#include "pagegen/lib/FontFaces.h"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>

namespace linerender {
namespace {

// Draws words into a 1-bit line image and records the box of each word as the truth to check a
// reader against. MakeLine and MakeLongLine pick phrases, a font and a cap height from a seeded
// generator and pass them to RenderWords, which places the glyphs, thresholds their grey and crops
// to the ink. Between those steps text is held in one-byte codes: Codes makes them from UTF-8,
// Unicode turns them back for glyph lookup, and Utf8 does so for TruthJson.
struct FontFile {
  const char* name;
  const char* path;
};

// No face is in both tables, so held-out lines show shapes that the training lines do not. A font
// is drawn modulo the table's length, so adding an entry changes which font a given seed gets.
const FontFile kTraining[] = {
    {"Nimbus Roman", "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"},
    {"Nimbus Roman Italic", "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf"},
    {"C059", "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf"},
    {"P052", "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf"},
    {"TeX Gyre Termes", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf"},
    {"TeX Gyre Schola Bold", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-bold.otf"},
    {"Nimbus Sans", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"},
    {"TeX Gyre Heros", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf"},
    {"Liberation Sans Bold", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
};
const FontFile kHeldOut[] = {
    {"Liberation Serif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"Liberation Serif Italic", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"},
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"DejaVu Sans Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
};

// Lyric phrases, syllables split with "-".
const char* const kLyricList[] = {
    "Ky- ri- e e- lei- son", "Chri- ste e- lei- son", "Glo- ri- a in ex- cel- sis De- o",
    "et in ter- ra pax ho- mi- ni- bus", "A- ve Ma- ri- a", "Sanc- tus, sanc- tus", "Ag- nus De- i",
    "Si- lent night, ho- ly night", "all is calm, all is bright", "Hark! the her- ald an- gels sing",
    "Joy to the world, the Lord is come", "O come, all ye faith- ful", "joy- ful and tri- um- phant",
    "Ho- ly, ho- ly, ho- ly", "Lord God Al- migh- ty", "A- maz- ing grace, how sweet the sound",
    "that saved a wretch like me", "Once in roy- al Da- vid's ci- ty", "stood a low- ly cat- tle shed",
    "The first No- el the an- gel did say", "Good King Wen- ces- las looked out", "on the Feast of Ste- phen",
    "Deck the halls with boughs of hol- ly", "While shep- herds watched their flocks by night",
    "In the bleak mid- win- ter", "frost- y wind made moan", "Drink to me on- ly with thine eyes",
    "Where the bee sucks, there suck I", "Sum- mer is i- cu- men in", "Lhu- de sing cuc- cu",
    "Now is the month of May- ing", "when mer- ry lads are play- ing", "Fa la la la la",
    "The wa- ter is wide, I can- not get o'er", "Scar- bo- rough Fair", "pars- ley, sage, rose- ma- ry and thyme",
    "Green- sleeves was all my joy", "Ode to Joy", "Freu- de, schö- ner Göt- ter- fun- ken",
    "Tol- li- te hos- ti- as", "Lau- da- te Do- mi- num", "Be- ne- dic- tus qui ve- nit",
};
const char* const kExpressionList[] = {
    "Allegro moderato", "cresc.", "dolce", "pizz.", "arco", "rit.", "a tempo", "Andante", "dim.",
    "poco a poco", "espressivo", "legato", "sempre", "Largo", "Presto", "con moto", "Adagio",
    "Allegretto", "Andantino", "rall.", "accel.", "sostenuto", "cantabile", "marcato", "tranquillo",
    "Moderato", "Vivace", "Lento", "molto rit.", "sotto voce", "con brio", "leggiero", "staccato",
    "simile", "morendo", "Tempo I", "Maestoso", "Grave", "agitato", "animato",
};
// MakeLine takes each entry as one word without splitting it, so an entry must not contain a
// space.
const char* const kChordList[] = {
    "C", "Am7", "F#m7b5", "Bb/D", "G7", "Dm", "Em", "F", "A7", "D7", "Cmaj7", "Gm", "E7", "Bb",
    "Eb", "C/E", "G/B", "Am", "Dm7", "Fmaj7", "B7", "Ab", "F#", "Bm", "C7", "Gsus4", "Edim", "A",
    "D", "E", "Cm", "Fm", "Bbm", "Ebmaj7", "D/F#", "A/C#", "G", "Em7", "Bm7", "C#m",
};
const char* const kTitleList[] = {
    "Sonata in G Major", "The Holly and the Ivy", "Three Songs for Voice and Piano", "Prelude and Fugue",
    "Ave Verum Corpus", "Minuet", "Concerto for Violin", "First Movement", "Hymn for Evening",
    "Suite No. 2", "The Lark Ascending", "Variations on a Theme", "Nocturne", "Christmas Carols",
    "Songs of the Sea", "Sinfonia", "Four Seasons", "Psalm 23", "Evening Prayer", "A Song of Praise",
};

// A splitmix64 generator: the state moves on by an odd constant at each call and the output is a
// scrambled copy of it. Each call uses up one draw, so a draw added or removed anywhere shifts the
// ones after it.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 7) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be positive. below(1) is always 0 but still uses up a draw.
  int below(int n) { return int(next() % uint64_t(n)); }
  // The top 53 bits fill a double's precision exactly, giving a value from 0 up to but not
  // including 1.
  double uniform() { return double(next() >> 11) / double(1ull << 53); }
};

// Engine codes of a UTF-8 text (Latin-1, the sharp and flat signs).
std::string Codes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t u = c;
    int len = 1;
    // The lead byte gives the sequence length and its own payload bits. "ö" is C3 B6: 3 from the
    // lead, then 3 * 64 + 54 = 246.
    if (c >= 0xF0) { u = c & 7; len = 4; }
    else if (c >= 0xE0) { u = c & 15; len = 3; }
    else if (c >= 0xC0) { u = c & 31; len = 2; }
    // The size test keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k < len && i + size_t(k) < utf8.size(); ++k) u = (u << 6) | (utf8[i + size_t(k)] & 63);
    i += size_t(len);
    // These three signs lie above 255, so they take codes from the range Latin-1 leaves to control
    // characters. Other characters above 255 are dropped.
    if (u == 0x266F) out += char(135);
    else if (u == 0x266D) out += char(136);
    else if (u == 0x2019) out += char(145);
    else if (u < 256) out += char(u);
  }
  return out;
}

// The inverse of Codes for one character; a sign added to one must be added to the other.
uint32_t Unicode(unsigned char c) {
  switch (c) {
    case 135: return 0x266F;
    case 136: return 0x266D;
    case 145: return 0x2019;
    default: return c;
  }
}

// Runs of spaces yield no empty words, and hyphens stay with their syllable: "Ky- ri- e" gives
// "Ky-", "ri-" and "e".
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (c == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

}  // namespace

// The names are indexed by kind, so their order must follow the kinds' values. A number out of
// range gives "?".
const char* KindName(int kind) {
  static const char* const names[kNKinds] = {"lyrics", "expressions", "chords", "titles"};
  return kind >= 0 && kind < kNKinds ? names[kind] : "?";
}

int KindMode(int kind) { return kind == kLyrics ? 0 : kind == kChords ? 2 : 1; }

int NFonts(int heldout) {
  return heldout ? int(sizeof kHeldOut / sizeof kHeldOut[0]) : int(sizeof kTraining / sizeof kTraining[0]);
}

// The words hold one-byte codes, not UTF-8. Fails only when the face cannot be opened or sized,
// and then sets the error and leaves the line alone. The caller sets the line's kind, which is not
// touched here.
bool RenderWords(const std::vector<std::string>& words, int heldout, int font, int capheight, uint64_t seed,
                 Line* out, std::string* error) {
  // The index wraps round the chosen table, so font may exceed its length but must not be
  // negative.
  const FontFile& ff = heldout ? kHeldOut[font % NFonts(1)] : kTraining[font % NFonts(0)];
  FT_Face face = pagegen::SharedFace(ff.path);
  if (face == nullptr || !pagegen::SetCapHeight(face, capheight)) {
    *error = std::string("cannot open the font ") + ff.path + " (scripts/install-deps installs it)";
    return false;
  }
  Rng rng(seed ^ 0x5bd1e995u);
  // The canvas is roomy because it is cropped later. A cap height of 24 gives a margin of 14, a
  // height of 76 and a baseline at 41, which leaves 35 rows for descenders.
  const int margin = 6 + capheight / 3;
  const int height = capheight * 2 + 2 * margin;
  const int baseline = margin + capheight + capheight / 8;
  const FT_UInt space = FT_Get_Char_Index(face, ' ');
  // FreeType advances are in 1/64 pixel. A third of the cap height stands in when the font has no
  // usable space glyph.
  long spaceadv = 64L * capheight / 3;
  if (space != 0 && FT_Load_Glyph(face, space, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
    spaceadv = face->glyph->advance.x;
  // A glyph's coverage from 0 to 1, placed on the uncropped canvas, with the index of its word.
  // The grey is copied because the face's single glyph slot is overwritten by the next load.
  struct Placed {
    int x, y, w, h, word;
    std::vector<float> grey;
  };
  std::vector<Placed> placed;
  long pen = 64L * margin;
  for (size_t wi = 0; wi < words.size(); ++wi) {
    // Starting again at 0 for each word keeps kerning from reaching across the gap between words.
    FT_UInt prev = 0;
    for (unsigned char c : words[wi]) {
      const FT_UInt gi = FT_Get_Char_Index(face, Unicode(c));
      // Index 0 means the font lacks the character. It is skipped without moving the pen.
      if (gi == 0) continue;
      if (prev != 0 && FT_HAS_KERNING(face)) {
        FT_Vector k;
        if (FT_Get_Kerning(face, prev, gi, FT_KERNING_UNFITTED, &k) == 0) pen += k.x;
      }
      prev = gi;
      if (FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        continue;
      const FT_Bitmap& b = face->glyph->bitmap;
      // The pen keeps its fraction and only the position drawn is cut to whole pixels, so rounding
      // does not build up along the line: a pen at 1000 draws at pixel 15. bitmap_top counts
      // upwards from the baseline, hence the subtraction.
      Placed p{int(pen >> 6) + face->glyph->bitmap_left, baseline - face->glyph->bitmap_top, int(b.width), int(b.rows),
               int(wi), {}};
      p.grey.resize(size_t(p.w) * p.h);
      // Rows in the FreeType buffer are pitch bytes apart, which may be more than the glyph's
      // width.
      for (int r = 0; r < p.h; ++r)
        for (int c2 = 0; c2 < p.w; ++c2) p.grey[size_t(r) * p.w + c2] = b.buffer[r * b.pitch + c2] / 255.0f;
      pen += face->glyph->advance.x;
      placed.push_back(std::move(p));
    }
    // Words stand a space and a little more apart, as set music text does.
    pen += spaceadv + 64L * rng.below(1 + capheight / 8);
  }
  const int width = int(pen >> 6) + margin;
  // grey adds up the coverage of all glyphs and decides what is ink; best holds the strongest
  // single coverage and decides which word owns the pixel.
  std::vector<float> grey(size_t(width) * height, 0.0f), best(size_t(width) * height, 0.0f);
  std::vector<int> owner(size_t(width) * height, -1);
  for (const Placed& p : placed)
    for (int r = 0; r < p.h; ++r)
      for (int c = 0; c < p.w; ++c) {
        const int y = p.y + r, x = p.x + c;
        // Parts of a glyph that reach beyond the canvas are clipped.
        if (y < 0 || y >= height || x < 0 || x >= width) continue;
        const float v = p.grey[size_t(r) * p.w + c];
        const size_t at = size_t(y) * width + x;
        grey[at] = std::min(1.0f, grey[at] + v);
        // On equal coverage the earlier glyph keeps the pixel, and zero coverage never claims one.
        if (v > best[at]) {
          best[at] = v;
          owner[at] = p.word;
        }
      }
  // One threshold between 0.35 and 0.5 for the whole line; a lower one makes heavier strokes.
  const double threshold = 0.35 + 0.15 * rng.uniform();
  out->image = pagegen::Bitmap(width, height);
  out->words.assign(words.size(), Word());
  // The boxes start inside out so that the first ink pixel sets all four edges. Right and bottom
  // are one past the last ink pixel. A word with no ink keeps r at -1, which the test below relies
  // on.
  std::vector<int> l(words.size(), width), t(words.size(), height), r(words.size(), -1), b(words.size(), -1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = size_t(y) * width + x;
      if (grey[at] <= threshold) continue;
      out->image.set(y, x);
      const int w = owner[at];
      if (w < 0) continue;
      l[size_t(w)] = std::min(l[size_t(w)], x);
      r[size_t(w)] = std::max(r[size_t(w)], x + 1);
      t[size_t(w)] = std::min(t[size_t(w)], y);
      b[size_t(w)] = std::max(b[size_t(w)], y + 1);
    }
  // The line image is the box of its ink, as text finding cuts it from the
  // page.
  int il = width, it = height, ir = 0, ib = 0;
  for (size_t w = 0; w < words.size(); ++w)
    if (r[w] > 0) {
      il = std::min(il, l[w]);
      it = std::min(it, t[w]);
      ir = std::max(ir, r[w]);
      ib = std::max(ib, b[w]);
    }
  // With no ink at all the canvas stays uncropped, and the offsets go back to 0 to match.
  if (ir > il && ib > it) {
    pagegen::Bitmap cropped(ir - il, ib - it);
    for (int y = it; y < ib; ++y)
      for (int x = il; x < ir; ++x)
        if (out->image.get(y, x)) cropped.set(y - it, x - il);
    out->image = cropped;
  } else {
    il = it = 0;
  }
  // Moves the boxes into the cropped image. A word with no ink stays inside out, so ScoreLine
  // finds no overlap for it.
  for (size_t w = 0; w < words.size(); ++w) {
    out->words[w].text = words[w];
    out->words[w].left = l[w] - il;
    out->words[w].top = t[w] - it;
    out->words[w].right = r[w] - il;
    out->words[w].bottom = b[w] - it;
  }
  out->font = ff.name;
  out->heldout = heldout;
  out->capheight = capheight;
  // Counted from the top row of the cropped image, like the boxes.
  out->baseline = baseline - it;
  return true;
}

// The kind and heldout go into the generator's seed, so one seed gives a different line for each
// combination. With kinds 0 to 3 and heldout 0 or 1 they add at most 22, less than the 31 between
// neighbouring seeds.
bool MakeLine(int kind, int heldout, uint64_t seed, Line* out, std::string* error) {
  Rng rng(seed * 31 + uint64_t(kind) * 7 + uint64_t(heldout));
  std::vector<std::string> words;
  auto pick = [&](const char* const* list, int n) { return std::string(list[rng.below(n)]); };
  if (kind == kLyrics) {
    for (const std::string& w : Split(pick(kLyricList, int(sizeof kLyricList / sizeof kLyricList[0])))) words.push_back(Codes(w));
  } else if (kind == kExpressions) {
    for (const std::string& w : Split(pick(kExpressionList, int(sizeof kExpressionList / sizeof kExpressionList[0]))))
      words.push_back(Codes(w));
  } else if (kind == kChords) {
    // One to three chords, drawn separately, so a chord can repeat.
    const int n = 1 + rng.below(3);
    for (int i = 0; i < n; ++i) words.push_back(Codes(pick(kChordList, int(sizeof kChordList / sizeof kChordList[0]))));
  } else {
    for (const std::string& w : Split(pick(kTitleList, int(sizeof kTitleList / sizeof kTitleList[0])))) words.push_back(Codes(w));
  }
  const int font = rng.below(NFonts(heldout));
  // Cap heights run from 15 to 40 pixels.
  const int capheight = 15 + rng.below(26);
  out->kind = kind;
  return RenderWords(words, heldout, font, capheight, rng.next(), out, error);
}

// Strings lyric phrases together until there are exactly n words, cutting the last phrase short.
// For n = 8, "A- ve Ma- ri- a" gives five and the next phrase adds its first three. An n of 0 or
// less gives a blank image.
bool MakeLongLine(int n, int heldout, uint64_t seed, Line* out, std::string* error) {
  Rng rng(seed * 131 + uint64_t(heldout));
  std::vector<std::string> words;
  while (int(words.size()) < n)
    for (const std::string& w : Split(kLyricList[rng.below(int(sizeof kLyricList / sizeof kLyricList[0]))]))
      if (int(words.size()) < n) words.push_back(Codes(w));
  out->kind = kLyrics;
  return RenderWords(words, heldout, rng.below(NFonts(heldout)), 15 + rng.below(26), rng.next(), out, error);
}

std::string Utf8(const std::string& codes) {
  std::string out;
  for (unsigned char c : codes) {
    const uint32_t u = Unicode(c);
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 63));
    } else {
      // Three bytes are enough, as the highest character Unicode returns is 0x266F. Code 135
      // becomes E2 99 AF.
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 63));
      out += char(0x80 | (u & 63));
    }
  }
  return out;
}

// Writes the line as a single JSON object, with each box as left, top, right, bottom. Only quotes
// and backslashes are escaped, so the text must hold no control characters.
std::string TruthJson(const Line& line) {
  auto esc = [](const std::string& s) {
    std::string o;
    for (char c : s) {
      if (c == '"' || c == '\\') o += '\\';
      o += c;
    }
    return o;
  };
  std::string s = "{\"font\":\"" + esc(line.font) + "\",\"heldout\":" + std::to_string(line.heldout) +
                  ",\"capheight\":" + std::to_string(line.capheight) + ",\"kind\":\"" + KindName(line.kind) +
                  "\",\"words\":[";
  for (size_t i = 0; i < line.words.size(); ++i) {
    const Word& w = line.words[i];
    // Text goes through Utf8 first, since a one-byte code above 127 is not valid UTF-8 on its own.
    s += std::string(i ? "," : "") + "{\"text\":\"" + esc(Utf8(w.text)) + "\",\"box\":[" + std::to_string(w.left) + "," +
         std::to_string(w.top) + "," + std::to_string(w.right) + "," + std::to_string(w.bottom) + "]}";
  }
  return s + "]}";
}

}  // namespace linerender
