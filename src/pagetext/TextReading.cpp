#include "pagetext/TextReading.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findhead.h"
#include "Code/Varden/Mocgcalc.h"
#include "Code/Varden/Mscript.h"
#include "Code/Varden/Ocrtext.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"
#include "document/PageRecord.h"
#include "pagetext/DirectionWords.h"
#include "pagetext/LyricAlign.h"
#include "pagetext/TextClassify.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextLines.h"
#include "pagetext/TextOutlines.h"
#include "pagetext/TextTypes.h"

namespace {

constexpr int kPage = 0;  // the engine's model holds the page being read as page 0

int Dpi() { return readScan.dpi > 0 ? readScan.dpi : 300; }

std::u16string Ascii(const char16_t* s) { return std::u16string(s); }

const char16_t* DynamicText(int type) {
  static const char16_t* const kNames[] = {u"pppp", u"ppp", u"pp", u"p",    u"mp",  u"mf",  u"f",  u"ff",
                                          u"fff",  u"ffff", u"fp", u"sf", u"fz", u"sfz", u"sffz", u"sfp", u"sfpp"};
  const int k = type - Dyn_pppp;
  return k >= 0 && k < int(sizeof kNames / sizeof kNames[0]) ? kNames[k] : nullptr;
}

// The engine's system and stave of an id; false when the model lacks it.
bool StaveOf(int staveId, int* system, int* s) {
  *system = staveId / 256;
  *s = staveId % 256;
  return staveId >= 0 && *system < mscript_nofsystems(kPage) && *s < mscript_nofstavesinsystem(kPage, *system);
}

int Baseline(const geometry_point& a, const geometry_point& b, int column) {
  if (b.column == a.column) return (a.row + b.row) / 2;
  return a.row + int(long(b.row - a.row) * (column - a.column) / (b.column - a.column));
}

// Style codes in front of a text: 13 bold, 15 italic (engine styles are
// 4 x family + 2 x italic + bold).
std::u16string StyleCodes(bool bold, bool italic) {
  std::u16string s;
  if (bold) s += kStyleCode13;
  if (italic) s += kStyleCode15;
  return s;
}

// A line's words as records: as many as it takes to keep each within a
// long text, cut at word spaces.
void AddLine(const FULLTEXTBLOCK* blocks, int first, int end, const std::u16string& styles, uint8_t flags,
             text16* shorts, int* shortCount, text256* longs, int* longCount) {
  int i = first;
  while (i < end) {
    std::u16string text = styles;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    std::vector<int> baselines;
    int j = i;
    for (; j < end; ++j) {
      const std::u16string word(blocks[j].text);
      const size_t extra = (j > i ? 1 : 0) + word.size();
      if (j > i && text.size() + extra > size_t(kLongTextUnits - 1)) break;
      if (j > i) text += u' ';
      text += word;
      left = std::min<int>(left, blocks[j].left);
      top = std::min<int>(top, blocks[j].top);
      right = std::max<int>(right, blocks[j].right + 1);
      bottom = std::max<int>(bottom, blocks[j].bottom + 1);
      baselines.push_back(blocks[j].baseline);
    }
    std::nth_element(baselines.begin(), baselines.begin() + long(baselines.size() / 2), baselines.end());
    AddTextRecord(text, left, top, right, bottom, baselines[baselines.size() / 2], flags, shorts, shortCount, longs,
                  longCount);
    i = j;
  }
}

template <typename T>
bool CoveredBy(const T* texts, int count, int left, int top, int right, int bottom) {
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  for (int i = 0; i < count; ++i) {
    const T& t = texts[i];
    if (!IsEngineText(t.flags)) continue;
    if (cx >= t.left && cx < t.right && cy >= t.top && cy < t.bottom) return true;
  }
  return false;
}

bool g_lineReaderReady = false;

// Whether the spelling is a direction word or one the engine's dictionary
// knows (set up with the line reader).
bool KnownToDictionary(const std::string& spelling) {
  if (IsDirectionWord(std::u16string(spelling.begin(), spelling.end()).c_str())) return true;
  bool known = false;
  environ_protect([&] {
    spell_parts parts{};
    spell_split(spelling.c_str(), &parts);
    known = parts.type < 3 && userdict_match(parts.core, parts.type);
  });
  return known;
}

}  // namespace

std::u16string MendLookAlikeDigits(const std::u16string& word, bool (*known)(const std::string&)) {
  if (known == nullptr || word.size() > 30) return word;
  int letters = 0, capitals = 0;
  bool lookAlike = false;
  for (char16_t c : word) {
    if (c > 127) return word;
    letters += (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    capitals += c >= u'A' && c <= u'Z';
    lookAlike = lookAlike || c == u'0' || c == u'1';
  }
  // One capital and a one is a label ("A1"), not a word; digits with an
  // ordinal's ending are a number ("10th").
  if (!lookAlike || letters == 0 || (letters == 1 && capitals == 1)) return word;
  const size_t digits = word.find_first_not_of(u"0123456789");
  if (digits > 0 && digits + 2 == word.size()) {
    std::u16string end = word.substr(digits);
    for (char16_t& c : end) c = char16_t(c | 0x20);
    if (end == u"st" || end == u"nd" || end == u"rd" || end == u"th") return word;
  }
  // The runs of look-alike digits and what each may stand for.
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < word.size();) {
    if (word[i] != u'0' && word[i] != u'1') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < word.size() && word[j] == word[i]) ++j;
    runs.push_back({i, j - i});
    i = j;
  }
  if (runs.size() > 3) return word;
  auto choices = [&](const std::pair<size_t, size_t>& run) -> std::vector<std::string> {
    const std::string same(run.second, word[run.first] == u'0' ? 'o' : 'l');
    if (word[run.first] == u'0') return {same, std::string(run.second, 'O')};
    if (run.second == 2) return {"n", "u", "ll", "il", "li"};
    return {same, std::string(run.second, 'i'), std::string(run.second, 'I')};
  };
  std::vector<std::string> tried = {""};
  size_t at = 0;
  for (const auto& run : runs) {
    std::vector<std::string> next;
    const std::string between(word.begin() + long(at), word.begin() + long(run.first));
    for (const std::string& head : tried)
      for (const std::string& c : choices(run)) next.push_back(head + between + c);
    tried.swap(next);
    at = run.first + run.second;
  }
  const std::string tail(word.begin() + long(at), word.end());
  std::string found;
  for (const std::string& head : tried)
    if (known(head + tail)) {
      found = head + tail;
      break;
    }
  return found.empty() ? word : std::u16string(found.begin(), found.end());
}

