/*
 * Recognises performance directions in the texts read from a page and ties them to notes.
 * LoadDirectionWords fills the word lists, and until it has run no list word can match. The
 * couldBe tests check a text's box and, for technique and expression, its italic style, then send
 * it through WordPass, which looks up each word and builds the normalised copy. The TT_
 * classifiers run those tests on a copy of a record's text, retry with the nearest list word from
 * NearWord when the test fails, and hand an accepted text to Claim. Claim rewrites and types the
 * record, then has AttachToNearestNote enter it among a note's items.
 */
#include "pagetext/DirectionWords.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include <unicode/uchar.h>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/PageRecord.h"
#include "host/ResourceFolder.h"
#include "pagetext/FontInfo.h"
#include "pagetext/TextHandover.h"
#include "pagetext/TextClassify.h"
#include "pagetext/TextReading.h"
#include "pagetext/TextTypes.h"
#include "recognition/Appenditures.h"

// Plain globals without a lock: loading or freeing the lists must not overlap with a test that
// reads them.
DirectionWordList tempotext, techntext, expresstext;
unsigned char g_DRSLanguageAvailable[kTextLanguages];

namespace {

constexpr size_t kLongestWord = 255;  // bytes of one list word

bool Control(char16_t c) { return IsControlCode(c); }
bool Alpha(char16_t c) { return IsAlphabetic(c); }
bool Lower(char16_t c) { return IsLowerCase(c); }
bool Upper(char16_t c) { return IsUpperCase(c); }
// Control codes are ruled out first because some of them, such as tab and line feed, are white
// space to Unicode too; here they count as codes and never as a word gap.
bool Space(char16_t c) { return !Control(c) && u_isUWhiteSpace(c); }
char16_t ToUpper(char16_t c) {
  const UChar32 u = u_toupper(c);
  // A case mapping beyond U+FFFF does not fit one unit, so such a letter stays as it is.
  return u <= 0xFFFF ? char16_t(u) : c;
}
char16_t ToLower(char16_t c) {
  const UChar32 u = u_tolower(c);
  return u <= 0xFFFF ? char16_t(u) : c;
}

// The text is marked italic (style code 15 among its leading codes).
bool Italic(const char16_t* text) {
  OCRFONTINFO info;
  GetFontInfo(text, &info);
  return info.style[0] != 0;
}

size_t Length(const char16_t* t) { return std::char_traits<char16_t>::length(t); }

// Appends to a normalised copy, never past its room.
struct Output {
  char16_t* at;
  size_t n = 0;
  // Constructing an Output empties the buffer, so a caller finds a terminated string there even
  // when the test answers no.
  explicit Output(char16_t* o) : at(o) { at[0] = 0; }
  void Add(const char16_t* s, size_t len) {
    // One unit stays free for the terminator: at most 511 units are kept and the rest is dropped
    // silently.
    for (size_t i = 0; i < len && n + 1 < size_t(kDirectionOutput); ++i) at[n++] = s[i];
    at[n] = 0;
  }
  void Add(const std::u16string& s) { Add(s.data(), s.size()); }
  void Add(char16_t c) { Add(&c, 1); }
};

const std::u16string& Separator() {
  static std::once_flag once;
  static std::u16string sep;
  // The string is fetched when the first separator is needed and kept for the life of the process;
  // call_once lets several threads arrive here together.
  std::call_once(once, [] {
    char16_t buffer[9] = {0};
    UniLoadString(nullptr, kMsgWordSeparator, buffer, 9);
    sep = buffer;
  });
  return sep;
}

// Whether `word` (or its trimmed form) is one of the list's words.
bool InList(const DirectionWordList& list, const std::u16string& word, const std::u16string& trimmed,
            bool expressions) {
  for (const std::u16string& w : list.words) {
    // Case counts only for expression words of one or two units, judged by the list word's length:
    // a listed "p" does not match "P", while longer words match in either case.
    const bool caseCounts = expressions && w.size() < 3;
    // Both forms are tried because a list may hold an abbreviation with its full stop or without
    // it.
    for (const std::u16string* form : {&word, &trimmed}) {
      if (form->size() > kLongestWord) continue;
      const int order = caseCounts ? _Uni_strcoll(form->c_str(), w.c_str()) : _Uni_stricoll(form->c_str(), w.c_str());
      if (order == 0) return true;
    }
  }
  return false;
}

// The shared word pass over `text` into `output`; true when a list word
// was met.
bool WordPass(const char16_t* text, const DirectionWordList& list, bool expressions, char16_t* output) {
  // Made before the loaded check, so that the output is emptied even when the list is not there.
  Output out(output);
  if (!list.loaded) return false;
  bool found = false;
  const size_t len = Length(text);
  size_t i = 0;
  while (i < len) {
    const char16_t c = text[i];
    if (Space(c)) {
      out.Add(Separator());
      ++i;
      continue;
    }
    if (Alpha(c) || (expressions && c == u'(')) {
      std::u16string word;
      bool bracketed = false;
      // The first unit is a letter or an opening bracket, so this loop takes at least one unit and
      // the outer loop cannot stall. For expressions, "(cresc.)" sets bracketed and gives the word
      // "cresc.)", whose trimmed form is "cresc"; the output becomes "(cresc.)" again.
      for (; i < len; ++i) {
        const char16_t w = text[i];
        if (expressions && w == u'(') {
          bracketed = true;
          continue;
        }
        if (Alpha(w) || w == u'.' || w == u'-' || (expressions && w == u')')) word += w;
        else break;
      }
      std::u16string trimmed = word;
      // Stops at one unit, so the trimmed form of a word is never empty unless the word itself is.
      while (trimmed.size() > 1 &&
             (trimmed.back() == u'-' || trimmed.back() == u'.' || (expressions && trimmed.back() == u')')))
        trimmed.pop_back();
      if (bracketed) out.Add(u'(');
      // The word is empty when only opening brackets were met.
      if (!word.empty() && InList(list, word, trimmed, expressions)) {
        // The word serves as its own model: the text's spelling is kept, with its stops, and only
        // the capitals are evened out. A word not in the list is copied untouched, so one known
        // word is enough to accept a text with others around it.
        out.Add(SameCapitals(word.c_str(), word.c_str()));
        found = true;
      } else {
        out.Add(word);
      }
      // The white space that ends a word is copied as it stands and consumed here; only further
      // white space reaches the separator branch above.
      if (i < len && Space(text[i])) out.Add(text[i++]);
      continue;
    }
    ++i;  // digits, other punctuation, control codes
  }
  return found;
}

// A twentieth of an inch in pixels, rounded down: 15 at 300 dpi, 7 at 150. A resolution of zero or
// less counts as 300.
int SizeUnit() {
  const int dpi = readScan.dpi > 0 ? readScan.dpi : 300;
  return dpi / 20;
}

// The differences are signed, so a box with its edges swapped counts as too small.
bool TooSmall(int left, int top, int right, int bottom) {
  const int u = SizeUnit();
  return bottom - top < u || right - left < u;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Prints at each call; LoadDirectionWords calls it at most twice, for missing lists and for
// skipped words.
void ReportOnce(const std::string& what) {
  std::fprintf(stderr, "tallowmere: %s\n", what.c_str());
}

// The list is emptied before the file is opened, so a failed load leaves no old words behind.
// tooLong is added to, not reset, and so sums over several files.
bool LoadList(const std::string& path, DirectionWordList* list, int* tooLong) {
  list->words.clear();
  list->loaded = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary, so lines ending in CR LF still carry their CR here; left in
    // place it would become part of the word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.size() > kLongestWord) {
      ++*tooLong;
      continue;
    }
    list->words.push_back(codepage::Decode(line.data(), line.size(), kTextEncodingUTF8, nullptr));
  }
  // Reaching the end of the file sets the fail bit in the ordinary way; only bad() tells of a read
  // error.
  list->loaded = !in.bad();
  return list->loaded;
}

}  // namespace

