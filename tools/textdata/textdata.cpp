// tm-textdata: makes the engine's language data and the shipped user
// dictionary, and measures the syllable model.
//
//   tm-textdata --out ROOT
//       writes, under ROOT (the top of a work tree),
//         resources/Varden/Langs/English/langdata.txt   character sets,
//             punctuation, costs, lone costs, unsafe segments (by hand, below)
//         resources/Varden/Langs/English/sylngram.bin   the syllable model
//         resources/Varden/User/dict.txt                 the seed dictionary
//         tests/data/spell/heldout.txt                   a sample of held-out
//             hyphenated words for the tests
//       (--source TREE reads the dictionary's own lists from another work
//       tree than the one the tool was built from)
//   tm-textdata --out ROOT --language NAME --patterns FILE --words FILE...
//       writes only resources/Varden/Langs/NAME/ from another language's word
//       lists and patterns (Debian's w* and hyphen-* packages), with the
//       character sets and costs of English (nothing reads it yet)
//   tm-textdata --evaluate DATAFOLDER [--sample FILE]
//       loads the language from DATAFOLDER with the engine and prints, as one
//       JSON line, how often the syllable model prefers each held-out word's
//       syllables to their misreadings (all held-out words, or FILE's)
//
// The syllable model is learnt from the words of Debian's wamerican and
// wbritish lists (possessives left out; only words whose letters the model
// has: a-z, accented Latin-1 letters counted as their plain letter, and the
// apostrophe), hyphenated with libhyphen's en_US patterns (at least one
// letter before a break and two after it). Each word goes to one of ten
// folds by a hash of its letters: folds 0-7 train, fold 8 is for trying
// changes, fold 9 is held out for the figures. Counts are smoothed by adding
// one half to every cell; a cell costs clamp(round(K * -log2 p), 1, 254),
// with p the cell's share of its table (single letters of one-letter
// syllables, pairs of two-letter syllables, triples inside longer ones) and
// K chosen so that a triple never seen costs just over 150. The commonest
// triple ("ing") then costs 41 and a typical seen one 60-100: with p a share
// of all triples, no K puts common triples under 40 as well.
//
// Every output is a pure function of the inputs: sorted word sets, no
// clocks, no unseeded randomness.
#include <hyphen.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Userdict.h"
#include "Preference.h"

namespace {

// The language made, from its word lists and hyphenation patterns. English
// by default; another language takes its lists and patterns from the
// command line (Debian's w* and hyphen-* packages) and gets the same
// character sets and costs.
struct Source {
  std::string language = "English";
  std::vector<std::string> lists = {"/usr/share/dict/american-english", "/usr/share/dict/british-english"};
  std::string patterns = "/usr/share/hyphen/hyph_en_US.dic";
  std::string tree = TM_SOURCE_DIR;  // where the dictionary's word lists are
};
Source g_source;
constexpr int kHeldOutSample = 1500;
constexpr double kImpossibleCost = 151.0;

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "tm-textdata: %s\n", message.c_str());
  std::exit(1);
}

uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}
int Fold(const std::string& word) { return static_cast<int>(Fnv1a(word) % 10); }

// --- the language data, written by hand ---

std::string Range(int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(c);
  return s;
}

struct Sets {
  std::string upper, lower, letters, digits;
};

Sets LetterSets() {
  Sets s;
  s.upper = Range('A', 'Z') + Range(192, 214) + Range(216, 222);
  s.lower = Range('a', 'z') + Range(223, 246) + Range(248, 255);
  s.letters = s.upper + s.lower;
  s.digits = Range('0', '9');
  return s;
}

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// Every character of any set, once, in code order.
std::string Union(const std::vector<std::string>& sets) {
  bool seen[256] = {};
  for (const std::string& s : sets)
    for (unsigned char c : s) seen[c] = true;
  std::string out;
  for (int c = 1; c < 256; ++c)
    if (seen[c]) out += static_cast<char>(c);
  return out;
}