namespace {

int EngineLineReader(const uint32_t* bits, int wordsPerRow, int width, int height, int mode, ReadLineWord* words,
                     int capacity) {
  int n = 0;
  const int outcome = environ_protect([&] {
    const readlinerec line = ocrtext_readbits(bits, wordsPerRow, width, height, mode);
    for (int w = 0; w < line.nofwords && n < capacity; ++w) {
      const readwordrec& r = line.words[w];
      int best = 0;
      for (int k = 1; k < 12; ++k)
        if (r.stylecosts[k] < r.stylecosts[best]) best = k;
      ReadLineWord& out = words[n];
      out.text = EngineTextToUnicode(r.text);
      if (out.text.empty()) continue;
      out.left = r.left;
      out.top = r.top;
      out.right = r.right;
      out.bottom = r.bottom;
      out.baseline = r.baseline;
      out.bold = (best & 1) != 0;
      out.italic = (best & 2) != 0;
      ++n;
    }
  });
  if (outcome != ENVIRON_DONE) return 0;
  for (int k = 0; k < n; ++k) words[k].text = MendLookAlikeDigits(words[k].text, KnownToDictionary);
  return n;
}


// Where the engine's stave texts and lyric lines are taken from: the band
// from two spacings above the page's first stave to an inch below its last.
// The engine takes a heading (a composer's name, a copyright line) beyond
// them for a stave text or a lyric line; left to the shape reading, such a
// text is read as the page's own, which the credits' tests look at.
struct Band {
  bool set = false;
  int top = 0, bottom = 0;
} g_band;

void SetEngineTextBand(const stave* staves, int n) {
  g_band = Band{};
  if (staves == nullptr || n <= 0) return;
  int top = staves[0].y1, bottom = staves[0].y2;
  for (int i = 0; i < n; ++i) {
    top = std::min<int>(top, std::min(staves[i].y1, staves[i].yend));
    bottom = std::max<int>(bottom, staves[i].y2);
  }
  const int spacing = staves[0].nlines > 1 ? (staves[0].y2 - staves[0].y1) / (staves[0].nlines - 1) : Dpi() / 12;
  g_band = Band{true, top - 2 * spacing, bottom + Dpi()};
}

}  // namespace

LineReader g_TextLineReader = EngineLineReader;
TextsBeingRead g_TextsBeingRead;

namespace {

// The line reader knows letters up to the size of a text at 300 dpi: a
// taller line image (a title, with its margins over 120 rows) is read at a
// half, a third ... of its size, its ink kept wherever a pixel of the block
// had ink, and the words' boxes are given back in the line's own pixels.
constexpr int kTallestLineRead = 120;
constexpr int kLineReadHeight = 110;

int ReadLineImage(const uint32_t* bits, int wordsPerRow, int w, int h, int mode, ReadLineWord* words, int capacity) {
  if (h <= kTallestLineRead) return g_TextLineReader(bits, wordsPerRow, w, h, mode, words, capacity);
  const int f = (h + kLineReadHeight - 1) / kLineReadHeight;
  const int sw = (w + f - 1) / f, sh = (h + f - 1) / f, sWords = (sw + 31) / 32;
  std::vector<uint32_t> small(size_t(sWords) * size_t(sh), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((bits[size_t(y) * size_t(wordsPerRow) + size_t(x / 32)] >> (x % 32)) & 1) {
        const int sx = x / f, sy = y / f;
        small[size_t(sy) * size_t(sWords) + size_t(sx / 32)] |= 1u << (sx % 32);
      }
  const int n = g_TextLineReader(small.data(), sWords, sw, sh, mode, words, capacity);
  for (int k = 0; k < n; ++k) {
    ReadLineWord& word = words[k];
    word.left *= f, word.top *= f, word.right *= f, word.bottom *= f, word.baseline *= f;
    word.right = std::min(word.right, w), word.bottom = std::min(word.bottom, h);
  }
  return n;
}

}  // namespace

bool BeginEngineLineReading() {
  if (g_TextLineReader != EngineLineReader) return true;
  const char* tag = nullptr;
  const int outcome = environ_protect([&] { tag = ocrtext_init(config_lyriclanguage()); });
  g_lineReaderReady = outcome == ENVIRON_DONE && tag == nullptr;
  return g_lineReaderReady;
}

void EndEngineLineReading() {
  if (!g_lineReaderReady) return;
  ocrtext_tidyup();
  g_lineReaderReady = false;
}

std::u16string EngineTextToUnicode(const char* text) {
  std::u16string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    switch (*p) {
      case 135: out += u'\u266F'; continue;
      case 136: out += u'\u266D'; continue;
      // The engine's quotes: 144 and 145 an apostrophe, 148 and 149 a
      // double quote, 143 nothing.
      case 143: continue;
      case 144: case 145: out += u'\''; continue;
      case 148: case 149: out += u'"'; continue;
      case 158: out += u"fi"; continue;
      case 159: out += u"fl"; continue;
      default: break;
    }
    const char one[1] = {static_cast<char>(*p)};
    out += codepage::Decode(one, 1, kTextEncodingWindowsLatin1, nullptr);
  }
  return out;
}

