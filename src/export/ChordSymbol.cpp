// Chord-symbol parsing, the recognised-text test and the display string.
#include "export/ChordSymbol.h"

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "export/InstrumentTable.h"

namespace {

// One accepted key name; several entries may share a first letter, so their order in the table
// decides which one matches.
struct KeySpelling {
  const char16_t* text;
  int key;
  bool anyCase;
};

// Two-character spellings first, so that "C#" is not read as "C".
const KeySpelling kKeySpellings[] = {
    {u"C#", 1, true},  {u"Db", 2, false}, {u"D#", 4, false}, {u"Eb", 5, false},
    {u"F#", 8, true},  {u"Gb", 9, false}, {u"G#", 11, false}, {u"Ab", 12, false},
    {u"A#", 14, false}, {u"Bb", 15, false}, {u"C", 0, true},   {u"D", 3, false},
    {u"E", 6, false},  {u"F", 7, true},   {u"G", 10, false},  {u"A", 13, false},
    {u"B", 16, false},
};

// One accepted suffix and the number it stands for. The numbers do not follow the table order, so
// an entry can be moved without changing its type.
struct TypeSpelling {
  const char16_t* text;
  int type;
};

// Longest first: the first spelling that starts the text wins.
const TypeSpelling kTypeSpellings[] = {
    {u"5(no3rd)", 4}, {u"5(omit3)", 4}, {u"m9(maj7)", 28}, {u"m(maj7)", 2}, {u"m(add9)", 3},
    {u"maj7#11", 21}, {u"13sus4", 36},  {u"aug7b9", 39},   {u"aug7#9", 40}, {u"7b5#9", 16},
    {u"7sus4", 22},   {u"9sus4", 29},   {u"maj13", 35},    {u"sus2", 5},    {u"sus4", 6},
    {u"m6/9", 11},    {u"7#11", 17},    {u"m7b5", 19},     {u"maj7", 20},   {u"maj9", 25},
    {u"m9b5", 27},    {u"add9", 30},    {u"aug7", 38},     {u"aug9", 41},   {u"+7b9", 44},
    {u"+7#9", 45},    {u"dim7", 48},    {u"6/9", 8},       {u"mb6", 9},     {u"7b5", 13},
    {u"7b9", 14},     {u"7#9", 15},     {u"9b5", 24},      {u"m11", 32},    {u"m13", 34},
    {u"aug", 37},     {u"dim", 47},     {u"m6", 10},       {u"m7", 18},     {u"m9", 26},
    {u"11", 31},      {u"13", 33},      {u"+7", 43},       {u"+9", 46},     {u"5", 4},
    {u"m", 1},        {u"6", 7},        {u"7", 12},        {u"9", 23},      {u"+", 42},
};

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Does `spelling` start `text`? Case is ignored only for ASCII letters: the
// spellings are ASCII.
bool StartsWith(const char16_t* text, const char16_t* spelling, bool anyCase) {
  for (; *spelling; ++spelling, ++text) {
    // The text ended before the spelling did, so a text of "C" does not match "C#".
    if (!*text) return false;
    if (anyCase ? Lower(*text) != Lower(*spelling) : *text != *spelling) return false;
  }
  return true;
}

int Length(const char16_t* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

// Returns the first table entry that starts the text and ignores what follows. "c#m" gives key 1
// with length 2, while "db" gives -1 because Db needs its exact case.
int isGuitarKey(const char16_t* text, int* length) {
  if (length) *length = 0;
  if (!text) return -1;
  for (const KeySpelling& k : kKeySpellings) {
    if (StartsWith(text, k.text, k.anyCase)) {
      if (length) *length = Length(k.text);
      return k.key;
    }
  }
  return -1;
}

// Expects the text after the root, not the whole symbol. "m7b5" gives type 19 with length 4; if
// "m7" stood earlier in the table, the result would be 18 and "b5" would be left over. An empty
// text gives -1, since a plain major chord has no suffix to find.
int isGuitarChordType(const char16_t* text, int* length) {
  if (length) *length = 0;
  if (!text) return -1;
  for (const TypeSpelling& t : kTypeSpellings) {
    if (StartsWith(text, t.text, true)) {
      if (length) *length = Length(t.text);
      return t.type;
    }
  }
  return -1;
}

int isGuitarBassValue(const char16_t* text, int* length) {
  if (length) *length = 0;
  if (!text) return -1;
  switch (text[0]) {
    case u'/': case u'I': case u'l': case u'1': case u'|': case u't':
      break;
    default:
      return -1;
  }
  int n = 0;
  // The first character is not the terminator here, so text + 1 is still inside the string. "/G"
  // yields key 10 and a total length of 2; a lone "/" yields -1.
  int key = isGuitarKey(text + 1, &n);
  if (key < 0) return -1;
  if (length) *length = n + 1;
  return key;
}

bool couldBeGChordText(const char16_t* text, int, int, int, int, char16_t* cleaned) {
  // Cleared first, so a text rejected for being null or too long leaves an empty string behind.
  if (cleaned) cleaned[0] = 0;
  if (!text || !cleaned) return false;
  int inLength = Length(text);
  // This limit is what makes 16 units enough for `cleaned`: each step below writes at most one
  // character for each one read, and the terminator takes the last place.
  if (inLength > 15) return false;
  int n = 0;
  for (int i = 0; i < inLength; ++i) {
    char16_t c = text[i];
    // A backslash followed by a comma or an apostrophe is taken as one flat sign. Reading text[i +
    // 1] is within bounds, since at the last character it is the terminator.
    if (c == u'\\' && (text[i + 1] == u',' || text[i + 1] == u'\'')) {
      cleaned[n++] = u'b';
      ++i;
      continue;
    }
    // In this switch `continue` goes on to the next character of the text and drops the current
    // one, while `break` leads to the store below. "O-m7" therefore becomes "Dm7".
    switch (c) {
      case u'\'': case u'(': case u')': case u'.': case u',': case u';': case u':':
      case u'"': case u'-': case u'[': case u']': case u'<': case u'>':
        continue;
      case 0x00DE: case 0x00FE: c = u'b'; break;
      case u'P': c = u'F'; break;
      case u'8': c = u'B'; break;
      case u'O': case u'o': c = u'D'; break;
      case u'S': c = u'5'; break;
      default:
        if (IsControlCode(c) || c == u' ' || c == 0x00A0 || c == 0x3000) continue;
        break;
    }
    cleaned[n++] = c;  // never more than the 15 characters read
  }
  cleaned[n] = 0;

  int keyLength = 0;
  // Parsing works on the mended text, so a root misread as "8" or "P" is accepted as B or F.
  if (isGuitarKey(cleaned, &keyLength) < 0) return false;
  int taken = keyLength;
  if (cleaned[keyLength]) {
    int more = 0;
    // Only one part after the root is tried, a type or else a bass. Each parser resets `more`, so
    // it holds the length from the one that matched: "C/G" fails as a type and then matches as a
    // bass of length 2.
    if (isGuitarChordType(cleaned + keyLength, &more) < 0 &&
        isGuitarBassValue(cleaned + keyLength, &more) < 0) {
      return false;
    }
    taken += more;
  }
  // A long match may be followed by some unread text, up to about as much again: 5 matched
  // characters allow a total of 11, since 11 / 2 is 5, but not 12. A shorter match is weaker
  // evidence, so the whole text may then have at most 9 characters.
  if (taken > 4) return taken >= n / 2;
  return n <= 9;
}

const char16_t* constructGuitarChordSymbol(unsigned root, unsigned type, unsigned bass) {
  static char16_t result[100];
  char16_t part[32];
  // Out-of-range numbers return this empty string. As the parameters are unsigned, a -1 from the
  // parsers turns into a large number and is caught by the same test.
  result[0] = 0;
  // Only the key names and chord types have names; other numbers would
  // read unrelated strings that follow them.
  if (root >= unsigned(kChordKeys) || type >= unsigned(kChordTypes)) return result;
  UniLoadString(nullptr, kChordKeyNameResource + root, part, 32);
  Uni_strlcpy(result, part, 100);
  UniLoadString(nullptr, kChordTypeResource + type, part, 32);
  size_t n = Uni_strlen(result);
  // Appends at the current end, with the size cut to the room that is left.
  Uni_strlcpy(result + n, part, 100 - n);
  // Compares key numbers, not pitches, so root C# (1) with bass Db (2) still gets a slash. A bass
  // out of range just omits that part.
  if (bass != root && bass < unsigned(kChordKeys)) {
    n = Uni_strlen(result);
    Uni_strlcpy(result + n, u"/", 100 - n);
    UniLoadString(nullptr, kChordKeyNameResource + bass, part, 32);
    n = Uni_strlen(result);
    Uni_strlcpy(result + n, part, 100 - n);
  }
  return result;
}

