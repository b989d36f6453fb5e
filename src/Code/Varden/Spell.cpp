// spell: language data, the syllable model and the spelling cost.
//
// langdata.txt is a list of white-space-separated tokens in a fixed order:
//   SymbolTypesStart, 20 keywords each with one token of characters,
//     SymbolTypesEnd
//   PuncStringsStart beforeword ... afterword ... beforenumber ...
//     afternumber ... PuncStringsEnd       (entries of up to 4 characters)
//   DictionaryCostsStart, 22 keyword-number pairs, DictionaryCostsEnd
//   LoneCostsStart, pairs of one character and a number, LoneCostsEnd
//   UnsafeStringSegStart unsafesegs ... unsafeingoodword ...
//     UnsafeStringSegsEnd                  (entries of up to 3 characters)
// sylngram.bin is 20,962 bytes: the alphabet size (27), two 256-byte maps,
// then single, pair and triple costs with padding to word boundaries.
#include "Code/Varden/Spell.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Ioutils.h"
#include "Code/Varden/Sort.h"
#include "Code/Varden/Userdict.h"

namespace {

// Flag bits of ndlangdata.
enum : uint32_t {
  WORDSTART = 1u << 0,
  WORDEND = 1u << 1,
  WORDMIDDLE = 1u << 2,
  NUMBERSTART = 1u << 3,
  NUMBEREND = 1u << 4,
  NUMBERMIDDLE = 1u << 5,
  MUSTBEWORD = 1u << 8,
  MUSTBENUMBER = 1u << 9,
  WORDSEPARATOR = 1u << 10,
  HYPHENATOR = 1u << 11,
  STYLEINDICATOR = 1u << 12,
  WIDTHINDICATOR = 1u << 13,
  // This flag and TRAILINGPUNC have no keyword in kSymbolTypes; readsymboltypes derives them once
  // all the sets are in.
  LEADINGPUNC = 1u << 14,
  TRAILINGPUNC = 1u << 15,
  COULDBEGRAPHIC = 1u << 16,
  UPPERCASE = 1u << 17,
  LOWERCASE = 1u << 18,
  OKBEFOREWORD = 1u << 19,
  OKAFTERWORD = 1u << 20,
  OKBEFORENUMBER = 1u << 21,
  OKAFTERNUMBER = 1u << 22,
  KNOWNSYMBOL = 1u << 30,
};

// The character sets of the file, in the file's order.
const struct {
  const char* key;
  uint32_t flag;
} kSymbolTypes[] = {
    {"knownsymbols", KNOWNSYMBOL},     {"wordstart", WORDSTART},
    {"wordend", WORDEND},              {"wordmiddle", WORDMIDDLE},
    {"mustbeword", MUSTBEWORD},        {"numberstart", NUMBERSTART},
    {"numberend", NUMBEREND},          {"numbermiddle", NUMBERMIDDLE},
    {"mustbenumber", MUSTBENUMBER},    {"wordseparator", WORDSEPARATOR},
    {"hyphenator", HYPHENATOR},        {"styleindicator", STYLEINDICATOR},
    {"widthindicator", WIDTHINDICATOR}, {"couldbegraphic", COULDBEGRAPHIC},
    {"uppercase", UPPERCASE},          {"lowercase", LOWERCASE},
    {"okbeforeword", OKBEFOREWORD},    {"okafterword", OKAFTERWORD},
    {"okbeforenumber", OKBEFORENUMBER}, {"okafternumber", OKAFTERNUMBER},
};

// The cost lines, in the file's order. Only some of them change a cost here;
// the rest must be present.
const char* const kCostKeys[] = {
    "tgramtowordfreq_len3", "tgramtowordfreq_len4", "tgramtowordfreq_per1", "notindictcost",
    "wierdtgramcharcost",   "ucifornonucicost",     "blockcapscost",        "twoletterwordcost",
    "wordtoolongcost",      "inuserdictcost",       "wierdcost",            "wierdperlencost",
    "nodictwordcost",       "nodictwordperlencost", "numbercost",           "numberperlencost",
    "numberperlensqcostx10", "wordseparatorcost",   "apostropheesscost",    "knownpuncper1cost",
    "unknownpuncper1cost",  "badpuncper1cost",
};
enum { NCOSTS = 22 };
// Positions in kCostKeys, and so in costs: entry 9 there is "inuserdictcost". A change to the
// order of that table must be matched here.
enum {
  C_WIERDTGRAMCHAR = 4,
  C_INUSERDICT = 9,
  C_WIERD = 10,
  C_WIERDPERLEN = 11,
  C_NODICTWORD = 12,
  C_NODICTWORDPERLEN = 13,
  C_KNOWNPUNCPER1 = 19,
  C_UNKNOWNPUNCPER1 = 20,
  C_BADPUNCPER1 = 21,
};

enum { MAXPUNC = 250, MAXUNSAFE = 64, MAXUNSAFEINGOOD = 32, NSYMBOLS = 27 };
// The numbers follow the order of the lists in the file, because readpuncstrings uses its loop
// counter as the list index.
enum { BEFOREWORD = 0, AFTERWORD = 1, BEFORENUMBER = 2, AFTERNUMBER = 3 };
// The last table starts at 1276 and takes 27 x 27 x 27 = 19,683 bytes, ending at 20,959; padding
// makes up the rest.
constexpr int64_t kSylngramBytes = 20962;

uint32_t ndlangdata[256];
unsigned char tolowertable[256];
unsigned char touppertable[256];
// Five bytes hold the longest entry of 4 characters and its terminating zero.
char punclists[4][MAXPUNC][5];
int npunc[4];
char unsafesegs[MAXUNSAFE][5];
int nunsafesegs;
char unsafeingoodword[MAXUNSAFEINGOOD][5];
int nunsafeingoodword;
int costs[NCOSTS];
int lonecosts[256];
// Gives the row or column of a character in the cost tables, 0 to 26, or 255 for a character
// outside the alphabet. Test for 255 before using it as an index.
unsigned char chartosymbol[256];
unsigned char singlecosts[NSYMBOLS];
unsigned char paircosts[NSYMBOLS * NSYMBOLS];
unsigned char triplecosts[NSYMBOLS * NSYMBOLS * NSYMBOLS];

const int kLengthCosts[10] = {0, 19, 14, 14, 19, 23, 32, 37, 42, 46};

// Compared as whole strings, with sharps and flats spelled "#" and "b"; isextension turns the
// codes 135 and 136 into these first.
const char* const kChordExtensions[] = {
    "maj",    "Maj",     "m",       "min",    "Min",     "aug",  "dim",    "7",      "maj7",
    "Maj7",   "m7",      "min7",    "Min7",   "dim7",    "mmaj7", "m(maj7)", "7maj5", "6",
    "m6",     "min6",    "9",       "maj9",   "m9",      "min9", "11",     "13",     "sus",
    "sus4",   "4",       "sus2",    "2",      "7sus",    "7sus4", "6add9", "6(add9)", "add9",
    "(add9)", "-5",      "b5",      "(b5)",   "7-5",     "7b5",  "7(b5)",  "m7-5",   "m7b5",
    "m7(b5)", "+5",      "#5",      "(#5)",   "7+5",     "7#5",  "7(#5)",  "m7+5",   "m7#5",
    "m7(#5)", "7-9",     "7b9",     "7(b9)",  "5",       "(no3)", "(no 3rd)",
};
static_assert(sizeof kChordExtensions / sizeof kChordExtensions[0] == 61, "61 chord extensions");

constexpr unsigned char kSharpCode = 135, kFlatCode = 136;

// A plain char of the caller may arrive sign-extended.
uint32_t flags(int c) { return c >= -128 && c < 256 ? ndlangdata[c & 255] : 0; }
// With several flags in the mask, one of them is enough for true.
bool has(unsigned char c, uint32_t flag) { return (ndlangdata[c] & flag) != 0; }

// --- case tables ---

void maketolowertoupper() {
  // Every code starts as its own upper and lower case, so characters without a pair pass through
  // unchanged.
  for (int c = 0; c < 256; ++c) tolowertable[c] = touppertable[c] = static_cast<unsigned char>(c);
  // The 58 pairs are 26 plain letters, 23 from 192 to 214, 7 from 216 to 222, and the 2 added
  // singly.
  unsigned char pairs[58][3];
  int n = 0;
  auto pair = [&](int upper, int lower) {
    tm_insist(n < 58);
    pairs[n][0] = static_cast<unsigned char>(upper);
    pairs[n][1] = static_cast<unsigned char>(lower);
    pairs[n][2] = 0;
    ++n;
  };
  for (int i = 0; i < 26; ++i) pair('A' + i, 'a' + i);
  // Accented Latin-1 capitals lie 32 below their small letters. The ranges leave out 215, the
  // multiplication sign, whose partner 247 is the division sign.
  for (int c = 192; c <= 214; ++c) pair(c, c + 32);
  for (int c = 216; c <= 222; ++c) pair(c, c + 32);
  pair(129, 130);
  pair(133, 134);
  tm_insist(n == 58);
  for (int i = 0; i < n; ++i) {
    tm_insist(pairs[i][0] != 0 && pairs[i][1] != 0 && pairs[i][2] == 0);
    tolowertable[pairs[i][0]] = pairs[i][1];
    touppertable[pairs[i][1]] = pairs[i][0];
  }
}

// --- reading the language data ---

void clearlanguage() {
  std::memset(ndlangdata, 0, sizeof ndlangdata);
  std::memset(punclists, 0, sizeof punclists);
  std::memset(npunc, 0, sizeof npunc);
  std::memset(unsafesegs, 0, sizeof unsafesegs);
  std::memset(unsafeingoodword, 0, sizeof unsafeingoodword);
  nunsafesegs = nunsafeingoodword = 0;
  std::memset(costs, 0, sizeof costs);
  std::memset(lonecosts, 0, sizeof lonecosts);
  // 255 marks every character as outside the alphabet; 0 would make each one the first symbol.
  std::memset(chartosymbol, 255, sizeof chartosymbol);
  std::memset(singlecosts, 0, sizeof singlecosts);
  std::memset(paircosts, 0, sizeof paircosts);
  std::memset(triplecosts, 0, sizeof triplecosts);
}

// One token into buf (of size n); false at the end of the file.
bool token(FILE* f, char* buf, int n) { return ioutils_scan(f, buf, n) > 0; }

// The token is used up even when it does not match, so a caller cannot try a second keyword at the
// same place.
bool expect(FILE* f, const char* keyword) {
  char buf[256];
  return token(f, buf, sizeof buf) && std::strcmp(buf, keyword) == 0;
}

bool number(FILE* f, int* value) {
  char buf[32];
  if (!token(f, buf, sizeof buf)) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  // The whole token must be a decimal number: "12x" is refused. errno catches values beyond long,
  // and the bounds catch those that fit a 64-bit long but not an int. *value is left alone on
  // failure.
  if (end == buf || *end != '\0' || errno != 0 || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return false;
  *value = static_cast<int>(v);
  return true;
}

// Orders by unsigned byte and looks at three characters at most, the longest punctuation
// separatepunctuation takes from one side. A fourth character in a list entry has no influence, so
// "abcd" and "abce" count as equal.
int comparefirstthree(const void* a, const void* b) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (int i = 0; i < 3; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    if (x[i] == 0) return 0;
  }
  return 0;
}

bool readsymboltypes(FILE* f) {
  if (!expect(f, "SymbolTypesStart")) return false;
  for (const auto& type : kSymbolTypes) {
    char set[256];
    if (!expect(f, type.key)) return false;
    int n = ioutils_scan(f, set, sizeof set);
    if (n <= 0) return false;
    for (int i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(set[i]);
      // The flags are or-ed because one character may stand in several sets.
      if (c != 0) ndlangdata[c] |= type.flag;
    }
  }
  // This has to wait until every set is read, since one character may gain its start or end flag
  // from the word sets or the number sets. A character that may start a word but end neither a
  // word nor a number becomes trailing punctuation only. Code 0 gets no flags.
  for (int c = 1; c < 256; ++c) {
    if (!(ndlangdata[c] & (WORDSTART | NUMBERSTART))) ndlangdata[c] |= LEADINGPUNC;
    if (!(ndlangdata[c] & (WORDEND | NUMBEREND))) ndlangdata[c] |= TRAILINGPUNC;
  }
  return expect(f, "SymbolTypesEnd");
}

bool readpuncstrings(FILE* f) {
  if (!expect(f, "PuncStringsStart") || !expect(f, "beforeword")) return false;
  const char* const ends[4] = {"afterword", "beforenumber", "afternumber", "PuncStringsEnd"};
  for (int list = 0; list < 4; ++list) {
    for (;;) {
      char buf[32];
      int n = ioutils_scan(f, buf, sizeof buf);
      if (n <= 0) return false;
      // The keyword that closes one list also opens the next. It is tested before the length
      // because the keywords are longer than the 4 characters an entry may have.
      if (std::strcmp(buf, ends[list]) == 0) break;
      if (n > 4 || npunc[list] >= MAXPUNC) return false;
      // The extra byte copies the terminating zero; with n at most 4 the entry just fits its 5
      // bytes.
      std::memcpy(punclists[list][npunc[list]++], buf, static_cast<size_t>(n) + 1);
    }
    qksort(punclists[list], npunc[list], 5, comparefirstthree);
  }
  return true;
}

bool readcosts(FILE* f) {
  if (!expect(f, "DictionaryCostsStart")) return false;
  // Keywords must come exactly in the order of kCostKeys, so that the loop counter is also the
  // index the C_ constants use.
  for (int i = 0; i < NCOSTS; ++i)
    if (!expect(f, kCostKeys[i]) || !number(f, &costs[i])) return false;
  return expect(f, "DictionaryCostsEnd");
}

bool readlonecosts(FILE* f) {
  if (!expect(f, "LoneCostsStart")) return false;
  for (;;) {
    char buf[32];
    int n = ioutils_scan(f, buf, sizeof buf);
    if (n <= 0) return false;
    if (std::strcmp(buf, "LoneCostsEnd") == 0) break;
    // A character listed twice keeps its later number.
    if (n != 1 || !number(f, &lonecosts[static_cast<unsigned char>(buf[0])])) return false;
  }
  // Relies on the flags set by readsymboltypes, so the lone costs must be read after the symbol
  // sets. A cost of 0 counts as absent: each known symbol needs a number other than 0.
  for (int c = 1; c < 256; ++c)
    if ((ndlangdata[c] & KNOWNSYMBOL) && lonecosts[c] == 0) return false;
  return true;
}

// Appends from *count on, which clearlanguage has set to 0, until the keyword end is met. Reaching
// the end of the file first, or running out of room, refuses the data.
bool readsegments(FILE* f, const char* end, char (*list)[5], int room, int* count) {
  for (;;) {
    char buf[32];
    int n = ioutils_scan(f, buf, sizeof buf);
    if (n <= 0) return false;
    if (std::strcmp(buf, end) == 0) break;
    if (n > 3 || *count >= room) return false;
    std::memcpy(list[(*count)++], buf, static_cast<size_t>(n) + 1);
  }
  qksort(list, *count, 5, comparefirstthree);
  return true;
}

bool readunsafesegs(FILE* f) {
  // No expect is needed for "unsafeingoodword": the first readsegments uses it up as its end mark,
  // which leaves the file at the first entry of the second list.
  return expect(f, "UnsafeStringSegStart") && expect(f, "unsafesegs") &&
         readsegments(f, "unsafeingoodword", unsafesegs, MAXUNSAFE, &nunsafesegs) &&
         readsegments(f, "UnsafeStringSegsEnd", unsafeingoodword, MAXUNSAFEINGOOD, &nunsafeingoodword);
}

bool readlangdata(const char* path) {
  FILE* f = getfpath_fopen(path, "rb");
  if (f == nullptr) return false;
  // The readers share one file position, so their order here is the order of the sections in the
  // file. The first failure stops the rest, and the file is closed either way.
  bool ok = readsymboltypes(f) && readpuncstrings(f) && readcosts(f) && readlonecosts(f) && readunsafesegs(f);
  std::fclose(f);
  return ok;
}

bool readsylngram(const char* path) {
  FILE* f = getfpath_fopen(path, "rb");
  if (f == nullptr) return false;
  unsigned char bytes[kSylngramBytes];
  // The size must match exactly before anything is read, so the fixed offsets below lie within
  // bytes.
  bool ok = getfpath_bytesleft(f) == kSylngramBytes &&
            std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
  std::fclose(f);
  if (!ok) return false;
  // Put together byte by byte, lowest first, so the result does not depend on the byte order of
  // the machine.
  const int32_t alphabet = static_cast<int32_t>(bytes[0] | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                                  (uint32_t(bytes[3]) << 24));
  if (alphabet != NSYMBOLS) return false;
  // A map entry past the alphabet would index outside the cost tables.
  for (int c = 0; c < 256; ++c) {
    // The map checked starts at 260, after the 4-byte alphabet size and the first 256-byte map.
    unsigned char s = bytes[260 + c];
    if (s >= NSYMBOLS && s != 255) return false;
  }
  // Copying starts only after every check has passed. The offsets include the padding: the single
  // costs end at 516 + 27 = 543 but the pairs start at 546, and these end at 1275 with the triples
  // at 1276.
  std::memcpy(chartosymbol, bytes + 260, 256);
  std::memcpy(singlecosts, bytes + 516, sizeof singlecosts);
  std::memcpy(paircosts, bytes + 546, sizeof paircosts);
  std::memcpy(triplecosts, bytes + 1276, sizeof triplecosts);
  return true;
}

// --- costing ---

// Ligatures and the curly apostrophe become plain letters; copying stops
// once 30 characters are written. Answers the length.
int expandligs_fixquotes(const char* text, unsigned char* out) {
  int n = 0;
  // The limit is tested once per input character, and a ligature writes two. One met at n = 29
  // brings the length to 31 and puts the zero at out[31], so callers need 32 bytes.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0 && n < 30; ++p) {
    if (*p == 158) {
      out[n++] = 'f';
      out[n++] = 'i';
    } else if (*p == 159) {
      out[n++] = 'f';
      out[n++] = 'l';
    } else {
      out[n++] = *p == 145 ? '\'' : *p;
    }
  }
  out[n] = 0;
  return n;
}