bool AddTextRecord(const std::u16string& textIn, int left, int top, int right, int bottom, int baseline, uint8_t flags,
                   text16* shorts, int* shortCount, text256* longs, int* longCount) {
  std::u16string text = textIn;
  if (text.empty()) return false;
  if (text.size() > size_t(kLongTextUnits - 1)) {
    size_t cut = text.rfind(u' ', size_t(kLongTextUnits - 1));
    text.resize(cut != std::u16string::npos && cut > 0 ? cut : size_t(kLongTextUnits - 1));
  }
  auto fill = [&](auto& r, int units) {
    std::memset(&r, 0, sizeof r);
    std::copy(text.begin(), text.end(), r.text);
    r.text[std::min<int>(int(text.size()), units - 1)] = 0;
    r.type = kTextUnclassified;
    r.left = int16_t(left);
    r.top = int16_t(top);
    r.right = int16_t(right);
    r.bottom = int16_t(bottom);
    r.baseline = int16_t(baseline);
    r.flags = flags;
  };
  if (text.size() < size_t(kShortTextUnits)) {
    if (shorts == nullptr || *shortCount >= kShortTextCapacity) return false;
    fill(shorts[(*shortCount)++], kShortTextUnits);
    return true;
  }
  if (longs == nullptr || *longCount >= kLongTextCapacity) return false;
  fill(longs[(*longCount)++], kLongTextUnits);
  return true;
}

bool EngineTextOf(int kind, int staveId, int object, std::u16string* text, int box[4], int* baseline) {
  int y = 0, s = 0;
  if (!StaveOf(staveId, &y, &s) || object < 0) return false;
  text->clear();
  switch (kind) {
    case kEngineGeneral: {
      if (object >= mscript_nofstavetexts(kPage, y, s)) return false;
      const MScriptStaveText t = mscript_getstavetext(kPage, y, s, object);
      const MScriptPage* page = mscript_getpage(kPage);
      // The record's height is in output units: 16 to a stave spacing.
      const int spacing = page != nullptr && page->spacing > 0 ? page->spacing : Dpi() / 12;
      const int height = std::max(1, int(long(t.height) * spacing / 16 / 1024));
      *text = StyleCodes((t.style & 1) != 0, (t.style & 2) != 0) + EngineTextToUnicode(t.text$);
      box[0] = t.bottomleft.column;
      box[2] = t.bottomright.column + 1;
      box[3] = std::max(t.bottomleft.row, t.bottomright.row) + 1;
      box[1] = box[3] - height;
      *baseline = (t.bottomleft.row + t.bottomright.row) / 2;
      return true;
    }
    case kEngineLyric: {
      const int line = object / 1024, element = object % 1024;
      if (line >= mscript_noflyriclines(kPage, y, s) || element >= mscript_noflyricelements(kPage, y, s, line))
        return false;
      const MScriptLyricLine l = mscript_getlyricline(kPage, y, s, line);
      const MScriptLyricElement e = mscript_getlyricelement(kPage, y, s, line, element);
      *text = StyleCodes((l.style & 1) != 0, (l.style & 2) != 0) + EngineTextToUnicode(e.text$);
      box[0] = e.box.left;
      box[1] = e.box.top;
      box[2] = e.box.right;
      box[3] = e.box.bottom;
      *baseline = Baseline(l.bottomleft, l.bottomright, (e.box.left + e.box.right) / 2);
      return true;
    }
    case kEngineDynamic: {
      if (object >= mscript_nofdynamicsinstave(kPage, y, s)) return false;
      const MScriptDynamic d = mscript_getdynamic(kPage, y, s, object);
      const char16_t* name = DynamicText(d.type);
      if (name == nullptr) return false;  // a hairpin
      *text = Ascii(name);
      box[0] = d.box.left;
      box[1] = d.box.top;
      box[2] = d.box.right;
      box[3] = d.box.bottom;
      *baseline = d.box.bottom - 1;
      return true;
    }
    case kEngineFlowControl: {
      if (object >= mscript_nofflowcontrolsinstave(kPage, y, s)) return false;
      const MScriptFlowControl f = mscript_getflowcontrol(kPage, y, s, object);
      *text = kFlowControlMark;
      if (f.type == Coda) *text += kMarkCoda;
      else if (f.type == Segno) *text += kMarkSegno;
      else *text += std::u16string(kMarkEnding) + char16_t(u'1' + (f.type - Ending1));
      box[0] = f.box.left;
      box[1] = f.box.top;
      box[2] = f.box.right;
      box[3] = f.box.bottom;
      *baseline = f.box.bottom - 1;
      return true;
    }
    case kEngineFloatingSymbol: {
      if (object >= mscript_noffloatingsymbolsinstave(kPage, y, s)) return false;
      const MScriptFloatingSymbol f = mscript_getfloatingsymbol(kPage, y, s, object);
      static const char16_t* const kWords[] = {kMarkPedalEngage, kMarkPedalRelease, kMarkPedalVariable,
                                               kMarkTrill,       kMarkMordentUpper, kMarkMordentLower,
                                               kMarkTurn,        kMarkTurnInverted};
      *text = kFloatingSymbolMark;
      *text += f.type < 8 ? kWords[f.type] : kMarkPedalEngage;
      box[0] = f.box.left;
      box[1] = f.box.top;
      box[2] = f.box.right;
      box[3] = f.box.bottom;
      *baseline = f.box.bottom - 1;
      return true;
    }
    default:
      return false;
  }
}