bool LoadDirectionWords(const std::string& folder) {
  struct Entry {
    const char* file;
    DirectionWordList* list;
  };
  const Entry entries[] = {{"tempo.txt", &tempotext}, {"technique.txt", &techntext}, {"expression.txt", &expresstext}};
  std::string missing;
  int tooLong = 0;
  // A missing list does not stop the others from loading. Words skipped for their length are
  // reported but do not make the result false.
  for (const Entry& e : entries) {
    // With no folder LoadList is not called at all: each list is reported missing and keeps what
    // it held before.
    const std::string path = folder.empty() ? std::string() : folder + "/words/" + e.file;
    if (path.empty() || !LoadList(path, e.list, &tooLong)) missing += std::string(missing.empty() ? "" : ", ") + e.file;
  }
  if (!missing.empty())
    ReportOnce("the direction word lists " + missing + " are missing from " + folder +
               "/words: tempo, technique and expression words are not recognised");
  if (tooLong > 0)
    ReportOnce("the direction word lists hold " + std::to_string(tooLong) +
               " words longer than 255 bytes, which are skipped");
  return missing.empty();
}

bool LoadDirectionWordsAtStartup() { return LoadDirectionWords(host::ResourceFolder("words")); }

void FreeDirectionWords() {
  // This also resets loaded, so WordPass finds nothing; metronome marks and the fixed dynamics are
  // still accepted, as they need no list.
  for (DirectionWordList* l : {&tempotext, &techntext, &expresstext}) *l = DirectionWordList{};
}