// lead and trail are counts from 0 to 3. The trailing part starts at len - trail, which need not
// be core + n when the text is all punctuation.
struct split {
  int lead, trail, core, n;  // core is the offset of the core, n its length
};

// The two ends are scanned independently, so they may claim the same characters. Three characters
// that are both leading and trailing punctuation give lead 3, trail 3 and an empty core; the
// length is held at 0 where the difference would be negative.
split separatepunctuation(const unsigned char* s, int len) {
  split p{0, 0, 0, 0};
  while (p.lead < 3 && p.lead < len && has(s[p.lead], LEADINGPUNC)) ++p.lead;
  while (p.trail < 3 && len - 1 - p.trail >= 0 && has(s[len - 1 - p.trail], TRAILINGPUNC)) ++p.trail;
  p.core = p.lead;
  p.n = len - p.lead - p.trail > 0 ? len - p.lead - p.trail : 0;
  return p;
}

bool isletter(unsigned char c) { return has(c, UPPERCASE | LOWERCASE); }

// Answers the type codes listed for spell_parts. The first character decides: a string that can
// start a word is judged as a word and is not tried as a number afterwards. An empty string is
// odd.
int typeofstring(const unsigned char* s, int n) {
  if (n == 0) return 4;
  if (has(s[0], WORDSTART)) {
    // Only the characters strictly between first and last must be middle characters. A single
    // character is therefore tested as both start and end.
    for (int i = 1; i < n - 1; ++i)
      if (!has(s[i], WORDMIDDLE)) return 4;
    if (!has(s[n - 1], WORDEND)) return 4;
    // first and next find the first two letters, passing over characters such as an apostrophe, so
    // that the case pattern rests on letters alone.
    int first = 0;
    while (first < n && !isletter(s[first])) ++first;
    int next = first + 1;
    while (next < n && !isletter(s[next])) ++next;
    bool anyupperafter = false, anyupper = false, anylower = false;
    for (int i = 0; i < n; ++i) {
      if (has(s[i], UPPERCASE)) {
        anyupper = true;
        if (i > first) anyupperafter = true;
      }
      if (has(s[i], LOWERCASE)) anylower = true;
    }
    // "cat" has no capital and gives 0, "cAt" gives 4. A word without letters also gives 0.
    if (first >= n || !has(s[first], UPPERCASE)) return anyupper ? 4 : 0;
    // "Cat" gives 1; a further capital, as in "CaT", gives 4.
    if (next < n && has(s[next], LOWERCASE)) return anyupperafter ? 4 : 1;
    // "CAT" gives 2, and so does a lone "A", which has no second letter.
    return anylower ? 4 : 2;
  }
  if (has(s[0], NUMBERSTART)) {
    for (int i = 1; i < n - 1; ++i)
      if (!has(s[i], NUMBERMIDDLE)) return 4;
    return has(s[n - 1], NUMBEREND) ? 3 : 4;
  }
  return 4;
}