namespace {

// The page image while the hand-over reads it (null otherwise).
struct PageImage {
  const uint8_t* bits = nullptr;
  int words = 0;
  bool Ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < (words + 1) * 32 &&
           ((bits[size_t(y) * size_t(words + 1) * 4 + size_t(x >> 3)] >> (x & 7)) & 1);
  }
} g_page;
bool g_reading = false;  // the line reader is set up

// Reads the ink of the box (right and bottom excluded) as one line: the
// words' texts run together; false when nothing was read.
bool ReadBox(int left, int top, int right, int bottom, int mode, std::u16string* text, bool* bold = nullptr,
             bool* italic = nullptr) {
  const int margin = std::max(2, (bottom - top) / 4);
  const int w = right - left + 2 * margin, h = bottom - top + 2 * margin;
  if (w <= 2 * margin || h <= 2 * margin) return false;
  const int wordsPerRow = (w + 31) / 32;
  std::vector<uint32_t> line(size_t(wordsPerRow) * size_t(h), 0);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (g_page.Ink(x, y)) {
        const int lx = x - left + margin, ly = y - top + margin;
        line[size_t(ly) * size_t(wordsPerRow) + size_t(lx / 32)] |= 1u << (lx % 32);
      }
  ReadLineWord words[8];
  const int n = ReadLineImage(line.data(), wordsPerRow, w, h, mode, words, 8);
  text->clear();
  size_t longest = 0;
  for (int k = 0; k < n; ++k) {
    *text += words[k].text;
    // The box's style: its longest word's.
    if (words[k].text.size() <= longest) continue;
    longest = words[k].text.size();
    if (bold != nullptr) *bold = words[k].bold;
    if (italic != nullptr) *italic = words[k].italic;
  }
  return !text->empty();
}

// An element of an engine lyric line that is a direction word printed near
// the lyrics ("legato" by the start of a verse, a row of "espressivo" and
// "arco" over the next stave) and no syllable: a direction word whose own
// style (the ink read again) differs from its line's, or one of a line of
// nothing but direction words. `styled` receives the word after its own
// style codes.
bool DirectionInLyricLine(int staveId, int object, const int box[4], std::u16string* styled) {
  if (g_page.bits == nullptr || !g_reading) return false;
  int y = 0, s = 0;
  if (!StaveOf(staveId, &y, &s)) return false;
  const int line = object / 1024, element = object % 1024;
  const MScriptLyricElement e = mscript_getlyricelement(kPage, y, s, line, element);
  const std::u16string word = EngineTextToUnicode(e.text$);
  if (!IsDirectionWord(word.c_str()) && !IsNearDirectionWord(word.c_str())) return false;
  std::u16string reading;
  bool bold = false, italic = false;
  if (!ReadBox(box[0], box[1], box[2], box[3], 1, &reading, &bold, &italic)) return false;
  const MScriptLyricLine l = mscript_getlyricline(kPage, y, s, line);
  bool allDirections = true;
  const int elements = mscript_noflyricelements(kPage, y, s, line);
  // A misread list word ("dolee") counts as the direction word it is.
  for (int k = 0; k < elements && k < 1024 && allDirections; ++k) {
    const std::u16string other = EngineTextToUnicode(mscript_getlyricelement(kPage, y, s, line, k).text$);
    allDirections = IsDirectionWord(other.c_str()) || IsNearDirectionWord(other.c_str());
  }
  if (!allDirections && italic == ((l.style & 2) != 0)) return false;
  *styled = StyleCodes(bold, italic) + word;
  return true;
}

// A lyric element spanning a wide gap holds two syllables or words the
// engine ran together ("morning" for "morn - ing"): the runs of inked
// columns apart by more than a quarter of the box's height, each with its
// own rows. A flat piece no taller than a quarter of the box is a hyphen.
struct Piece {
  int left, top, right, bottom;
  bool hyphen;
};
std::vector<Piece> InkPieces(const int box[4]) {
  std::vector<Piece> pieces;
  const int height = box[3] - box[1];
  const int gap = std::max(3, height / 4);
  int run = -1, blank = 0;
  auto close = [&](int end) {
    Piece p{run, box[3], end, box[1], false};
    for (int y = box[1]; y < box[3]; ++y)
      for (int x = run; x < end; ++x)
        if (g_page.Ink(x, y)) p.top = std::min(p.top, y), p.bottom = std::max(p.bottom, y + 1);
    p.hyphen = p.bottom - p.top <= height / 4 && (p.bottom - p.top) * 2 <= end - run;
    pieces.push_back(p);
  };
  for (int x = box[0]; x < box[2]; ++x) {
    bool ink = false;
    for (int y = box[1]; y < box[3] && !ink; ++y) ink = g_page.Ink(x, y);
    if (ink) {
      if (run < 0) run = x;
      blank = 0;
    } else if (run >= 0 && ++blank > gap) {
      close(x - blank + 1);
      run = -1;
    }
  }
  if (run >= 0) close(box[2] - blank);
  return pieces;
}

// The syllables of an engine lyric element read again piece by piece, each
// with its box; empty when the element is one piece or a piece reads as
// nothing.
std::vector<std::pair<std::u16string, Piece>> Syllables(const int box[4]) {
  std::vector<std::pair<std::u16string, Piece>> out;
  if (g_page.bits == nullptr || !g_reading) return out;
  const std::vector<Piece> pieces = InkPieces(box);
  int words = 0;
  for (const Piece& p : pieces) words += !p.hyphen;
  if (words < 2) return out;
  for (const Piece& p : pieces) {
    if (p.hyphen) {
      if (!out.empty() && out.back().first.back() != u'-') out.back().first += u'-';
      continue;
    }
    std::u16string text;
    if (!ReadBox(p.left, box[1], p.right, box[3], 0, &text)) return {};
    out.push_back({text, p});
  }
  return out;
}

