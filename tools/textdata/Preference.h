// How often the loaded syllable model prefers a true lyric syllable to a
// misreading of it: for each syllable holding the true letters of a pair
// (the first occurrence changed), and against a random lower-case string
// of the same length. Runs on the engine's own lyric-mode cost, so the
// language data must be loaded (spell_init) first.
//
// The misreadings are those of broken or touching print: m read as rn,
// d as cl, h as li, l as 1, e as c, u as ii.
#ifndef TALLOWMERE_TOOLS_TEXTDATA_PREFERENCE_H
#define TALLOWMERE_TOOLS_TEXTDATA_PREFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "Code/Varden/Spell.h"

namespace textdata {

struct Preference {
  std::string name;  // "m>rn", ..., "random"
  int wins = 0;      // pairs where the true syllable costs less
  int pairs = 0;
  double Percent() const { return pairs > 0 ? 100.0 * wins / pairs : 0.0; }
};

// A hyphenated word per entry ("lit-tle").
inline std::vector<std::string> Syllables(const std::string& hyphenated) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : hyphenated) {
    if (c == '-') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline std::vector<Preference> SyllablePreference(const std::vector<std::string>& hyphenatedWords,
                                                  uint32_t seed = 1) {
  static const char* const kMisreadings[][2] = {
      {"m", "rn"}, {"d", "cl"}, {"h", "li"}, {"l", "1"}, {"e", "c"}, {"u", "ii"}};
  std::vector<Preference> out;
  for (const auto& m : kMisreadings) out.push_back({std::string(m[0]) + ">" + m[1]});
  out.push_back({"random"});
  uint32_t state = seed;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (const std::string& word : hyphenatedWords) {
    for (const std::string& syllable : Syllables(word)) {
      const int truecost = spell_cost(syllable.c_str(), SPELL_LYRICS);
      for (size_t k = 0; k < sizeof kMisreadings / sizeof kMisreadings[0]; ++k) {
        size_t at = syllable.find(kMisreadings[k][0]);
        if (at == std::string::npos) continue;
        std::string misread = syllable;
        misread.replace(at, std::string(kMisreadings[k][0]).size(), kMisreadings[k][1]);
        out[k].pairs++;
        out[k].wins += truecost < spell_cost(misread.c_str(), SPELL_LYRICS);
      }
      std::string random(syllable.size(), 'a');
      for (char& c : random) c = static_cast<char>('a' + next() % 26);
      out.back().pairs++;
      out.back().wins += truecost < spell_cost(random.c_str(), SPELL_LYRICS);
    }
  }
  return out;
}

}  // namespace textdata

#endif