std::string MakeLangdata() {
  const Sets s = LetterSets();
  const std::string beforeword = "([{\"'`" + Bytes({145, 147, 171, 191, 161});
  const std::string afterword = ".,;:!?)]}\"'-_" + Bytes({146, 148, 187});
  const std::string beforenumber = "([#$+-" + Bytes({163});
  const std::string afternumber = ".,;:)]%'\"";
  const std::string hyphenators = "-" + Bytes({150});
  const std::string graphic = ".,-_'`~|/\\()<>=+*:;!" + Bytes({150, 151});
  const std::string wordmiddle = s.letters + "'-";
  const std::string numbermiddle = s.digits + ".,:/";
  const std::string known = Union({s.letters, s.digits, beforeword, afterword, beforenumber, afternumber,
                                   hyphenators, graphic, wordmiddle, numbermiddle, "/~_*&@"});
  const std::vector<std::pair<const char*, std::string>> types = {
      {"knownsymbols", known},      {"wordstart", s.letters},      {"wordend", s.letters},
      {"wordmiddle", wordmiddle},   {"mustbeword", s.letters},     {"numberstart", s.digits},
      {"numberend", s.digits},      {"numbermiddle", numbermiddle}, {"mustbenumber", s.digits},
      {"wordseparator", "/"},       {"hyphenator", hyphenators},   {"styleindicator", "~" + Range('A', 'Z') + Range('a', 'z')},
      {"widthindicator", "_"},      {"couldbegraphic", graphic},   {"uppercase", s.upper},
      {"lowercase", s.lower},       {"okbeforeword", beforeword},  {"okafterword", afterword},
      {"okbeforenumber", beforenumber}, {"okafternumber", afternumber},
  };
  std::ostringstream out;
  out << "SymbolTypesStart\n";
  for (const auto& [key, set] : types) {
    if (set.size() > 255) Die(std::string("character set too long: ") + key);
    out << key << ' ' << set << '\n';
  }
  out << "SymbolTypesEnd\n";

  const char* const lq = "\x93";
  const char* const rq = "\x94";
  const std::vector<std::vector<std::string>> punc = {
      {"(", "[", "{", "\"", "'", "`", "\x91", lq, "(\"", "('", std::string("(") + lq, "\xab", "\xbf", "\xa1"},
      {".", ",", ";", ":", "!", "?", ")", "]", "}", "\"", "'", "\x92", rq, ".\"", ",\"", "!\"", "?\"", ".'",
       ",'", std::string(".") + rq, std::string(",") + rq, ").", "),", ");", ".)", "!)", "?)", "\")", "...",
       "\xbb", "!!", "?!", "'.", "'\"", "-", "_"},
      {"(", "[", "#", "$", "+", "-", "\xa3", "($", "(#"},
      {".", ",", ";", ":", ")", "]", "%", "'", "\"", ").", "),", "%.", "%,", "%)"},
  };
  const char* const groups[] = {"beforeword", "afterword", "beforenumber", "afternumber"};
  out << "PuncStringsStart\n";
  for (int g = 0; g < 4; ++g) {
    out << groups[g];
    for (const std::string& p : punc[g]) out << ' ' << p;
    out << '\n';
  }
  out << "PuncStringsEnd\n";

  // Costs: a known word costs nothing, an unknown one 30 + 5 a letter, an odd
  // string 60 + 20 a character; a letter triple that cannot be scored (a
  // case change inside a syllable, a character outside the model) 200.
  const std::vector<std::pair<const char*, int>> costs = {
      {"tgramtowordfreq_len3", 8}, {"tgramtowordfreq_len4", 8}, {"tgramtowordfreq_per1", 2},
      {"notindictcost", 40},       {"wierdtgramcharcost", 200}, {"ucifornonucicost", 20},
      {"blockcapscost", 10},       {"twoletterwordcost", 10},   {"wordtoolongcost", 100},
      {"inuserdictcost", 0},       {"wierdcost", 60},           {"wierdperlencost", 20},
      {"nodictwordcost", 30},      {"nodictwordperlencost", 5}, {"numbercost", 10},
      {"numberperlencost", 2},     {"numberperlensqcostx10", 5}, {"wordseparatorcost", 20},
      {"apostropheesscost", 10},   {"knownpuncper1cost", 2},    {"unknownpuncper1cost", 20},
      {"badpuncper1cost", 60},
  };
  out << "DictionaryCostsStart\n";
  for (const auto& [key, value] : costs) out << ' ' << key << ' ' << value << '\n';
  out << "DictionaryCostsEnd\n";

  // A character standing alone: letters and digits are plausible, common
  // punctuation less so, other signs least.
  out << "LoneCostsStart\n";
  for (unsigned char c : known) {
    int cost = 80;
    if (s.letters.find(static_cast<char>(c)) != std::string::npos ||
        s.digits.find(static_cast<char>(c)) != std::string::npos)
      cost = 50;
    else if (std::strchr(".,-'", c) != nullptr)
      cost = 60;
    out << static_cast<char>(c) << ' ' << cost << '\n';
  }
  out << "LoneCostsEnd\n";

  out << "UnsafeStringSegStart\n"
      << "unsafesegs rn cl vv li nn ri in iii lI Il 1l\n"
      << "unsafeingoodword rn cl vv lI Il 1l\n"
      << "UnsafeStringSegsEnd\n";
  return out.str();
}

