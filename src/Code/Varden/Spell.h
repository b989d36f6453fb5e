// spell: how plausible a reading is as text, and the character classes of
// the reading language.
//
//   spell_init        case tables, then the language data ("langdata.txt")
//                     and the syllable model ("sylngram.bin") of a language,
//                     then the user dictionary
//   spell_cost        the spelling cost of a reading in one of four modes
//   spell_isguitarchord   whether a text is a chord name
//   spell_charis...   character classes (flags of the language data)
//   spell_tolower, spell_toupper     the case tables
//   spell_getunsafestrings, spell_getunsafeingoodword
//                     letter groups the reader often gets wrong
//   spell_tidyup
//
// Texts are 8-bit codes: Latin-1 letters, with 135 and 136 the sharp and
// flat signs, 145 an apostrophe, 150 a dash, 158 and 159 the fi and fl
// ligatures.
//
// The cost of a reading is 102 times:
//   stave text (mode 1)  a chord name: "inuserdictcost"; an odd string (mixed
//                        case, stray characters) by its length; a word or
//                        number found in the user dictionary "inuserdictcost",
//                        else by its length; plus its punctuation;
//   lyrics (mode 0)      letter triples of the syllable model averaged over
//                        the syllable, a cost for its length, and its
//                        punctuation (a trailing "-" or "_" joins syllables
//                        and costs nothing);
//   chord names (mode 2) "inuserdictcost" for a chord name, else odd;
//   other modes          by length.
// A reading is costed on its first 30 characters (31 when a ligature is
// expanded last).
//
// Damaged data: every keyword, count, entry length and table size is checked
// as it is read, and a file that breaks any rule is refused with "Xspllinit"
// (a missing or damaged data file is not a failure of the engine). Tables are
// cleared at the start of each load, so a refused load leaves no half data
// in use for a later successful one to inherit.
#ifndef TALLOWMERE_CODE_VARDEN_SPELL_H
#define TALLOWMERE_CODE_VARDEN_SPELL_H

// Loads the language (a folder of "Langs" in the data folder) and starts the
// user dictionary; null, "Xspllinit", or the user dictionary's tag.
const char* spell_init(const char* language);
void spell_tidyup();
// The reading of spell_init on two files given by path, without the user
// dictionary: null or "Xspllinit". Any bytes at all are safe input.
const char* spell_loadlanguage(const char* langdatapath, const char* sylngrampath);

// Reading modes.
enum { SPELL_LYRICS = 0, SPELL_STAVETEXT = 1, SPELL_CHORDS = 2, SPELL_NEUTRAL = 3 };
int spell_cost(const char* text, int mode);

// What spell_cost saw in a reading, for the tool and tests: the expanded text
// split into leading punctuation, core and trailing punctuation, and the
// string type of the core (0 lower case, 1 capitalised, 2 capitals,
// 3 number, 4 odd).
struct spell_parts {
  char lead[4];
  char core[32];
  char trail[4];
  int type;
};
void spell_split(const char* text, spell_parts* out);

int spell_isguitarchord(const char* text);

int spell_charisokwordmiddle(int c);
int spell_charisoknumbermiddle(int c);
int spell_charmustbeword(int c);
int spell_charmustbenumber(int c);
int spell_charishyphenator(int c);
int spell_charisstyleindicator(int c);
int spell_chariswidthindicator(int c);
int spell_charcouldbegraphic(int c);
int spell_charisupper(int c);
int spell_charislower(int c);
int spell_charisknown(int c);

int spell_tolower(int c);
int spell_toupper(int c);

// The unsafe segments: entries of 5 bytes (a zero-terminated text of up to
// 3 characters), sorted; *count gets the number of entries.
const char (*spell_getunsafestrings(int* count))[5];
const char (*spell_getunsafeingoodword(int* count))[5];

// The acting costs of the loaded language data, by key ("inuserdictcost",
// "wierdcost", ...); -1 for a key not kept.
int spell_costvalue(const char* key);

#endif