// A single character has its own cost from the lone costs. Other lengths pay a base and a rate per
// character; length 0 pays the base alone.
int costforwierdstring(const unsigned char* s, int len) {
  if (len == 1) return lonecosts[s[0]];
  return len * costs[C_WIERDPERLEN] + costs[C_WIERD];
}

bool inlist(int list, const unsigned char* s, int n) {
  // The key starts as zeros, so a shorter string is terminated for the comparison. The callers
  // pass 1 to 3 characters.
  char key[5] = {0, 0, 0, 0, 0};
  std::memcpy(key, s, static_cast<size_t>(n));
  for (int i = 0; i < npunc[list]; ++i)
    if (comparefirstthree(key, punclists[list][i]) == 0) return true;
  return false;
}

// Each side is costed separately. A string found in its list pays the known rate for each
// character; otherwise the characters are judged one by one from the outer end towards the core.
int punctuationcost(const unsigned char* lead, int nlead, const unsigned char* trail, int ntrail, bool asnumber) {
  const int known = costs[C_KNOWNPUNCPER1], unknown = costs[C_UNKNOWNPUNCPER1], bad = costs[C_BADPUNCPER1];
  int cost = 0;
  if (ntrail == 0 || inlist(asnumber ? AFTERNUMBER : AFTERWORD, trail, ntrail)) {
    cost += ntrail * known;
  } else {
    const uint32_t ok = asnumber ? OKAFTERNUMBER : OKAFTERWORD;
    bool allowed = true;
    for (int i = ntrail - 1; i >= 0; --i) {
      // Once a character is not allowed, it and all those nearer the core pay the bad rate. If the
      // middle one of three fails, the outermost pays unknown and the other two bad.
      allowed = allowed && has(trail[i], ok);
      cost += allowed ? unknown : bad;
    }
  }
  if (nlead == 0 || inlist(asnumber ? BEFORENUMBER : BEFOREWORD, lead, nlead)) {
    cost += nlead * known;
  } else {
    const uint32_t ok = asnumber ? OKBEFORENUMBER : OKBEFOREWORD;
    bool allowed = true;
    for (int i = 0; i < nlead; ++i) {
      allowed = allowed && has(lead[i], ok);
      cost += allowed ? unknown : bad;
    }
  }
  return cost;
}

