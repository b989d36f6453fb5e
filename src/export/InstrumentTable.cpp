// The instrument table file, the instrument-name translation and the
// playable-text vocabulary.
#include "export/InstrumentTable.h"

#include <cstring>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/InstrumentFiles.h"
#include "document/ManuscriptStore.h"
#include "export/ChordSymbol.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/WorkFolder.h"

// The index is the stave position. Positions 1 to 31 climb by natural notes from key 45 to key 96,
// and entry 0 is filler because positions start at 1. getMIDIProgram hands out a copy of this
// table, which a percussion entry then overrides position by position.
const int defaultPercussionPatch[kPercussionKeys] = {
    0,  45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69,
    71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96};

// The stored order is the search order. Two entries differ from the order
// and values once used: "tre corde" (release the soft pedal, +15) stands
// before the prefix "tre cord", which would otherwise swallow it, and
// "Poco allarg" slows the tempo (90), as an allargando does.
const PlayableText playableText[kPlayableTexts] = {
    {u"Adagio", 1, 5, 60},          {u"Allarg", 0, 6, 80},
    {u"Allegretto", 1, 5, 100},     {u"Allegro", 1, 5, 120},
    {u"Andante", 1, 5, 80},         {u"Con brio", 1, 5, 120},
    {u"Con moto", 1, 5, 120},       {u"Grave", 1, 5, 50},
    {u"Largo", 1, 5, 50},           {u"Lento", 1, 5, 60},
    {u"Maestoso", 1, 5, 70},        {u"Meno mosso", 1, 6, 90},
    {u"Moderato", 1, 5, 100},       {u"Molto allarg", 0, 6, 70},
    {u"Pi\u00f9 allegro", 1, 6, 110}, {u"Piu allegro", 1, 6, 110},
    {u"Pi\u00f9 lento", 1, 6, 90},  {u"Piu lento", 1, 6, 90},
    {u"Pi\u00f9 mosso", 1, 6, 110}, {u"Piu mosso", 1, 6, 110},
    {u"Poco allarg", 0, 6, 90},     {u"Prestissimo", 1, 5, 180},
    {u"Presto", 1, 5, 160},         {u"Stringendo", 1, 6, 110},
    {u"Stretto", 1, 6, 120},        {u"Vivace", 1, 5, 120},
    {u"Vivo", 1, 5, 120},           {u"Dotted eighths", 1, 8, 5},
    {u"Fast", 1, 5, 120},           {u"Faster", 1, 6, 110},
    {u"Heavy swing", 1, 8, 3},      {u"Light swing", 1, 8, 1},
    {u"Lively", 1, 5, 120},         {u"Moderate", 0, 5, 100},
    {u"Notes in\u00e9gales", 1, 8, 4}, {u"Slow", 1, 5, 60},
    {u"Slower", 1, 6, 90},          {u"Straight", 1, 8, 0},
    {u"Swing", 1, 8, 2},            {u"Swung", 1, 8, 2},
    {u"Very fast", 1, 5, 160},      {u"Very slow", 1, 5, 40},
    {u"With movement", 1, 5, 120},  {u"En pressant", 1, 6, 110},
    {u"En retenant", 1, 6, 90},     {u"Lent", 0, 5, 60},
    {u"Vif", 1, 5, 120},            {u"Vite", 1, 5, 120},
    {u"Vivement", 1, 5, 160},       {u"Bewegt", 1, 5, 100},
    {u"Langsam", 1, 5, 60},         {u"Lebhaft", 1, 5, 120},
    {u"M\u00e4ssig", 1, 5, 100},    {u"Schnell", 1, 5, 160},
    {u"Schneller", 1, 5, 180},      {u"ppp", 0, 1, 34},
    {u"pp", 1, 1, 40},              {u"p", 1, 1, 48},
    {u"mp", 1, 1, 56},              {u"mf", 1, 1, 66},
    {u"f", 1, 1, 77},               {u"ff", 1, 1, 89},
    {u"fff", 0, 1, 100},            {u"loud", 0, 1, 77},
    {u"fort", 0, 1, 77},            {u"dehors", 1, 1, 77},
    {u"soft", 0, 1, 38},            {u"quiet", 0, 1, 48},
    {u"stacc", 0, 4, 50},           {u"legato", 1, 4, 100},
    {u"non legato", 0, 4, 90},      {u"decres", 0, 2, -10},
    {u"cres", 0, 2, 10},            {u"augment", 0, 2, 10},
    {u"dim", 0, 2, -10},            {u"marcato", 0, 2, 15},
    {u"senza sord", 0, 7, -1},      {u"sans sourd", 0, 7, -1},
    {u"sord", 0, 2, -15},           {u"sourd", 0, 2, -15},
    {u"una corda", 1, 2, -15},      {u"tre corde", 1, 2, 15},
    {u"tre cord", 0, 2, -15},       {u"solo", 0, 2, 15},
    {u"sf", 0, 3, 15},              {u"rf", 0, 3, 15},
    {u"pizz", 0, 7, 45},            {u"arco", 0, 7, -1},
    {u"Alto Sax", 0, 7, 65},        {u"Baritone Sax", 0, 7, 67},
    {u"Cel", 1, 7, 8},              {u"Celest", 0, 7, 8},
    {u"Cl", 1, 7, 71},              {u"Clar", 0, 7, 71},
    {u"Cor A", 0, 7, 69},           {u"Eng H", 0, 7, 69},
    {u"English H", 0, 7, 69},       {u"fp", 0, 3, 15},
    {u"Fl", 1, 7, 73},              {u"Flute", 0, 7, 73},
    {u"Glock", 0, 7, 9},            {u"Mar", 1, 7, 12},
    {u"Marim", 0, 7, 12},           {u"meno f", 0, 1, 71},
    {u"meno p", 0, 1, 52},          {u"nat", 1, 7, -1},
    {u"naturale", 1, 7, -1},        {u"non leg", 0, 4, 90},
    {u"Ob", 1, 7, 68},              {u"Oboe", 0, 7, 68},
    {u"ord", 1, 7, -1},             {u"Picc", 0, 7, 72},
    {u"pi\u00f9 f", 0, 1, 83},      {u"piu f", 0, 1, 83},
    {u"pi\u00f9 p", 0, 1, 44},      {u"piu p", 0, 1, 44},
    {u"Sax", 0, 7, 66},             {u"silent", 0, 1, 0},
    {u"snap pizz", 0, 7, 45},       {u"Soprano Sax", 0, 7, 64},
    {u"tacet", 1, 1, 0},            {u"Tenor Sax", 0, 7, 66},
    {u"tenuto", 1, 4, 100},         {u"tutti", 1, 7, -1},
    {u"Xyl", 0, 7, 13},
};