// The column spans of the chords of a stave of the engine's model: the
// heads on their stem's normal side (all heads when none is), sorted.
std::vector<std::pair<int, int>> ChordColumns(int y, int s) {
  std::vector<std::pair<int, int>> out;
  const int heads = findhead_count();
  const int bars = mscript_nofbarsinstave(kPage, y, s);
  for (int b = 0; b < bars; ++b) {
    int count = 0;
    const MScriptChord* chords = mscript_getchordsinbar(kPage, y, s, b, &count);
    for (int c = 0; chords != nullptr && c < count; ++c) {
      int spans[2][2] = {{INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}};
      for (int k = 0; k < chords[c].nofnotes && k < MSCRIPT_MAXNOTES; ++k) {
        const MScriptNote& n = chords[c].notes[k];
        if (n.notehead.type != MOC_NOTEHEAD || n.notehead.index < 0 || n.notehead.index >= heads) continue;
        for (int side = 0; side < 2; ++side) {
          if (side == 0 && !n.normalside) continue;
          spans[side][0] = std::min(spans[side][0], findhead_getleftposn(n.notehead.index));
          spans[side][1] = std::max(spans[side][1], findhead_getrightposn(n.notehead.index));
        }
      }
      const int* span = spans[0][0] < spans[0][1] ? spans[0] : spans[1];
      if (span[0] < span[1]) out.push_back({span[0], span[1]});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Syllable {
  std::u16string text;
  int left, right;
};
std::vector<Syllable> CutAtChords(const Syllable& whole, int top, int bottom,
                                  const std::vector<std::pair<int, int>>& chords) {
  if (!g_reading || g_page.bits == nullptr || whole.right <= whole.left) return {whole};
  std::vector<char> inked(size_t(whole.right - whole.left), 0);
  for (int x = whole.left; x < whole.right; ++x)
    for (int y = top; y < bottom && !inked[size_t(x - whole.left)]; ++y) inked[size_t(x - whole.left)] = g_page.Ink(x, y);
  const std::vector<std::pair<int, int>> cuts = SyllableCuts(inked, whole.left, chords);
  if (cuts.empty()) return {whole};
  std::vector<Syllable> out;
  std::u16string letters = whole.text;
  while (!letters.empty() && letters.back() == u'-') letters.pop_back();
  int left = whole.left;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const int right = k < cuts.size() ? cuts[k].first : whole.right;
    std::u16string piece;
    if (!ReadBox(left, top, right, bottom, 0, &piece)) return {whole};
    while (!piece.empty() && piece.back() == u'-') piece.pop_back();
    out.push_back({piece, left, right});
    if (k < cuts.size()) left = cuts[k].second;
  }
  // The letters stay those read in the line where they can (the pieces
  // alone read worse: "1norn" for "morn"): the line's reading is cut where
  // it is nearest each piece and the rest.
  bool lineLetters = true;
  for (size_t k = 0; k + 1 < out.size(); ++k) {
    std::u16string rest;
    for (size_t j = k + 1; j < out.size(); ++j) rest += out[j].text;
    const size_t at = lineLetters ? SplitReadingAt(letters, out[k].text, rest) : 0;
    lineLetters = at > 0;
    if (lineLetters) {
      out[k].text = letters.substr(0, at);
      letters.erase(0, at);
    }
    // A blank run as wide as a word space parts two words the reader ran
    // together: no hyphen joins them.
    if (cuts[k].second - cuts[k].first <= std::max(3, (bottom - top) / 4)) out[k].text += u'-';
  }
  if (lineLetters) out.back().text = letters;
  return out;
}

bool AddEngine(int kind, int staveId, int object, text16* shorts, int* shortCount, text256* longs, int* longCount) {
  std::u16string text;
  int box[4], baseline = 0;
  if (!EngineTextOf(kind, staveId, object, &text, box, &baseline)) return true;
  if (g_band.set && (kind == kEngineGeneral || kind == kEngineLyric) && (box[3] < g_band.top || box[1] > g_band.bottom))
    return true;
  // The engine's own readings of its texts mend as the line reader's do.
  if (g_reading && (kind == kEngineGeneral || kind == kEngineLyric)) {
    std::u16string mended;
    size_t at = 0;
    while (at < text.size()) {
      const size_t space = std::min(text.find(u' ', at), text.size());
      size_t lead = at;
      while (lead < space && IsControlCode(text[lead])) ++lead;
      mended += text.substr(at, lead - at) + MendLookAlikeDigits(text.substr(lead, space - lead), KnownToDictionary);
      if (space < text.size()) mended += u' ';
      at = space + 1;
    }
    text = mended;
  }
  if (kind != kEngineLyric) {
    AddTextRecord(text, box[0], box[1], box[2], box[3], baseline, kTextFromEngine, shorts, shortCount, longs,
                  longCount);
    return true;
  }
  std::u16string direction;
  if (DirectionInLyricLine(staveId, object, box, &direction)) {
    AddTextRecord(direction, box[0], box[1], box[2], box[3], baseline, kTextFromEngine, shorts, shortCount, longs,
                  longCount);
    return true;
  }
  // The engine reads a hyphenated word as one element ("eve-ning"); each
  // syllable stands under its own note, so each becomes a record of its
  // own, its share of the box by its letters.
  size_t lead = 0;
  while (lead < text.size() && IsControlCode(text[lead])) ++lead;
  const std::u16string styles = text.substr(0, lead);
  int system = 0, stave = 0;
  const std::vector<std::pair<int, int>> chords =
      StaveOf(staveId, &system, &stave) ? ChordColumns(system, stave) : std::vector<std::pair<int, int>>{};
  auto add = [&](const std::u16string& part, int l, int r) {
    std::vector<Syllable> cut = CutAtChords({part, l, r}, box[1], box[3], chords);
    if (!part.empty() && part.back() == u'-' && !cut.back().text.empty() && cut.back().text.back() != u'-') cut.back().text += u'-';
    for (const Syllable& piece : cut)
      AddTextRecord(styles + piece.text, piece.left, box[1], piece.right, box[3], baseline,
                    kTextFromEngine | kTextLyricLine, shorts, shortCount, longs, longCount);
  };
  const auto pieces = Syllables(box);
  if (!pieces.empty()) {
    for (const auto& p : pieces) add(p.first, p.second.left, p.second.right);
    return true;
  }
  std::u16string word = text.substr(lead);
  for (char16_t& c : word)
    if (c == u'\u2013' || c == u'\u2014') c = u'-';
  while (!word.empty() && word[0] == u'-') word.erase(0, 1);
  std::vector<std::u16string> parts;
  size_t at = 0;
  while (at < word.size()) {
    size_t dash = word.find(u'-', at);
    while (dash != std::u16string::npos && dash + 1 < word.size() && word[dash + 1] == u'-') ++dash;
    if (dash == std::u16string::npos || dash + 1 >= word.size()) {
      parts.push_back(word.substr(at));
      break;
    }
    parts.push_back(word.substr(at, dash + 1 - at));
    at = dash + 1;
  }
  size_t total = 0;
  for (const std::u16string& part : parts) total += part.size();
  size_t done = 0;
  const int width = box[2] - box[0];
  for (const std::u16string& part : parts) {
    const int l = box[0] + int(long(width) * long(done) / long(std::max<size_t>(total, 1)));
    done += part.size();
    const int r = box[0] + int(long(width) * long(done) / long(std::max<size_t>(total, 1)));
    add(part, l, std::max(r, l + 1));
  }
  return true;
}

}  // namespace

bool Varden_AddGeneralText(int system, int object, text16* shorts, int* shortCount, text256* longs, int* longCount,
                           int) {
  return AddEngine(kEngineGeneral, system, object, shorts, shortCount, longs, longCount);
}
bool Varden_AddLyricText(int system, int object, text16* shorts, int* shortCount, text256* longs, int* longCount,
                         int) {
  return AddEngine(kEngineLyric, system, object, shorts, shortCount, longs, longCount);
}
bool Varden_AddDynamicText(int system, int object, text16* shorts, int* shortCount, text256* longs, int* longCount,
                           int) {
  return AddEngine(kEngineDynamic, system, object, shorts, shortCount, longs, longCount);
}
bool Varden_AddFlowControlText(int system, int object, text16* shorts, int* shortCount, text256* longs,
                               int* longCount, int) {
  return AddEngine(kEngineFlowControl, system, object, shorts, shortCount, longs, longCount);
}
bool Varden_AddFloatingSymbolText(int system, int object, text16* shorts, int* shortCount, text256* longs,
                                  int* longCount, int) {
  return AddEngine(kEngineFloatingSymbol, system, object, shorts, shortCount, longs, longCount);
}

bool Varden_FindText(text16* shorts, int* shortCount, text256* longs, int* longCount) {
  const int systems = mscript_nofsystems(kPage);
  for (int y = 0; y < systems; ++y) {
    const int staves = mscript_nofstavesinsystem(kPage, y);
    for (int s = 0; s < staves; ++s) {
      const int id = EngineStaveId(y, s);
      const int lines = mscript_noflyriclines(kPage, y, s);
      for (int l = 0; l < lines; ++l) {
        const int elements = mscript_noflyricelements(kPage, y, s, l);
        for (int e = 0; e < elements && e < 1024; ++e)
          Varden_AddLyricText(id, EngineLyricId(l, e), shorts, shortCount, longs, longCount, 0);
      }
      for (int i = 0; i < mscript_nofstavetexts(kPage, y, s); ++i)
        Varden_AddGeneralText(id, i, shorts, shortCount, longs, longCount, 0);
      for (int i = 0; i < mscript_nofdynamicsinstave(kPage, y, s); ++i)
        Varden_AddDynamicText(id, i, shorts, shortCount, longs, longCount, 0);
      for (int i = 0; i < mscript_nofflowcontrolsinstave(kPage, y, s); ++i)
        Varden_AddFlowControlText(id, i, shorts, shortCount, longs, longCount, 0);
      for (int i = 0; i < mscript_noffloatingsymbolsinstave(kPage, y, s); ++i)
        Varden_AddFloatingSymbolText(id, i, shorts, shortCount, longs, longCount, 0);
    }
  }
  return true;
}

bool processText(FULLTEXTBLOCK* blocks, TLINEDATA* lines, int lineCount, stave*, int*, text16* shorts,
                 int* shortCount, text256* longs, int* longCount) {
  if (blocks == nullptr || lines == nullptr) return true;
  equaliseFontStyle(blocks, lines, lineCount);
  int first = 0;
  for (int l = 0; l < lineCount; ++l) {
    const int end = std::max<int>(first, lines[l].end);
    if (end > first) {
      const FULLTEXTBLOCK& lead = blocks[first];
      const std::u16string styles = StyleCodes((lead.flagsB & kBlockStyle1) != 0, (lead.flagsB & kBlockStyle2) != 0);
      AddLine(blocks, first, end, styles, 0, shorts, shortCount, longs, longCount);
    }
    first = end;
  }
  return true;
}

bool ReadTextOutlines(char* image, int wordsLess1, stave* staves, int* staveCount, text16* shorts, int* shortCount,
                      text256* longs, int* longCount) {
  g_TextsBeingRead = TextsBeingRead{shorts, shortCount, longs, longCount};
  SetEngineTextBand(staves, staves != nullptr && staveCount != nullptr ? *staveCount : 0);
  g_reading = image != nullptr && BeginEngineLineReading();
  g_page = PageImage{reinterpret_cast<const uint8_t*>(image), wordsLess1};
  Varden_FindText(shorts, shortCount, longs, longCount);
  g_band = Band{};
  g_page = PageImage{};
  if (image == nullptr || shapeCoord == nullptr || numShapes <= 0 || !g_reading) {
    if (g_reading) EndEngineLineReading();
    g_reading = false;
    return true;
  }
  // The shapes lie inside the image: their lowest row bounds the rows read.
  int lastRow = 0;
  for (int i = 0; i < std::min(numShapes, kMaxShapes); ++i) lastRow = std::max(lastRow, int(shapeCoord[2 * i + 1] >> 16));
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(image);
  // The shapes no engine text covers, as character rectangles.
  std::vector<TRECT> rects;
  const int shapes = std::min(numShapes, kMaxShapes);
  rects.reserve(size_t(shapes));
  for (int i = 0; i < shapes; ++i) {
    TRECT r{};
    r.left = int32_t(shapeCoord[2 * i] & 0xFFFF);
    r.right = int32_t(shapeCoord[2 * i] >> 16);
    r.top = int16_t(shapeCoord[2 * i + 1] & 0xFFFF);
    r.bottom = int16_t(shapeCoord[2 * i + 1] >> 16);
    if (r.right < r.left || r.bottom < r.top || r.bottom > lastRow) continue;
    if (CoveredBy(shorts, *shortCount, r.left, r.top, r.right + 1, r.bottom + 1) ||
        CoveredBy(longs, *longCount, r.left, r.top, r.right + 1, r.bottom + 1))
      continue;
    r.weight = uint8_t(InkPercent(bits, wordsLess1, lastRow, r));
    // Thin strokes spread over a long box (a hairpin's wedge, a bracket, a
    // line) are no letters.
    const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    if ((w > 3 * h || h > 3 * w) && r.weight < 25) continue;
    rects.push_back(r);
  }
  int count = int(rects.size());
  RemoveDottedLines(rects.data(), &count);
  RemoveEmptyBlocks(bits, wordsLess1, lastRow, rects.data(), &count);
  if (count == 0) {
    EndEngineLineReading();
    g_reading = false;
    return true;
  }
  std::vector<TLINEDATA> lines(static_cast<size_t>(count));
  int lineCount = 0;
  const int nStaves = staves != nullptr && staveCount != nullptr ? *staveCount : 0;
  FindTextLines(rects.data(), &count, nullptr, lines.data(), &lineCount, staves, nStaves);
  GetLineData(rects.data(), lines.data(), lineCount);
  std::vector<FULLTEXTBLOCK> marks(static_cast<size_t>(count));
  FindWordSpaces(bits, wordsLess1, lastRow, rects.data(), marks.data(), lines.data(), lineCount, true, true);
  SetLyricBlocks(rects.data(), lines.data(), lineCount, staves, nStaves);
  // Each line's own ink, alone in a line image, goes to the line reader.
  std::vector<FULLTEXTBLOCK> blocks;
  std::vector<TLINEDATA> wordLines;
  std::vector<ReadLineWord> words(64);
  const int dpi = Dpi();
  int first = 0;
  for (int l = 0; l < lineCount; ++l) {
    const int end = lines[size_t(l)].end;
    if (end <= first) continue;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = first; i < end; ++i) {
      left = std::min<int>(left, rects[size_t(i)].left);
      right = std::max<int>(right, rects[size_t(i)].right);
      top = std::min<int>(top, rects[size_t(i)].top);
      bottom = std::max<int>(bottom, rects[size_t(i)].bottom);
    }
    // Lines too small to be text, or too big (a whole region), are left.
    if (bottom - top < dpi / 40 || bottom - top > dpi || right - left > 8 * dpi) {
      first = end;
      continue;
    }
    const int margin = std::max(2, (bottom - top) / 4);
    const int w = right - left + 1 + 2 * margin, h = bottom - top + 1 + 2 * margin;
    const int wordsPerRow = (w + 31) / 32;
    std::vector<uint32_t> line(size_t(wordsPerRow) * size_t(h), 0);
    for (int i = first; i < end; ++i) {
      const TRECT& r = rects[size_t(i)];
      for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
          if (!((bits[size_t(y) * size_t(wordsLess1 + 1) * 4 + size_t(x >> 3)] >> (x & 7)) & 1)) continue;
          const int lx = x - left + margin, ly = y - top + margin;
          line[size_t(ly) * size_t(wordsPerRow) + size_t(lx / 32)] |= 1u << (lx % 32);
        }
    }
    const int n = ReadLineImage(line.data(), wordsPerRow, w, h, 1, words.data(), int(words.size()));
    const size_t lineStart = blocks.size();
    // Where the layout found word spaces inside a word the reader ran
    // together ("ofthe"), the word's pieces are read one by one.
    std::vector<int> starts;
    for (int i = first + 1; i < end; ++i)
      if (marks[size_t(i)].flagsA & kBlockWordStart) starts.push_back(rects[size_t(i)].left);
    // A cut needs a blank run of at least 0.6 of the narrowest space the
    // reader itself kept between the line's words.
    int narrowest = INT_MAX;
    for (int k = 1; k < n; ++k) narrowest = std::min(narrowest, words[size_t(k)].left - words[size_t(k - 1)].right);
    if (n < 2 || narrowest <= 0) starts.clear();
    g_page = PageImage{bits, wordsLess1};
    auto blankBefore = [&](int x) {
      int run = 0;
      for (int c = x - 1; c > left && run < narrowest; --c, ++run) {
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y) ink = g_page.Ink(c, y);
        if (ink) break;
      }
      return run;
    };
    for (int k = 0; k < n; ++k) {
      ReadLineWord& word = words[size_t(k)];
      const int wl = word.left + left - margin, wr = word.right + left - margin;
      std::vector<int> cuts = {wl};
      for (int x : starts)
        if (x > wl + 2 && x < wr - 2 && blankBefore(x) * 10 >= narrowest * 6) cuts.push_back(x);
      if (cuts.size() > 1) {
        cuts.push_back(wr);
        std::u16string joined, piece;
        bool all = true;
        for (size_t c = 0; c + 1 < cuts.size() && all; ++c) {
          all = ReadBox(cuts[c], top, cuts[c + 1], bottom + 1, 1, &piece);
          joined += (c ? u" " : u"") + piece;
        }
        if (all) word.text = joined;
      }
    }
    g_page = PageImage{};
    for (int k = 0; k < n; ++k) {
      const ReadLineWord& word = words[size_t(k)];
      // Ink that reads mostly as no letter and no digit (a bracket, a
      // slur's end, a stray accidental) is no text.
      const long alnum = std::count_if(word.text.begin(), word.text.end(), IsAlphanumeric);
      if (alnum == 0 || alnum * 2 < long(word.text.size())) continue;
      FULLTEXTBLOCK b{};
      const size_t units = std::min(word.text.size(), size_t(31));
      std::copy(word.text.begin(), word.text.begin() + long(units), b.text);
      b.left = int16_t(word.left + left - margin);
      b.right = int16_t(word.right - 1 + left - margin);
      b.top = int16_t(word.top + top - margin);
      b.bottom = int16_t(word.bottom - 1 + top - margin);
      b.baseline = int16_t(word.baseline + top - margin);
      b.weight = int16_t(std::min<size_t>(units, 1000));
      b.flagsB = uint8_t((word.bold ? kBlockStyle1 : 0) | (word.italic ? kBlockStyle2 : 0));
      blocks.push_back(b);
    }
    if (blocks.size() > lineStart) {
      TLINEDATA wl = lines[size_t(l)];
      wl.end = int16_t(blocks.size());
      wordLines.push_back(wl);
    }
    first = end;
  }
  EndEngineLineReading();
  g_reading = false;
  processText(blocks.data(), wordLines.data(), int(wordLines.size()), staves, staveCount, shorts, shortCount, longs,
              longCount);
  return true;
}