// The straight line continues the table without a jump: 7 x 9 - 17 is 46, the last entry, and
// length 10 costs 53.
int lengthcost(int n) { return n <= 9 ? kLengthCosts[n] : 7 * n - 17; }

bool lower(unsigned char c) { return has(c, LOWERCASE); }
bool upper(unsigned char c) { return has(c, UPPERCASE); }

int lyricngramcost(const unsigned char* s, int n) {
  const int w = costs[C_WIERDTGRAMCHAR];
  int cost = 0;
  if (n == 1) {
    cost = chartosymbol[s[0]] == 255 ? w : singlecosts[chartosymbol[s[0]]];
  } else if (n == 2) {
    unsigned char a = chartosymbol[s[0]], b = chartosymbol[s[1]];
    // The tests for 255 come before the lookup, as 255 would index far outside the 27 x 27 table.
    // A small letter followed by a capital pays the fixed cost too.
    cost = (lower(s[0]) && upper(s[1])) || a == 255 || b == 255 ? w : paircosts[NSYMBOLS * a + b];
  } else if (n >= 3) {
    int sum = 0;
    for (int i = 0; i + 2 < n; ++i) {
      unsigned char c1 = s[i], c2 = s[i + 1], c3 = s[i + 2];
      unsigned char a = chartosymbol[c1], b = chartosymbol[c2], c = chartosymbol[c3];
      // The case patterns "aB" and "ABc" are odd, while "Abc", "abc" and "ABC" go to the table.
      bool odd = (lower(c1) && upper(c2)) || (lower(c2) && upper(c3)) || (upper(c1) && upper(c2) && lower(c3)) ||
                 a == 255 || b == 255 || c == 255;
      sum += odd ? w : triplecosts[NSYMBOLS * NSYMBOLS * a + NSYMBOLS * b + c];
    }
    // The mean over the n - 2 triples, scaled by n / 3. Five letters whose 3 triples sum to 90
    // give 5 x 90 / 9 = 50. Multiplying first keeps the rounding to a single division.
    cost = n * sum / (3 * (n - 2));
  }
  return cost + lengthcost(n);
}