namespace {

// The table's path; a test may point it elsewhere through the resource
// folder, as the program does.
FILE* OpenTable() {
  // The caller owns the returned stream and must close it with File_Close. Null means the table
  // could not be opened, and both callers then answer with a default instead of failing.
  char16_t path[kMaxPathUnits + 1];
  MakeFullFileName(path, u"Resources:General MIDI.txt");
  return File_Open(path, FILE_ACCESS_READ, true);
}

// One unit comes out for each byte, so lengths of decoded names can be compared directly. The cast
// to unsigned char matters where char is signed: the byte 0xE9 would otherwise arrive as a
// negative number.
std::u16string Decode8(const char* bytes, size_t n) {
  std::u16string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(codepage::Windows1252ToUnicode(static_cast<unsigned char>(bytes[i])));
  }
  return out;
}

// Lower case for the letters of the instrument lists (ASCII and Latin-1).
char16_t BigToSmall(char16_t c) {
  // In ASCII and in the Latin-1 letters a small letter lies 32 above its capital, so 0x00C9
  // becomes 0x00E9. 0x00D7 is the multiplication sign, has no small form and is left alone.
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return static_cast<char16_t>(c + 32);
  return c;
}

// The length never changes, so a candidate's length and an offset mean the same before and after
// lowering. Both sides of a comparison must go through here.
std::u16string Lowered(const std::u16string& s) {
  std::u16string out(s);
  for (char16_t& c : out) c = BigToSmall(c);
  return out;
}