bool couldBeTempoText(char16_t* text, int left, int top, int right, int bottom, char16_t* output) {
  Output out(output);
  const int u = SizeUnit();
  // Absolute differences: unlike the other two tests, this one takes a box with its edges swapped.
  if (std::abs(bottom - top) < u || std::abs(right - left) < u) return false;
  const size_t len = Length(text);
  size_t mark = len;
  bool byJ = false;
  // Looks for the first metronome mark: control code 4, or a "j" followed by "=" directly or after
  // one space.
  for (size_t i = 0; i < len && mark == len; ++i) {
    if (text[i] == 4) mark = i;
    else if (text[i] == u'j' && ((i + 1 < len && text[i + 1] == u'=') ||
                                 (i + 2 < len && text[i + 1] == u' ' && text[i + 2] == u'='))) {
      mark = i;
      byJ = true;
    }
  }
  // A mark counts only with at least two digits in the text: "j=120" is accepted here, "j=6" goes
  // on to the word list. The text is copied whole because WordPass would drop its digits.
  if (mark < len && std::count_if(text, text + len, IsDigit) > 1) {
    out.Add(text, len);
    if (byJ) text[mark] = 4;
    return true;
  }
  return WordPass(text, tempotext, false, output);
}

bool couldBeTechniqueText(const char16_t* text, int left, int top, int right, int bottom, char16_t* output) {
  Output out(output);
  // Of texts longer than two units, style codes counted, italic ones are refused here and upright
  // ones by the expression test, so no such text can pass both. Shorter texts may pass either.
  if (Length(text) > 2 && Italic(text)) return false;
  if (TooSmall(left, top, right, bottom)) return false;
  return WordPass(text, techntext, false, output);
}

bool couldBeExpressionText(const char16_t* text, int left, int top, int right, int bottom, char16_t* output) {
  Output out(output);
  if (Length(text) >= 3 && !Italic(text)) return false;
  if (TooSmall(left, top, right, bottom)) return false;
  // The fixed readings below are compared without style codes, exactly and with case, and must be
  // the whole text. They come before the list and hold even when it is not loaded.
  std::u16string plain;
  for (const char16_t* p = text; *p; ++p)
    if (!Control(*p)) plain += *p;
  // The reader's usual misreadings of mf; "ntf" is that of MuseScore's
  // glyph, its m's last stroke standing apart.
  if (plain == u"ml" || plain == u"rnf" || plain == u"nif" || plain == u"mj" || plain == u"ntf") {
    out.Add(u"mf", 2);
    return true;
  }
  if (plain == u"j") {
    out.Add(u'f');
    return true;
  }
  if (plain == u"fz") {
    out.Add(plain);
    return true;
  }
  return WordPass(text, expresstext, true, output);
}