// --- the syllable model ---

constexpr int kSymbols = 27;

// Latin-1 letters with accents count as their plain letter.
int SymbolOf(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c == '\'' || c == 145 || c == 146) return 26;
  static const char* const kBase =
      // 192-255
      "aaaaaaaceeeeiiiidnooooo\0ouuuuyts"
      "aaaaaaaceeeeiiiidnooooo\0ouuuuyty";
  if (c >= 192) {
    char b = kBase[c - 192];
    if (b >= 'a' && b <= 'z') return b - 'a';
  }
  return 255;
}

bool ToLatin1(const std::string& utf8, std::string* out);

// The words of a list in Latin-1 and lower case: possessives are left out,
// and so is a word with a character the syllable model has no symbol for.
std::vector<std::string> WordsOf(const std::string& path) {
  std::ifstream in(path);
  if (!in) Die("cannot read the word list " + path + " (Debian wamerican, wbritish, ...)");
  std::vector<std::string> out;
  std::string line, word;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "'s") == 0) continue;
    if (line.empty() || !ToLatin1(line, &word)) continue;
    bool plain = true;
    for (char& c : word) {
      unsigned char u = static_cast<unsigned char>(c);
      if ((u >= 'A' && u <= 'Z') || (u >= 192 && u <= 222 && u != 215)) c = static_cast<char>(u + 32);
      if (SymbolOf(static_cast<unsigned char>(c)) == 255) plain = false;
    }
    if (plain) out.push_back(word);
  }
  return out;
}

std::set<std::string> AllWords() {
  std::set<std::string> words;
  for (const std::string& list : g_source.lists)
    for (const std::string& w : WordsOf(list)) words.insert(w);
  return words;
}

class Hyphenator {
 public:
  Hyphenator() {
    m_Dict = hnj_hyphen_load(g_source.patterns.c_str());
    if (!m_Dict) Die("cannot load the hyphenation patterns " + g_source.patterns + " (Debian hyphen-en-us, ...)");
    // Lyrics are split into every syllable: one letter may stand before a
    // break ("a-way"), two after it (so never "cat-s").
    m_Dict->lhmin = 1;
    m_Dict->rhmin = 2;
  }
  ~Hyphenator() { hnj_hyphen_free(m_Dict); }
  // "lit-tle", for a word in Latin-1; patterns in UTF-8 get the word in
  // UTF-8 and their breaks are taken after the last byte of a character.
  std::string Hyphenate(const std::string& word) const {
    std::string text;
    std::vector<size_t> last;  // per character, its last byte in text
    for (unsigned char c : word) {
      if (m_Dict->utf8 && c >= 0x80) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text += static_cast<char>(c);
      }
      last.push_back(text.size() - 1);
    }
    std::vector<char> hyphens(text.size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    hnj_hyphen_hyphenate2(m_Dict, text.c_str(), static_cast<int>(text.size()), hyphens.data(), nullptr, &rep,
                          &pos, &cut);
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
      out += word[i];
      if ((hyphens[last[i]] & 1) && i + 1 < word.size()) out += '-';
    }
    if (rep) {
      for (size_t i = 0; i < text.size(); ++i) std::free(rep[i]);
      std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    return out;
  }

 private:
  HyphenDict* m_Dict = nullptr;
};