// Keeps a short name from matching inside a longer word: "ax" is not found in "Sax", because the
// unit before it is a letter.
bool AtWordStart(const std::u16string& text, size_t i) {
  return i == 0 || !alphanumeric(text[i - 1]);
}

// Does `part` occur in `text` at the start of a word, ignoring case?
bool OccursAtWordStart(const std::u16string& text, const std::u16string& part) {
  // An empty part would match at the very first position of any text, so it is refused here.
  if (part.empty() || part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (!AtWordStart(text, i)) continue;
    // Copying the stretch gives a terminated string of exactly the part's length for the
    // whole-string compare. Nothing checks where the word ends, so "Trumpet" is also found in
    // "Trumpets".
    std::u16string piece = text.substr(i, part.size());
    if (_Uni_stricmp(piece.c_str(), part.c_str()) == 0) return true;
  }
  return false;
}

// The number at the start of a table line: its characters up to the first
// one below '!', read as a decimal number; 0 when it is none.
int LineNumber(const char* line) {
  // The number must be followed by a space, a tab or the end of the line. In 57 "Trumpet" the
  // space ends it and gives 57; without the space the quote mark counts as part of the number and
  // the line yields 0.
  int n = 0;
  for (const char* p = line; static_cast<unsigned char>(*p) >= '!'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (*p - '0');
    // Giving up here keeps the next multiplication by 10 far from overflow, however many digits
    // the line has.
    if (n > 100000) return 0;
  }
  return n;
}

// The field parser writes just what it finds, so defaults have to be in place before it runs. A
// null output is skipped, and zeroing the clefs also sets their count to 0.
void ResetOutputs(signed char* transposition, int* keys, ClefsForInstrument* clefs) {
  if (transposition) *transposition = 0;
  if (keys) std::memcpy(keys, defaultPercussionPatch, sizeof(defaultPercussionPatch));
  if (clefs) std::memset(clefs, 0, sizeof(*clefs));
}

// Reads an unsigned decimal number at `p`; -1 when there is no digit.
int ReadNumber(const char*& p, const char* end) {
  // Answering -1 rather than 0 lets the caller tell a missing number from a written zero.
  if (p >= end || *p < '0' || *p > '9') return -1;
  int n = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // The value stops growing at six digits while the digits are still consumed, so `p` always
    // lands behind the number: "1234567" gives 123456 with all seven digits passed.
    if (n < 100000) n = n * 10 + (*p - '0');
    ++p;
  }
  return n;
}

// "8" or "15" at `p`: the octave code it gives before or after a clef name.
int OctaveMark(const char*& p, const char* end, bool before) {
  // The side of the mark decides its direction: before the name it raises, after the name it
  // lowers. "8TREBLE" gives 2 and "TREBLE8" gives 1; with "15" they are 4 and 3. Without a mark
  // `p` stays put and the answer is 0.
  if (end - p >= 2 && p[0] == '1' && p[1] == '5') {
    p += 2;
    return before ? 4 : 3;
  }
  if (p < end && p[0] == '8') {
    ++p;
    return before ? 2 : 1;
  }
  return 0;
}