bool IsDirectionWord(const char16_t* text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (const char16_t* p = text;; ++p) {
    // The terminator passes through the loop as well, so that a word ending the text is stored
    // before the break. Stops and hyphens count only inside a word that has begun.
    if (*p != 0 && (Alpha(*p) || (!word.empty() && (*p == u'.' || *p == u'-')))) {
      word += *p;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (*p == 0) break;
  }
  // Without this a text with no words would pass, as the loop below would find nothing to reject.
  if (words.empty()) return false;
  for (const DirectionWordList* list : {&tempotext, &techntext, &expresstext}) {
    const bool expressions = list == &expresstext;
    // Starting from loaded keeps a list that was not read from accepting anything. One word
    // outside the list ends its turn, and the next list starts again from the first word.
    bool all = list->loaded;
    for (size_t k = 0; k < words.size() && all; ++k) {
      std::u16string trimmed = words[k];
      while (trimmed.size() > 1 && (trimmed.back() == u'-' || trimmed.back() == u'.')) trimmed.pop_back();
      all = InList(*list, words[k], trimmed, expressions);
    }
    if (all) return true;
  }
  return false;
}

bool keepAsianString(const char16_t* asian, const char16_t* latin, int left, int top, int right, int bottom) {
  // The second unit is read only when the first lies in the range and so is not the terminator.
  if (asian[0] >= 0x56D7 && asian[0] <= 0x571E && asian[1] == 0) return false;
  // The tempo test may write into its text, so it gets a copy; a Latin reading beyond 511 units is
  // judged by its beginning. The normalised output is not used.
  char16_t copy[kDirectionOutput];
  const size_t n = std::min(Length(latin), size_t(kDirectionOutput - 1));
  std::copy(latin, latin + n, copy);
  copy[n] = 0;
  char16_t out[kDirectionOutput];
  if (couldBeExpressionText(copy, left, top, right, bottom, out)) return false;
  if (couldBeTechniqueText(copy, left, top, right, bottom, out)) return false;
  if (couldBeTempoText(copy, left, top, right, bottom, out)) return false;
  return true;
}

const char16_t* SameCapitals(const char16_t* model, const char16_t* word) {
  thread_local char16_t returnword[256];
  int lower = 0, upper = 0;
  for (const char16_t* p = model; *p; ++p) {
    lower += Lower(*p);
    upper += Upper(*p);
  }
  size_t n = std::min(Length(word), size_t(255));
  std::copy(word, word + n, returnword);
  returnword[n] = 0;
  // A tie counts as small, and a model without any cased letter as capitals. "aLLegro" (5 small, 2
  // capital) becomes "allegro"; "ALLEgro" (3 small, 4 capital) becomes "ALLEGRO".
  const bool small = lower >= upper && lower > 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = returnword[i];
    if (small && i > 0 && Upper(c)) returnword[i] = ToLower(c);
    if (!small && Lower(c)) returnword[i] = ToUpper(c);
  }
  static const char16_t* const kRoman[] = {u"i", u"ii", u"iii", u"iv", u"v", u"vi", u"vii", u"viii", u"ix", u"x"};
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && returnword[i - 1] != u' ') continue;
    bool roman = false;
    // The comparison runs to the end of the string, so a numeral is found only as the last word.
    // With "Tempo I" as model and word, the loop above has lowered the "I", and this step raises
    // it again.
    for (const char16_t* r : kRoman) roman = roman || _Uni_stricmp(returnword + i, r) == 0;
    if (!roman) continue;
    for (size_t k = i; k < n; ++k) returnword[k] = ToUpper(returnword[k]);
    break;
  }
  return returnword;
}