// --- chord names ---

bool isroot(const unsigned char* s, int n) {
  if (n < 1 || n > 2 || s[0] < 'A' || s[0] > 'G') return false;
  if (n == 1) return true;
  bool flat = s[1] == 'b' || s[1] == kFlatCode;
  bool sharp = s[1] == '#' || s[1] == kSharpCode;
  // B and E take only a flat, C and F only a sharp; the other spellings would name a neighbouring
  // natural note, as E sharp is F.
  switch (s[0]) {
    case 'B':
    case 'E':
      return flat;
    case 'C':
    case 'F':
      return sharp;
    default:
      return flat || sharp;
  }
}

bool isextension(const unsigned char* s, int n) {
  // Keeps the copy and its terminating zero within the 15 bytes of plain.
  if (n > 14) return false;
  char plain[15];
  for (int i = 0; i < n; ++i)
    plain[i] = s[i] == kSharpCode ? '#' : s[i] == kFlatCode ? 'b' : static_cast<char>(s[i]);
  plain[n] = 0;
  for (const char* e : kChordExtensions)
    if (std::strcmp(plain, e) == 0) return true;
  return false;
}

bool isnobase(const unsigned char* s, int n) {
  // Both root lengths are tried because "b" can be a flat or the start of an extension. "Bb7"
  // fails as B with "b7" and succeeds as Bb with "7".
  if (isroot(s, n)) return true;
  if (n >= 2 && isroot(s, 1) && isextension(s + 1, n - 1)) return true;
  return n >= 3 && isroot(s, 2) && isextension(s + 2, n - 2);
}