// `word` must be in capitals, since only the text from the line is raised before comparing. This
// is a prefix test; what follows the word is left to the caller.
bool StartsWithNoCase(const char* p, const char* end, const char* word) {
  size_t n = std::strlen(word);
  // `end` is the comma or the line's end, so a field shorter than the word fails here instead of
  // being compared with the next name's text.
  if (static_cast<size_t>(end - p) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

// Besides the codes below 32 this covers DEL and the C1 controls. Window drops them, so a control
// code inside a word does not break a match.
bool IsControlCode(char16_t ch) { return ch < 32 || (ch >= 127 && ch <= 159); }

bool getLine(FILE* file, char* buffer, int size) {
  // Answering "end of file" for unusable arguments lets a caller's read loop stop instead of
  // spinning.
  if (!buffer || size <= 0) return true;
  buffer[0] = 0;
  if (!file) return true;
  int n = 0;
  bool cut = false;
  for (;;) {
    // The result has to stay an int until it has been compared with EOF; narrowed to char, the
    // byte 0xFF could be mistaken for the end.
    int c = std::fgetc(file);
    if (c == EOF) {
      // A last line without a line ending comes back together with true, so callers must use the
      // buffer before they act on the answer.
      buffer[n] = 0;
      if (cut) Error_Report(0, u"getLine() - Could not fit whole line into buffer.");
      return true;
    }
    if (c == '\n') break;
    if (c == '\r') {
      // A CR LF pair ends one line; a lone CR (an old Mac file) keeps the
      // next line's first character.
      int next = std::fgetc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      break;
    }
    // One byte is held back for the terminator: a buffer of 1024 keeps 1023 characters. Further
    // characters are still read, so the next call starts on a fresh line.
    if (n < size - 1) {
      buffer[n++] = static_cast<char>(c);
    } else {
      cut = true;
    }
  }
  buffer[n] = 0;
  if (cut) Error_Report(0, u"getLine() - Could not fit whole line into buffer.");
  return false;
}

int defaultMIDIProgram(int stave) {
  // The slot is checked before either stave array is indexed, so a negative or too large stave
  // gets program 1.
  if (stave >= 0 && stave < kPageSlots && TabStave[stave]) {
    return StaveNumLines[stave] == 4 ? 33 : 26;
  }
  return 1;
}

// The outputs are not reset here; callers run ResetOutputs first. `p` is a cursor that moves from
// colon to colon, and a field that cannot be read is passed over without giving up the rest.
void getMIDITranspositionAndPatchInfo(int program, const char* line, int position,
                                      signed char* transposition, int* percussionKeys,
                                      ClefsForInstrument* clefs) {
  if (!line || position < 0) return;
  size_t total = std::strlen(line);
  // The first test also keeps the unsigned subtraction from wrapping. Fewer than four characters
  // after the name are not parsed at all.
  if (static_cast<size_t>(position) > total || total - position < 4) return;
  const char* p = line + position;
  // The comma bounds the parse, so with "Trumpet":-2:TREBLE, "Cornet":-2:TREBLE a match on the
  // first name never picks up the second name's fields.
  const char* end = std::strchr(p, ',');
  if (!end) end = line + total;

  if (program >= 1000) {
    if (transposition) *transposition = 0;
    while (p < end) {
      while (p < end && *p != ':') ++p;
      if (p >= end) break;
      ++p;
      // In ":49:37:50:39" the first round reads 49 and 37 and stores key 36 at position 1; the
      // second reads 50 and 39 and stores key 38 at position 2.
      int pos = ReadNumber(p, end);
      // After a malformed pair the scan resumes at the next colon. The colon already passed
      // guarantees progress.
      if (pos < 0 || p >= end || *p != ':') continue;
      ++p;
      int key = ReadNumber(p, end);
      // Positions 49 to 79 become indexes 1 to 31, which stay inside the 32 entries and never
      // touch entry 0.
      if (pos >= 49 && pos <= 79 && key >= 2 && key <= 129 && percussionKeys) {
        percussionKeys[pos - 48] = key - 1;
      }
    }
    return;
  }

  // The first name that fits as a prefix wins, so TREBLE&BASS has to stand before TREBLE, which
  // would otherwise take it and lose the bass half.
  static const struct {
    const char* name;
    uint8_t code;
  } kClefNames[] = {{"TREBLE&BASS", 12}, {"FRENCHTREBLE", 1}, {"TREBLE", 2},
                    {"SOPRANO", 3},      {"MEZZOSOPRANO", 4}, {"ALTO", 5},
                    {"TENOR", 6},        {"BARITONE", 7},     {"BASS", 8}};
  while (p < end) {
    while (p < end && *p != ':') ++p;
    if (p >= end) break;
    ++p;
    while (p < end && *p == ' ') ++p;
    if (p < end && (*p == '+' || *p == '-')) {
      int sign = *p == '-' ? -1 : 1;
      const char* q = p + 1;
      int digits = 0, value = 0;
      // A third digit is read just to recognise that the number is too long. One or two digits are
      // accepted, so the value stays within 99 either way and fits a signed char.
      while (q < end && *q >= '0' && *q <= '9' && digits < 3) {
        value = value * 10 + (*q - '0');
        ++digits;
        ++q;
      }
      if (digits >= 1 && digits <= 2 && transposition) {
        *transposition = static_cast<signed char>(sign * value);
      }
      p = q;
      continue;
    }
    // A mark before the name is remembered until the name is known; a mark after the name replaces
    // it. If no clef name follows, nothing is stored and the loop looks for the next colon.
    int octave = OctaveMark(p, end, true);
    for (const auto& c : kClefNames) {
      if (!StartsWithNoCase(p, end, c.name)) continue;
      p += std::strlen(c.name);
      int after = OctaveMark(p, end, false);
      if (after) octave = after;
      if (clefs && clefs->count < 4) {
        clefs->clef[clefs->count] = c.code;
        clefs->octave[clefs->count] = static_cast<uint8_t>(octave);
        ++clefs->count;
      }
      break;
    }
  }
}

// The instrument is identified by its running number across all groups, not by its text. The three
// lists must therefore hold the same instruments in the same order, or the English name picked at
// the end belongs to another one.
bool translateInstrumentToEnglish(char16_t* name, int capacity) {
  if (!name || capacity <= 0) return false;
  std::u16string lowered = Lowered(name);
  int bestEntry = -1;
  size_t bestLength = 0;
  for (int list = 0; list < 3; ++list) {
    InstrumentFileSet set = InstrumentFilesInLookupOrder(list);
    if (!set.names) continue;
    int entry = 0;
    for (int g = 0; g < kInstrumentGroups; ++g) {
      for (const char* text : InstrumentGroupEntries(set.names, set.namesSize, g)) {
        std::u16string candidate = Lowered(InstrumentTextToUnicode(text));
        // Only a strictly longer candidate replaces the best, so among equal lengths the earliest
        // list and entry win, and an empty entry can never be chosen.
        if (candidate.size() > bestLength) {
          for (size_t i = 0; i + candidate.size() <= lowered.size(); ++i) {
            if (AtWordStart(lowered, i) &&
                lowered.compare(i, candidate.size(), candidate) == 0) {
              bestEntry = entry;
              bestLength = candidate.size();
              break;
            }
          }
        }
        // The count must advance for skipped and unmatched entries too, since the second pass
        // numbers the English entries the same way.
        ++entry;
      }
    }
  }
  if (bestEntry < 0) return false;
  InstrumentFileSet english = InstrumentFilesInLookupOrder(0);
  if (!english.names) return false;
  int entry = 0;
  for (int g = 0; g < kInstrumentGroups; ++g) {
    for (const char* text : InstrumentGroupEntries(english.names, english.namesSize, g)) {
      // The increment happens on each comparison, whether or not it succeeds, which repeats the
      // numbering of the search above.
      if (entry++ == bestEntry) {
        Uni_strlcpy(name, InstrumentTextToUnicode(text).c_str(), static_cast<size_t>(capacity));
        return true;
      }
    }
  }
  return false;
}

// A name known to the instrument lists is looked up by its exact English form, and the first hit
// ends the search. Any other name takes the longest table name found at a word start, which needs
// the whole table read.
int getMIDIProgram(const char16_t* name, signed char* transposition, int stave,
                   int* percussionKeys, ClefsForInstrument* clefs) {
  // Doing this first means the early returns below also leave defined outputs.
  ResetOutputs(transposition, percussionKeys, clefs);
  // A null name leaves this buffer empty. An empty text matches neither a list entry nor a table
  // name, so the stave's default program results.
  char16_t work[kInstrumentNameUnits * 2] = {};
  if (name) Uni_strlcpy(work, name, kInstrumentNameUnits * 2);
  bool translated = translateInstrumentToEnglish(work, kInstrumentNameUnits * 2);
  std::u16string wanted(work);

  FILE* f = OpenTable();
  if (!f) return defaultMIDIProgram(stave);
  // A 5-line stave accepts entry 1005 and no other percussion entry. With -1 for a slot beyond the
  // page no percussion number fits, while a negative stave accepts them all.
  int lines = stave >= 0 && stave < kPageSlots ? StaveNumLines[stave] : -1;
  // The buffer is static and overwritten by each line, so pointers into it hold for the current
  // line only, and the function must not run twice at once.
  static char line[kInstrumentLineBytes];
  int best = 0;
  size_t bestLength = 0;
  bool done = false;
  while (!done) {
    bool atEnd = getLine(f, line, kInstrumentLineBytes);
    if (line[0] && !(line[0] == '/' && line[1] == '/')) {
      int number = LineNumber(line);
      bool usable = (number >= 1 && number <= 128) ||
                    (number >= 1000 && (stave < 0 || number == 1000 + lines));
      const char* p = usable ? std::strchr(line, '"') : nullptr;
      while (p && !done) {
        const char* close = std::strchr(p + 1, '"');
        // An opening quote without a partner ends the work on this line; names before it have
        // already been considered.
        if (!close) break;
        std::u16string quoted = Decode8(p + 1, static_cast<size_t>(close - p - 1));
        int after = static_cast<int>(close + 1 - line);
        if (translated) {
          if (!quoted.empty() && _Uni_stricmp(quoted.c_str(), wanted.c_str()) == 0) {
            getMIDITranspositionAndPatchInfo(number, line, after, transposition, percussionKeys,
                                             clefs);
            best = number;
            done = true;
          }
        } else if (quoted.size() > bestLength && OccursAtWordStart(wanted, quoted)) {
          // An earlier, shorter match may have left clefs and a transposition behind. The parser
          // appends clefs, so without this reset the two entries would mix.
          ResetOutputs(transposition, percussionKeys, clefs);
          getMIDITranspositionAndPatchInfo(number, line, after, transposition, percussionKeys,
                                           clefs);
          best = number;
          bestLength = quoted.size();
        }
        p = std::strchr(close + 1, '"');
      }
    }
    if (atEnd) break;
  }
  File_Close(f);
  // Usable numbers start at 1, so 0 can only mean that no name matched.
  if (best) return best;
  ResetOutputs(transposition, percussionKeys, clefs);
  return defaultMIDIProgram(stave);
}

const char16_t* getMIDIString(int program) {
  static char16_t instString[256];
  Uni_strlcpy(instString, u"Unknown", 256);
  if (program < 1 || program > 128) return instString;
  FILE* f = OpenTable();
  if (!f) return instString;
  static char line[kInstrumentLineBytes];
  for (;;) {
    bool atEnd = getLine(f, line, kInstrumentLineBytes);
    // A line with the right number but no complete quoted name does not stop the search; a later
    // line with the same number can still supply it.
    if (!(line[0] == '/' && line[1] == '/') && LineNumber(line) == program) {
      const char* open = std::strchr(line, '"');
      const char* close = open ? std::strchr(open + 1, '"') : nullptr;
      if (close) {
        Uni_strlcpy(instString, Decode8(open + 1, static_cast<size_t>(close - open - 1)).c_str(),
                    256);
        break;
      }
    }
    if (atEnd) break;
  }
  File_Close(f);
  return instString;
}

namespace {

// These are dropped from a word rather than treated as a break: "(cresc.)" is compared as "cresc".
bool IsPunctuation(char16_t c) {
  switch (c) {
    case u'.': case u',': case u';': case u':': case u'!': case u'?': case u'\'':
    case u'"': case u'(': case u')': case u'[': case u']': case u'-': case u'/':
    case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2013: case 0x2014:
      return true;
    default:
      return false;
  }
}

// The window of `words` words from `start`: characters up to the words-th
// space, punctuation and control codes left out, at most 255. `*wordsSeen`
// says how many words it holds.
std::u16string Window(const char16_t* start, int words, int* wordsSeen) {
  std::u16string w;
  int spaces = 0;
  bool inWord = false;
  *wordsSeen = 0;
  for (const char16_t* p = start; *p && w.size() < 255; ++p) {
    char16_t c = *p;
    if (c == u' ') {
      // Spaces are counted one by one, so a doubled space uses up two of them and the window may
      // hold fewer words than asked for.
      if (++spaces == words) break;
      w.push_back(c);
      inWord = false;
      continue;
    }
    if (IsControlCode(c) || IsPunctuation(c)) continue;
    if (!inWord) {
      inWord = true;
      ++*wordsSeen;
    }
    w.push_back(c);
  }
  while (!w.empty() && w.back() == u' ') w.pop_back();
  // The spaces trimmed above would have made an exact record such as "p" fail against "p ".
  return w;
}

// The first record that fits wins, not the longest. An exact record needs the whole window, while
// any other is satisfied when the window begins with it, as "cresc" does with "cres".
bool MatchRecord(const std::u16string& window, int* effect, int* value) {
  for (const PlayableText& rec : playableText) {
    size_t n = Uni_strlen(rec.word);
    bool hit;
    if (rec.exact) {
      hit = _Uni_stricmp(window.c_str(), rec.word) == 0;
    } else {
      hit = window.size() >= n && _Uni_strnicmp(window.c_str(), rec.word, n) == 0;
    }
    if (hit) {
      if (effect) *effect = rec.effect;
      if (value) *value = rec.value;
      return true;
    }
  }
  return false;
}

}  // namespace

// Two words are tried before one at each word, so "non legato" gives 90 and not the 100 of
// "legato". In "poco cresc" neither "poco cresc" nor "poco" fits; the search moves on and "cresc"
// gives +10. Without a match the outputs stay untouched.
bool interpretMusicText(const char16_t* text, int* effect, int* value) {
  if (!text) return false;
  const char16_t* p = text;
  for (;;) {
    while (*p && !alphanumeric(*p)) ++p;
    if (!*p) return false;
    int seen = 0;
    if (MatchRecord(Window(p, 2, &seen), effect, value)) return true;
    // With a single word in the window the second try would repeat the first, so it is skipped.
    if (seen > 1 && MatchRecord(Window(p, 1, &seen), effect, value)) return true;
    while (*p && *p != u' ') ++p;
  }
}

// The last number is taken, not the first: "96-120" gives 120.
bool retrieveTempo(const char16_t* text, int* tempo) {
  if (!text) return false;
  long last = -1;
  for (const char16_t* p = text; *p;) {
    if (*p >= u'0' && *p <= u'9') {
      long n = 0;
      while (*p >= u'0' && *p <= u'9') {
        // The cap prevents overflow on long digit runs; such a value is already beyond 999 and
        // fails below.
        if (n < 100000) n = n * 10 + (*p - u'0');
        ++p;
      }
      last = n;
    } else {
      ++p;
    }
  }
  // The initial -1 falls under this test as well, so a text without digits is refused here and
  // `tempo` keeps its value.
  if (last < 10 || last > 999) return false;
  if (tempo) *tempo = static_cast<int>(last);
  return true;
}