bool isAsianLanguage(const char*) { return false; }
bool IsAsianLanguage(int) { return false; }
bool asianDicFilesPresent(const char*) { return false; }

// Flags are only set here, never cleared, so a language found once stays available on a later
// call.
void checkAvailableDRSLanguages() {
  static const char* const kEngineLanguages[] = {"Danish", "Dutch", "English", "French",
                                                 "German", "Italian", "Latin", "Spanish"};
  const std::string folder = host::ResourceFolder("Varden");
  for (int n = 0; n < kTextLanguages; ++n) {
    std::u16string name;
    if (!ResStrings_Get(unsigned(800 + n), &name) || name.empty()) continue;
    const std::string eight = codepage::Encode(name.data(), name.size(), kTextEncodingUTF8, '?', nullptr);
    for (const char* lang : kEngineLanguages) {
      // The name must equal the English language name byte for byte; an empty resource folder
      // leaves the flags as they were.
      if (eight != lang || folder.empty()) continue;
      // Being able to open the file is the whole test; its contents are not read.
      std::ifstream probe(folder + "/Varden/Langs/" + lang + "/langdata.txt");
      if (probe) g_DRSLanguageAvailable[n] = 1;
    }
  }
}

// ------------------------------------------------------------ classifiers

namespace {

// Keeps the leading style codes of the text and puts the normalised words
// after them, within the record's room.
void Rewrite(TextRec& t, const char16_t* normalised) {
  std::u16string out;
  for (int k = 0; k < t.Length() && Control(t.text[k]); ++k) out += t.text[k];
  const size_t styles = out.size();
  out += normalised;
  while (out.size() > styles && out.back() == u' ') out.pop_back();
  // When nothing but spaces was left after normalising, the record keeps its old text.
  if (out.size() > styles) t.Set(out.c_str(), int(out.size()));
}

// The whole text must be one dynamic, spaces aside: "m f" is one, "mf cresc" is not.
bool IsDynamic(const char16_t* s) {
  static const char16_t* const kDynamics[] = {u"pppp", u"ppp", u"pp", u"p",    u"mp", u"mf",  u"f",    u"ff", u"fff",
                                             u"ffff", u"fp",  u"sf", u"sfz", u"sffz", u"fz", u"sfp", u"rfz", u"rf"};
  std::u16string plain;
  for (; *s; ++s)
    if (!Control(*s) && *s != u' ') plain += *s;
  for (const char16_t* d : kDynamics)
    if (plain == d) return true;
  return false;
}

// The text as the word tests take it: terminated within its room.
std::u16string Copy(const TextRec& t) { return std::u16string(t.text, size_t(t.Length())); }

// Whether the page stave nearest the text's centre is one of the group's,
// so that the text attaches to the notes (and bars) of its own system.
bool NearestStaveInGroup(const TextRec& t, const TextPage& p) { return p.InGroup(p.NearestStave(t.CentreY())); }

// The result of the attachment is ignored: a text with no note to go to is still typed and
// claimed, and its new type keeps Claimable from offering it again.
bool Claim(TextRec& t, TextPage& p, uint16_t type, int16_t kind, const char16_t* normalised) {
  Rewrite(t, normalised);
  t.type = type;
  AttachToNearestNote(p.staves, p.staveCount, p.notes, *p.noteCount, p.first, t.ref, kind, t.left, t.top, t.right,
                      t.bottom, false);
  return true;
}

// A misread direction word: the text's letters (spaces and marks dropped)
// one letter off a list word of five or six letters, two off one of seven
// or more ("esp ress tvo" for espressivo, "znore ndo" for morendo), an "rn"
// taken for the m it often is ("rnarcato"). The word, with the text's style
// codes and capitals, in place of the text; empty when none is that near.
std::u16string NearWord(const std::u16string& text, const DirectionWordList& list) {
  std::u16string styles, letters;
  for (char16_t c : text) {
    // Only codes before the first letter are kept as style codes; later ones are dropped with the
    // spaces and digits.
    if (Control(c) && letters.empty()) styles += c;
    else if (Alpha(c)) letters += ToLower(c);
  }
  // In so short a text one wrong letter is too large a share to tell words apart; list words under
  // five letters are passed over below for the same reason.
  if (letters.size() < 5) return u"";
  // "rn" is the reader's commonest misreading of an m (as in "rnf").
  std::u16string mended;
  for (size_t k = 0; k < letters.size(); ++k) {
    const bool rn = letters[k] == u'r' && k + 1 < letters.size() && letters[k + 1] == u'n';
    // "rnarcato" becomes "marcato", at distance 0 from the list word, where the letters as read
    // are 2 away.
    mended += rn ? u'm' : letters[k];
    if (rn) ++k;
  }
  // The nearest such word, of equals the one nearest the text's length
  // (then the first): "espresswo" is two off "espress" and "espressivo".
  const std::u16string* nearest = nullptr;
  size_t nearestDistance = SIZE_MAX, nearestLength = SIZE_MAX;
  for (const std::u16string& w : list.words) {
    std::u16string lower;
    for (char16_t c : w)
      if (Alpha(c)) lower += ToLower(c);
    if (lower.size() < 5) continue;
    const size_t allowed = lower.size() >= 7 ? 2 : 1;
    // Both spellings are measured because an "rn" may be genuine, as in "ritorno".
    const size_t distance = std::min(EditDistance(letters, lower), EditDistance(mended, lower));
    // The sizes are unsigned, so the smaller is taken from the larger.
    const size_t length = lower.size() > letters.size() ? lower.size() - letters.size() : letters.size() - lower.size();
    if (distance <= allowed && (distance < nearestDistance || (distance == nearestDistance && length < nearestLength)))
      nearest = &w, nearestDistance = distance, nearestLength = length;
  }
  return nearest != nullptr ? styles + SameCapitals(letters.c_str(), nearest->c_str()) : u"";
}

bool Claimable(const TextRec& t) { return t.type == kTextUnclassified && !(t.flags & kTextLyricLine); }
// A text nearest to a stave of another group is declined, so it stays untyped and unattached here.
bool Claimable(const TextRec& t, const TextPage& p) { return Claimable(t) && NearestStaveInGroup(t, p); }

}  // namespace