bool TT_Lyrics(TextRec& t, TextPage& p, int confirm) {
  if (t.type != kTextUnclassified && !(confirm && t.type == kTextPossibleLyric)) return false;
  // From the cascade: a syllable of one of the engine's lyric lines. From
  // alignment: a possible lyric on a lyric line that reads as a word or a
  // syllable (a hyphen or an extender after it).
  if (!confirm && !(t.flags & kTextLyricLine)) return false;
  if (confirm) {
    const int n = t.Length();
    const bool marked = n > 1 && (t.text[n - 1] == u'-' || t.text[n - 1] == u'_');
    if (!marked && dodgyString(t.text, size_t(t.capacity)) != 0) return false;
  }
  // The syllable belongs to the stave nearest above it: a later group's
  // lyrics wait for that group.
  int above = -1;
  for (int s = 0; s < p.staveCount; ++s)
    if (p.staves[s].y2 <= t.top && (above < 0 || p.staves[s].y2 > p.staves[above].y2)) above = s;
  // (A syllable of a later group's line is held back from the other
  // tests: the answer claims it, untyped, for its own group.)
  if (above < 0 || !p.InGroup(above)) return !confirm && above >= 0 && above > p.first;
  t.type = kTextLyric;
  AttachToNearestNote(p.staves, p.staveCount, p.notes, *p.noteCount, p.first, t.ref, kAttachLyric, t.left, t.top,
                      t.right, t.bottom, true);
  return true;
}