std::string MakeSylngram(const std::set<std::string>& words, const Hyphenator& hyphenator) {
  std::vector<double> singles(kSymbols, 0), pairs(kSymbols * kSymbols, 0),
      triples(kSymbols * kSymbols * kSymbols, 0);
  for (const std::string& word : words) {
    if (Fold(word) >= 8) continue;
    for (const std::string& syl : textdata::Syllables(hyphenator.Hyphenate(word))) {
      std::vector<int> s;
      for (unsigned char c : syl) s.push_back(SymbolOf(c));
      if (s.size() == 1) singles[s[0]] += 1;
      if (s.size() == 2) pairs[kSymbols * s[0] + s[1]] += 1;
      for (size_t i = 0; i + 2 < s.size(); ++i) triples[kSymbols * kSymbols * s[i] + kSymbols * s[i + 1] + s[i + 2]] += 1;
    }
  }
  auto total = [](const std::vector<double>& t) {
    double sum = 0;
    for (double v : t) sum += v;
    return sum + 0.5 * static_cast<double>(t.size());
  };
  const double tripletotal = total(triples);
  const double k = kImpossibleCost / -std::log2(0.5 / tripletotal);
  auto costs = [k, &total](const std::vector<double>& t) {
    const double sum = total(t);
    std::string out;
    for (double v : t) {
      long c = std::lround(k * -std::log2((v + 0.5) / sum));
      out += static_cast<char>(std::clamp(c, 1L, 254L));
    }
    return out;
  };
  std::string file(20962, '\0');
  file[0] = kSymbols;
  for (int i = 0; i < 26; ++i) file[4 + i] = static_cast<char>('a' + i);
  file[4 + 26] = '\'';
  for (int c = 0; c < 256; ++c) file[260 + c] = static_cast<char>(c == 0 ? 255 : SymbolOf(c));
  file.replace(516, kSymbols, costs(singles));
  file.replace(546, kSymbols * kSymbols, costs(pairs));
  file.replace(1276, kSymbols * kSymbols * kSymbols, costs(triples));
  if (file.size() != 20962) Die("syllable model of the wrong size");
  return file;
}

std::string HeldOutSample(const std::set<std::string>& words, const Hyphenator& hyphenator) {
  std::vector<std::pair<uint32_t, std::string>> held;
  for (const std::string& w : words)
    if (Fold(w) == 9) held.push_back({Fnv1a("sample:" + w), w});
  std::sort(held.begin(), held.end());
  if (held.size() > static_cast<size_t>(kHeldOutSample)) held.resize(kHeldOutSample);
  std::vector<std::string> sample;
  for (const auto& h : held) sample.push_back(hyphenator.Hyphenate(h.second));
  std::sort(sample.begin(), sample.end());
  std::string out =
      "# Held-out words of the syllable model, hyphenated, in Latin-1; made by tm-textdata, do not edit by hand.\n";
  for (const std::string& s : sample) out += s + "\n";
  return out;
}

// --- the seed dictionary ---

// UTF-8 to Latin-1; false when a character has no Latin-1 code.
bool ToLatin1(const std::string& utf8, std::string* out) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      *out += static_cast<char>(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size() && c <= 0xC3) {
      *out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

void AddDictWords(const std::string& text, const std::string& where, std::set<std::string>* words) {
  const Sets s = LetterSets();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::istringstream tokens(line);
    std::string token;
    while (tokens >> token) {
      std::string w;
      if (!ToLatin1(token, &w)) Die(where + ": not Latin-1: " + token);
      for (char& c : w) {
        // Upper-case letters of both halves sit 32 codes below their lower case.
        if (s.upper.find(c) != std::string::npos) c = static_cast<char>(static_cast<unsigned char>(c) + 32);
      }
      if (w.size() > 31) Die(where + ": longer than 31 characters: " + token);
      if (w.find_first_not_of(s.lower) != std::string::npos) Die(where + ": not a plain word: " + token);
      words->insert(w);
    }
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The words of the instrument names of the instrument dialogs, in all their
// languages, without abbreviation dots and brackets.
std::string InstrumentWords(const std::string& tsv) {
  std::istringstream lines(tsv);
  std::string line, out;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::string f;
    std::istringstream cells(line);
    while (std::getline(cells, f, '\t')) fields.push_back(f);
    if (fields.empty() || (fields[0] != "instrument" && fields[0] != "group")) continue;
    for (size_t i = 3; i < fields.size(); ++i) {
      std::string cell = fields[i];
      for (char& c : cell)
        if (c == '.' || c == '(' || c == ')' || c == ',' || c == '/' || c == '-' || (c >= '0' && c <= '9')) c = ' ';
      out += cell + "\n";
    }
  }
  return out;
}

std::string MakeDict() {
  std::set<std::string> words;
  const std::string source = g_source.tree + "/tools/textdata/dict-words.txt";
  const std::string tsv = g_source.tree + "/resources/instruments.tsv";
  AddDictWords(ReadFile(source), source, &words);
  AddDictWords(InstrumentWords(ReadFile(tsv)), tsv, &words);
  // Single letters are words of every text; a dictionary of them would
  // accept any stray letter as known.
  for (auto it = words.begin(); it != words.end();) it = it->size() < 2 ? words.erase(it) : std::next(it);
  std::string out;
  for (const std::string& w : words) out += w + "\n";
  return out;
}

// --- writing ---

void MakeFolders(const std::string& path) {
  for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at) ::mkdir(path.substr(0, at).c_str(), 0755);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  MakeFolders(path);
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) Die("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) Die("cannot write " + path);
}