size_t EditDistance(const std::u16string& a, const std::u16string& b) {
  // Two rows of the usual edit table suffice: prev[j] is the cost of turning the letters of a
  // handled so far into the first j letters of b.
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
    // After the swap the finished row is prev, which is why the result is read from there; with a
    // empty it is simply the length of b.
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// An exact list word of five letters or more counts too, at distance 0. Neither box size nor
// italic style is looked at.
bool IsNearDirectionWord(const char16_t* text) {
  const std::u16string word(text);
  for (const DirectionWordList* list : {&tempotext, &techntext, &expresstext})
    if (list->loaded && !NearWord(word, *list).empty()) return true;
  return false;
}

bool TT_Tempo(TextRec& t, TextPage& p) {
  if (!Claimable(t, p)) return false;
  std::u16string text = Copy(t);
  char16_t out[kDirectionOutput];
  if (!couldBeTempoText(&text[0], t.left, t.top, t.right, t.bottom, out)) {
    // Starts from the record again, since the failed test may have changed the copy. The corrected
    // word must pass the full test, which repeats the size check and fills out.
    text = NearWord(Copy(t), tempotext);
    if (text.empty() || !couldBeTempoText(&text[0], t.left, t.top, t.right, t.bottom, out)) return false;
  }
  // The metronome mark's note glyph goes into the record as it did into the copy.
  t.Set(text.c_str(), int(text.size()));
  return Claim(t, p, kTextTempo, kAttachTempo, out);
}

bool TT_Technique(TextRec& t, TextPage& p) {
  if (!Claimable(t, p)) return false;
  std::u16string text = Copy(t);
  char16_t out[kDirectionOutput];
  if (!couldBeTechniqueText(text.c_str(), t.left, t.top, t.right, t.bottom, out)) {
    // NearWord puts the leading style codes back before the word, so the italic check sees the
    // same style on the second try.
    text = NearWord(Copy(t), techntext);
    if (text.empty() || !couldBeTechniqueText(text.c_str(), t.left, t.top, t.right, t.bottom, out)) return false;
  }
  return Claim(t, p, kTextTechnique, kAttachTechnique, out);
}

bool TT_Expression(TextRec& t, TextPage& p) {
  if (!Claimable(t, p)) return false;
  std::u16string text = Copy(t);
  char16_t out[kDirectionOutput];
  if (!couldBeExpressionText(text.c_str(), t.left, t.top, t.right, t.bottom, out)) {
    text = NearWord(Copy(t), expresstext);
    if (text.empty() || !couldBeExpressionText(text.c_str(), t.left, t.top, t.right, t.bottom, out)) return false;
  }
  // Decided on the normalised copy, so a text read as "rnf" and corrected to "mf" is typed as a
  // dynamic.
  const bool dynamic = IsDynamic(out);
  return Claim(t, p, dynamic ? kTextDynamic : kTextExpression, dynamic ? kAttachDynamic : kAttachExpression, out);
}

bool AttachToNearestNote(const stave* staves, int staveCount, note* notes, int noteCount, int first, int ref,
                         int16_t kind, int left, int top, int right, int bottom, bool above) {
  if (staves == nullptr || notes == nullptr || first < 0 || first >= staveCount) return false;
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  // The text's stave: the group's stave nearest its centre (for a lyric,
  // the nearest whose bottom line lies above the text).
  int best = -1;
  long bestDist = LONG_MAX;
  // Relies on the staves of a group standing next to each other, with first as the group's first
  // index.
  for (int i = first; i < staveCount && staves[i].group == staves[first].group; ++i) {
    const stave& s = staves[i];
    if (above && s.y2 > top) continue;
    // Zero when the centre lies between the stave's outer lines; on equal distances the earlier
    // stave wins.
    const long d = cy < s.y1 ? s.y1 - cy : cy > s.y2 ? cy - s.y2 : 0;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  if (best < 0) return false;
  // ingroup counts from 1, a note's stave from 0.
  const int k = staves[best].ingroup - 1;
  int pick = -1;
  long pickDist = LONG_MAX;
  for (int j = 0; j < noteCount; ++j) {
    const note& n = notes[j];
    // A stave number within a group recurs in other groups, so ItemGroupStave must also lead to
    // the chosen stave.
    if (n.dodgy > 5 || n.stave != k || ItemGroupStave(staves, staveCount, first, n.stave) != best) continue;
    if (above && (n.y1 + n.y2) / 2 > top) continue;
    const long dx = std::labs(long((n.x1 + n.x2) / 2 - cx));
    const long dy = std::labs(long((n.y1 + n.y2) / 2 - cy));
    // A note 10 pixels along and 60 up scores 100 and beats one 30 along at the same height, which
    // scores 120.
    const long d = dx * 4 + dy;  // along the line first
    if (d < pickDist) {
      pickDist = d;
      pick = j;
    }
  }
  if (pick < 0) return false;
  note& n = notes[pick];
  // A full note means failure; the next nearest note is not tried.
  if (n.nItems < 0 || n.nItems >= kAttachedItems) return false;
  appenditure a{};
  a.x1 = int16_t(left);
  a.x2 = int16_t(right);
  a.y1 = int16_t(top);
  a.y2 = int16_t(bottom);
  a.code = kind;
  a.stave = n.stave;
  // The link back to the text record is its reference, not a copy of the words.
  a.value = ref;
  n.items[n.nItems++] = a;
  return true;
}