std::vector<std::pair<int, int>> SyllableCuts(const std::vector<char>& inked, int left,
                                              const std::vector<std::pair<int, int>>& chords) {
  std::vector<std::pair<int, int>> cuts;
  int from = left;
  const int right = left + int(inked.size());
  auto ink = [&](int x) { return inked[size_t(x - left)] != 0; };
  for (size_t k = 0; k + 1 < chords.size(); ++k) {
    const int c1 = (chords[k].first + chords[k].second) / 2, c2 = (chords[k + 1].first + chords[k + 1].second) / 2;
    if (c1 < from || c2 >= right) continue;
    const int tolerance = (chords[k].second - chords[k].first) / 2;
    // Centred under its first chord already: a word held over a tie or a
    // melisma.
    if (std::abs(c1 - (from + right) / 2) <= tolerance) break;
    // Before the last chord under the word the second piece's end is not
    // known yet: the widest run that centres the first piece is taken.
    const bool last = k + 2 >= chords.size() || (chords[k + 2].first + chords[k + 2].second) / 2 >= right;
    int best = -1, bestEnd = -1, bestCost = INT_MAX;
    for (int x = std::max(c1, from + 1); x < std::min(c2, right - 1); ++x) {
      if (ink(x) || !ink(x - 1)) continue;
      int end = x;
      while (end < right && !ink(end)) ++end;
      if (end >= right) break;
      const int d1 = std::abs((from + x) / 2 - c1), d2 = last ? std::abs((end + right) / 2 - c2) : 0;
      const int cost = last ? d1 + d2 : d1 - (end - x);
      if (d1 <= tolerance && d2 <= tolerance && cost < bestCost) best = x, bestEnd = end, bestCost = cost;
    }
    if (best < 0) break;
    cuts.push_back({best, bestEnd});
    from = bestEnd;
  }
  return cuts;
}

size_t SplitReadingAt(const std::u16string& letters, const std::u16string& first, const std::u16string& second) {
  size_t at = 0, atCost = SIZE_MAX;
  for (size_t k = 1; k < letters.size(); ++k) {
    const size_t cost = EditDistance(first, letters.substr(0, k)) + EditDistance(second, letters.substr(k));
    if (cost < atCost) at = k, atCost = cost;
  }
  return atCost < letters.size() ? at : 0;
}