int Make(const std::string& root) {
  const std::set<std::string> words = AllWords();
  const Hyphenator hyphenator;
  const std::string lang = root + "/resources/Varden/Langs/" + g_source.language;
  WriteFile(lang + "/langdata.txt", MakeLangdata());
  WriteFile(lang + "/sylngram.bin", MakeSylngram(words, hyphenator));
  if (g_source.language != "English") return 0;  // the dictionary and the sample are English
  WriteFile(root + "/resources/Varden/User/dict.txt", MakeDict());
  WriteFile(root + "/tests/data/spell/heldout.txt", HeldOutSample(words, hyphenator));
  return 0;
}

void OutOfMemory(void**, int) { environ_outofmemory("Xheapmem"); }

int Evaluate(const std::string& datafolder, const std::string& samplefile) {
  heapmem_registerfailfunction(OutOfMemory);
  sheapmem_registerfailfunction(OutOfMemory);
  if (!environ_init(datafolder.c_str())) Die("cannot use the data folder " + datafolder);
  if (const char* tag = spell_init(g_source.language.c_str())) Die(std::string("the language data will not load: ") + tag);
  std::vector<std::string> held;
  if (!samplefile.empty()) {
    std::istringstream lines(ReadFile(samplefile));
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty() && line[0] != '#') held.push_back(line);
  } else {
    const Hyphenator hyphenator;
    for (const std::string& w : AllWords())
      if (Fold(w) == 9) held.push_back(hyphenator.Hyphenate(w));
  }
  std::printf("{\"words\":%zu", held.size());
  for (const textdata::Preference& p : textdata::SyllablePreference(held))
    std::printf(",\"%s\":{\"percent\":%.2f,\"pairs\":%d}", p.name.c_str(), p.Percent(), p.pairs);
  std::printf("}\n");
  userdict_tidyup();
  spell_tidyup();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char usage[] =
      "usage: tm-textdata --out ROOT | --evaluate DATAFOLDER [--sample FILE]\n"
      "       [--source TREE] [--language NAME --patterns FILE --words FILE [--words FILE...]]";
  std::string out, evaluate, sample;
  bool ownlists = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) Die(usage);
    if (a == "--out") {
      out = argv[++i];
    } else if (a == "--evaluate") {
      evaluate = argv[++i];
    } else if (a == "--sample") {
      sample = argv[++i];
    } else if (a == "--source") {
      g_source.tree = argv[++i];
    } else if (a == "--language") {
      g_source.language = argv[++i];
    } else if (a == "--patterns") {
      g_source.patterns = argv[++i];
    } else if (a == "--words") {
      if (!ownlists) g_source.lists.clear();
      ownlists = true;
      g_source.lists.push_back(argv[++i]);
    } else {
      Die(usage);
    }
  }
  if (out.empty() == evaluate.empty()) Die(usage);
  const std::string& name = g_source.language;
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') Die("not a language name: " + name);
  if (name != "English" && !ownlists) Die("another language needs its --words and --patterns");
  return out.empty() ? Evaluate(evaluate, sample) : Make(out);
}