bool ischord(const unsigned char* s, int n) {
  if (n > 7) return false;
  if (isnobase(s, n)) return true;
  // No root or extension contains a slash, so the first one separates chord and bass. "D/F#"
  // passes as chord D over root F#; "D/" fails because an empty root is refused.
  const void* slash = std::memchr(s, '/', static_cast<size_t>(n));
  if (slash == nullptr) return false;
  int at = static_cast<int>(static_cast<const unsigned char*>(slash) - s);
  return isnobase(s, at) && isroot(s + at + 1, n - at - 1);
}

// out needs n + 1 bytes. Punctuation of at most 3 characters fits the 4-byte fields of
// spell_parts, and a core of at most 31 fits its 32.
void copyout(char* out, const unsigned char* s, int n) {
  std::memcpy(out, s, static_cast<size_t>(n));
  out[n] = 0;
}

}  // namespace

// The tables are cleared again on a refusal, because readlangdata stores as it reads and may have
// filled some of them before failing. The case tables do not depend on the files and stay usable.
const char* spell_loadlanguage(const char* langdatapath, const char* sylngrampath) {
  maketolowertoupper();
  clearlanguage();
  if (!readlangdata(langdatapath) || !readsylngram(sylngrampath)) {
    clearlanguage();
    return "Xspllinit";
  }
  return nullptr;
}

// The user dictionary is started only once the language has loaded; its own tag, or null, is then
// the answer.
const char* spell_init(const char* language) {
  const char* tag = spell_loadlanguage(getfpath_langdata(language), getfpath_sylngram(language));
  return tag != nullptr ? tag : userdict_init();
}

void spell_tidyup() {}

// Takes the same steps as spell_cost, so the parts are those the cost was based on. A null text is
// treated as empty, and an empty core has type 4.
void spell_split(const char* text, spell_parts* out) {
  unsigned char s[32];
  int len = expandligs_fixquotes(text != nullptr ? text : "", s);
  split p = separatepunctuation(s, len);
  copyout(out->lead, s, p.lead);
  copyout(out->core, s + p.core, p.n);
  copyout(out->trail, s + len - p.trail, p.trail);
  out->type = typeofstring(s + p.core, p.n);
}

int spell_cost(const char* text, int mode) {
  unsigned char s[32];
  int len = expandligs_fixquotes(text != nullptr ? text : "", s);
  split p = separatepunctuation(s, len);
  const unsigned char* core = s + p.core;
  const unsigned char* trail = s + len - p.trail;
  int cost = 0;
  switch (mode) {
    case SPELL_STAVETEXT: {
      int type = typeofstring(core, p.n);
      // The chord test sees the whole expanded text, since the split may take off a character the
      // name needs, such as a closing bracket.
      if (ischord(s, len)) {
        cost = costs[C_INUSERDICT];
      } else if (type == 4 && p.n == 0) {
        // Nothing but punctuation, or no text at all: the whole string is costed as odd and no
        // punctuation cost is added, since both ends may have claimed the same characters.
        cost = costforwierdstring(s, len);
      } else {
        if (type == 4) {
          cost = costforwierdstring(core, p.n);
        } else {
          char word[32];
          copyout(word, core, p.n);
          // Only types 0 to 3 reach the user dictionary. A word not found there pays a base and a
          // rate for each character of the core.
          cost = userdict_match(word, type) ? costs[C_INUSERDICT]
                                            : p.n * costs[C_NODICTWORDPERLEN] + costs[C_NODICTWORD];
        }
        cost += punctuationcost(s, p.lead, trail, p.trail, false);
      }
      break;
    }
    case SPELL_LYRICS: {
      // Joining marks are dropped from the outer end only, so a trailing ".-" still pays for the
      // full stop.
      int ntrail = p.trail;
      while (ntrail > 0 && (trail[ntrail - 1] == '_' || trail[ntrail - 1] == '-')) --ntrail;
      cost = punctuationcost(s, p.lead, trail, ntrail, false) + lyricngramcost(core, p.n);
      break;
    }
    case SPELL_CHORDS:
      cost = ischord(s, len) ? costs[C_INUSERDICT] : costforwierdstring(s, len);
      break;
    default:
      // The length here includes the punctuation, because these modes do not use the split.
      cost = len * costs[C_NODICTWORDPERLEN] + costs[C_NODICTWORD];
  }
  return 102 * cost;
}

// Works on the raw text without expanding ligatures. The length is checked before it is narrowed
// to int.
int spell_isguitarchord(const char* text) {
  if (text == nullptr) return 0;
  size_t n = std::strlen(text);
  return n <= 7 && ischord(reinterpret_cast<const unsigned char*>(text), static_cast<int>(n));
}

// Like the tests after it, this accepts a character passed as signed or unsigned: -55 and 201 read
// the same entry. Values outside -128 to 255 belong to no class.
int spell_charisokwordmiddle(int c) { return (flags(c) & WORDMIDDLE) != 0; }
int spell_charisoknumbermiddle(int c) { return (flags(c) & NUMBERMIDDLE) != 0; }
int spell_charmustbeword(int c) { return (flags(c) & MUSTBEWORD) != 0; }
int spell_charmustbenumber(int c) { return (flags(c) & MUSTBENUMBER) != 0; }
int spell_charishyphenator(int c) { return (flags(c) & HYPHENATOR) != 0; }
int spell_charisstyleindicator(int c) { return (flags(c) & STYLEINDICATOR) != 0; }
int spell_chariswidthindicator(int c) { return (flags(c) & WIDTHINDICATOR) != 0; }
int spell_charcouldbegraphic(int c) { return (flags(c) & COULDBEGRAPHIC) != 0; }
int spell_charisupper(int c) { return (flags(c) & UPPERCASE) != 0; }
int spell_charislower(int c) { return (flags(c) & LOWERCASE) != 0; }
int spell_charisknown(int c) { return (flags(c) & KNOWNSYMBOL) != 0; }

int spell_tolower(int c) {
  // 'A' is its own upper case, so a 0 here means the tables have not been built. This lets the
  // case functions work before spell_init.
  if (touppertable[int{'A'}] == 0) maketolowertoupper();
  // A sign-extended character comes back as a code from 0 to 255; a value outside the table is
  // returned unchanged.
  return c >= -128 && c < 256 ? tolowertable[c & 255] : c;
}
int spell_toupper(int c) {
  if (touppertable[int{'A'}] == 0) maketolowertoupper();
  return c >= -128 && c < 256 ? touppertable[c & 255] : c;
}

// The result points into the module's own table. The caller must not free it, and the next load
// overwrites its contents.
const char (*spell_getunsafestrings(int* count))[5] {
  *count = nunsafesegs;
  return unsafesegs;
}

const char (*spell_getunsafeingoodword(int* count))[5] {
  *count = nunsafeingoodword;
  return unsafeingoodword;
}

int spell_costvalue(const char* key) {
  for (int i = 0; i < NCOSTS; ++i)
    if (key != nullptr && std::strcmp(key, kCostKeys[i]) == 0) return costs[i];
  return -1;
}
