// tm-textchrs-fit: fits the numbers of the character templates' training
// text by a seeded hill-climbing search.
//
//   tm-textchrs-fit IN.txt OUT.txt [--iterations N] [--seed S] [--pages GLYPHS.tsv] [--only C]
//                   [--confusers W]
//
// The search changes one number of one template at a time (regions,
// aspect bounds, kinds, extent modes, shares, positions, direction classes,
// gap flags; never a character, typeface, colour or stroke count; an ideal
// range is kept equal to its allowed range) and keeps
// the change when the table scores no worse. The table is scored as the
// reader uses it (each glyph's best template, the tie rule, accepted above
// 89, clean digits of 14 px and up above 99) on glyphs of the tuning faces
// (tm-glyphgen's, drawn at 85, 100 and 118
// per cent of their widths, clean, with noise and with an erased line, and
// their look-alikes) and, with --pages, on fret glyphs cut from tuning pages
// with their true characters (tools/glyphgen/fret-glyphs), each engraver's
// weighed alike. A look-alike accepted costs W (80 unless --confusers
// says) for each whole share of the look-alikes. Only the ordinary templates of typeface 0 are searched
// (--only: those of character C alone); the others take their numbers from
// the one of the same character and stroke count. The text around the
// numbers (comments, layout) is kept. Prints one JSON line of the figures
// before and after; the same arguments give the same OUT.txt.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GlyphRender.h"
#include "text/TemplateReader.h"
#include "text/TextTemplates.h"

namespace {

constexpr int kAccept = 89;
constexpr size_t kHeader = 9;   // numbers before a template's strokes
constexpr size_t kStroke = 62;  // numbers of one stroke

// A number or a quoted character of the training text, by its place.
struct Token {
  size_t start, end;
  int value;
  bool quoted;
};

struct Text {
  std::string text;
  std::vector<Token> tokens;
  std::vector<size_t> firsts;  // each template's first token
  std::vector<int> counts;     // and its stroke count

  int V(size_t k) const { return tokens[k].value; }
  size_t Size(size_t t) const { return kHeader + kStroke * size_t(counts[t]); }

  bool Parse() {
    size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        size_t j = i;
        int v = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') v = (v * 10 + (text[j++] - '0')) % 256;
        tokens.push_back({i, j, v, false});
        i = j;
      } else if (c == '\'' && i + 2 < text.size()) {
        tokens.push_back({i, i + 3, static_cast<unsigned char>(text[i + 1]), true});
        i += 3;
      } else if (c == '/') {
        const size_t j = text.find('/', i + 1);
        i = j == std::string::npos ? text.size() : j + 1;
      } else {
        ++i;
      }
    }
    size_t k = 0;
    while (k + kHeader <= tokens.size() && tokens[k].value != 0) {
      const int count = tokens[k + 2].value;
      if (count < 1 || count > 10 || k + kHeader + kStroke * size_t(count) > tokens.size()) return false;
      firsts.push_back(k);
      counts.push_back(count);
      k += kHeader + kStroke * size_t(count);
    }
    return !firsts.empty();
  }

  void Build(size_t t, CharTemplate* out) const {
    size_t k = firsts[t];
    auto next = [&] { return uint8_t(V(k++)); };
    CharTemplate r{};
    r.character = next();
    ReadTemplateFields(&r, next);
    *out = r;
  }

  // The range a searched number keeps to; false for one never changed.
  bool Range(size_t t, size_t k, int* lo, int* hi) const {
    size_t off = k - firsts[t];
    *lo = 0;
    if (off < kHeader) {
      *hi = 20;
      return off >= 4 && off <= 7;  // the aspect bounds
    }
    const size_t f = (off - kHeader) % kStroke;
    if (f < 12) *hi = 17;         // seed, rows, columns
    else if (f < 14) *hi = 16;    // minimum width and height
    else if (f < 16) *hi = 3;     // extent modes
    else if (f < 20) *hi = 17;    // centre
    else if (f == 20) return false;  // colour
    else if (f == 21) *hi = 2;    // kind
    else {
      const size_t sf = (f - 22) % 10;
      if (sf == 2 || sf == 3 || sf == 6 || sf == 7) return false;  // ideals follow the allowed range
      *hi = sf < 4 ? 100 : sf < 8 ? 17 : sf == 8 ? 4 : 1;
    }
    return true;
  }
  // The ideal range a number sets, the same as the allowed one, so that a
  // clean glyph that passes every test still scores 100; 0 for none.
  size_t Ideal(size_t t, size_t k) const {
    const size_t off = k - firsts[t];
    if (off < kHeader) return 0;
    const size_t f = (off - kHeader) % kStroke;
    if (f < 22) return 0;
    const size_t sf = (f - 22) % 10;
    return sf == 0 || sf == 1 || sf == 4 || sf == 5 ? k + 2 : 0;
  }

  std::string Write() const {
    std::string out;
    size_t pos = 0;
    for (const Token& t : tokens) {
      out += text.substr(pos, t.start - pos);
      out += t.quoted ? text.substr(t.start, t.end - t.start) : std::to_string(t.value);
      pos = t.end;
    }
    return out + text.substr(pos);
  }
};

struct Sample {
  std::vector<uint8_t> bits;
  int words = 0, rows = 0, left = 0, top = 0, right = 0, bottom = 0;
  char truth = 0;  // 0 for a look-alike
  int group = -1;  // the engraver of a page glyph, -1 for a drawn one
  bool bigClean = false;  // a clean digit 14 px or taller (the chord-frame reader wants it above 99)
};

struct Figures {
  double objective = 0, right = 0, wrong = 0, confusers = 0, above99 = 0;
  std::vector<double> pageRight, pageWrong;
};

class Fit {
 public:
  Text text;
  std::vector<size_t> work;  // the templates searched
  std::vector<CharTemplate> table;
  std::vector<Sample> glyphs;
  std::vector<std::string> groups;
  std::vector<std::vector<int>> scores;  // [work template][glyph]

  int Score(const CharTemplate& t, const Sample& g) {
    NewChars[0] = t;
    nNewChars = 1;
    return comparetextNew(g.bits.data(), g.words - 1, g.rows, g.left, g.top, g.right, g.bottom, 0, 0, true, false);
  }
  void Column(size_t w) {
    scores[w].resize(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) scores[w][i] = Score(table[w], glyphs[i]);
  }

  double confuserWeight = 80;

  Figures Measure() const {
    Figures f;
    double bonus = 0;
    int right = 0, wrong = 0, chars = 0, conf = 0, confusers = 0, big = 0, above99 = 0;
    std::map<char, std::pair<int, int>> per;
    std::vector<int> pn(groups.size()), pr(groups.size()), pw(groups.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const Sample& g = glyphs[i];
      int best = 0, who = -1;
      uint32_t bs = 0, br = 0;
      int trueBest = -200, otherBest = -200;
      for (size_t t = 0; t < table.size(); ++t) {
        const int s = scores[t][i];
        if (s > best || (s == best && (table[t].strokeCount > bs || table[t].tieRank > br))) {
          best = s;
          bs = table[t].strokeCount;
          br = table[t].tieRank;
          who = int(t);
        }
        if (g.truth && table[t].character == uint8_t(g.truth)) trueBest = std::max(trueBest, s);
        else otherBest = std::max(otherBest, s);
      }
      const bool accepted = best > kAccept && who >= 0;
      char c = accepted ? char(table[size_t(who)].character) : 0;
      if (g.group >= 0) {
        if (c == 'I') c = '1';  // the number reader takes a broad I for a 1
        ++pn[size_t(g.group)];
        if (c == g.truth) ++pr[size_t(g.group)];
        else if (accepted) ++pw[size_t(g.group)];
        continue;
      }
      if (!g.truth) {
        ++confusers;
        if (accepted) ++conf, bonus -= 3;
        bonus -= 0.01 * std::max(0, otherBest - 70);
        continue;
      }
      ++chars;
      if (g.bigClean) {
        ++big;
        if (c == g.truth && best > 99) ++above99;
      }
      per[g.truth].first++;
      if (accepted && c == g.truth) ++right, ++bonus, per[g.truth].second++;
      else if (accepted) ++wrong, bonus -= 4;
      bonus += 0.01 * std::min(100, std::max(0, trueBest - 80));
      bonus -= 0.01 * std::max(0, otherBest - 75);
    }
    double mean = 0, least = 1;
    for (const auto& p : per) {
      const double a = double(p.second.second) / p.second.first;
      mean += a;
      least = std::min(least, a);
    }
    mean /= double(std::max<size_t>(per.size(), 1));
    f.right = double(right) / std::max(chars, 1);
    f.wrong = double(wrong) / std::max(chars, 1);
    f.confusers = double(conf) / std::max(confusers, 1);
    f.above99 = double(above99) / std::max(big, 1);
    f.objective =
        100 * mean + 20 * least - 300 * f.wrong - confuserWeight * f.confusers + 40 * f.above99 + 0.001 * bonus;
    for (size_t e = 0; e < groups.size(); ++e) {
      const double n = std::max(pn[e], 1);
      f.pageRight.push_back(pr[e] / n);
      f.pageWrong.push_back(pw[e] / n);
      f.objective += 150 * pr[e] / n - 400 * pw[e] / n;
    }
    return f;
  }

  std::string Json(const Figures& f) const {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "{\"objective\":%.2f,\"right\":%.4f,\"wrong\":%.4f,\"confusers\":%.4f,\"clean14_above99\":%.4f",
                  f.objective, f.right, f.wrong, f.confusers, f.above99);
    std::string out = buf;
    for (size_t e = 0; e < groups.size(); ++e) {
      std::snprintf(buf, sizeof buf, ",\"%s\":{\"right\":%.4f,\"wrong\":%.4f}", groups[e].c_str(), f.pageRight[e],
                    f.pageWrong[e]);
      out += buf;
    }
    return out + "}";
  }

  // Copies the searched templates' numbers to the others of the same
  // character and stroke count (all but the typeface and priority).
  void Mirror() {
    for (size_t i = 0; i < text.firsts.size(); ++i) {
      if (std::find(work.begin(), work.end(), i) != work.end()) continue;
      for (size_t w : work) {
        if (text.V(text.firsts[w]) != text.V(text.firsts[i]) || text.counts[w] != text.counts[i]) continue;
        for (size_t j = 0; j < text.Size(i); ++j)
          if (j != 1 && j != 8) text.tokens[text.firsts[i] + j].value = text.tokens[text.firsts[w] + j].value;
        break;
      }
    }
  }
};

bool ReadPages(const std::string& path, Fit* fit) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream ls(line);
    std::string page, truth, hex;
    int rowBytes = 0, rows = 0, read = 0, score = 0, erased = 0;
    Sample g;
    if (!(ls >> page >> truth >> rowBytes >> rows >> g.left >> g.top >> g.right >> g.bottom >> read >> score >>
          erased >> hex) ||
        truth.size() != 1 || rowBytes % 4 != 0 || hex.size() != size_t(rowBytes) * size_t(rows) * 2)
      return false;
    const std::string group = page.substr(0, page.find('-'));
    auto at = std::find(fit->groups.begin(), fit->groups.end(), group);
    if (at == fit->groups.end()) at = fit->groups.insert(fit->groups.end(), group);
    g.group = int(at - fit->groups.begin());
    g.truth = truth[0];
    g.words = rowBytes / 4;
    g.rows = rows;
    for (size_t i = 0; i < hex.size(); i += 2) g.bits.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    g.bits.resize(g.bits.size() + 32, 0);  // the reader's word reads past the last row
    fit->glyphs.push_back(std::move(g));
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tm-textchrs-fit IN.txt OUT.txt [--iterations N] [--seed S] [--pages GLYPHS.tsv] [--only C]"
               " [--confusers W]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  long iterations = 2000;
  unsigned seed = 1;
  std::string pages;
  char only = 0;
  double confuserWeight = 80;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--iterations" && i + 1 < argc) iterations = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--seed" && i + 1 < argc) seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--pages" && i + 1 < argc) pages = argv[++i];
    else if (a == "--only" && i + 1 < argc && argv[i + 1][0]) only = argv[++i][0];
    else if (a == "--confusers" && i + 1 < argc) confuserWeight = std::strtod(argv[++i], nullptr);
    else return Usage();
  }
  Fit fit;
  fit.confuserWeight = confuserWeight;
  {
    std::ifstream in(argv[1]);
    std::stringstream ss;
    ss << in.rdbuf();
    fit.text.text = ss.str();
    if (!in || !fit.text.Parse()) {
      std::fprintf(stderr, "tm-textchrs-fit: cannot read the training text %s\n", argv[1]);
      return 1;
    }
  }
  for (size_t i = 0; i < fit.text.firsts.size(); ++i) {
    const size_t k = fit.text.firsts[i];
    if (fit.text.V(k + 1) == 0 && fit.text.V(k + 8) == 0) fit.work.push_back(i);
  }
  std::vector<size_t> searched;  // the work templates the search changes
  for (size_t w = 0; w < fit.work.size(); ++w)
    if (!only || fit.text.V(fit.text.firsts[fit.work[w]]) == static_cast<unsigned char>(only)) searched.push_back(w);
  if (searched.empty()) return Usage();
  for (const glyphrender::Spec& s : glyphrender::Sample(false, 10, 40, 3, 1, {85, 100, 118})) {
    if (s.shape == glyphrender::kChar && s.width != 100 &&
        std::string(glyphrender::kConfuserLetters).find(s.character) != std::string::npos)
      continue;
    glyphrender::Glyph rg;
    std::string error;
    if (!glyphrender::Render(s, &rg, &error)) {
      std::fprintf(stderr, "tm-textchrs-fit: %s\n", error.c_str());
      return 1;
    }
    Sample g;
    g.truth = rg.truth.empty() ? 0 : rg.truth[0];
    g.bigClean = g.truth >= '0' && g.truth <= '9' && !s.noise && !s.line && s.capheight >= 14;
    g.words = rg.image.words;
    g.rows = rg.image.height;
    g.bits.assign(rg.image.data(), rg.image.data() + size_t(rg.image.words) * 4 * size_t(rg.image.height));
    g.bits.resize(g.bits.size() + 32, 0);
    g.left = rg.left, g.top = rg.top, g.right = rg.right, g.bottom = rg.bottom;
    fit.glyphs.push_back(std::move(g));
  }
  if (!pages.empty() && !ReadPages(pages, &fit)) {
    std::fprintf(stderr, "tm-textchrs-fit: cannot read the page glyphs %s\n", pages.c_str());
    return 1;
  }
  fit.table.resize(fit.work.size());
  fit.scores.resize(fit.work.size());
  for (size_t w = 0; w < fit.work.size(); ++w) {
    fit.text.Build(fit.work[w], &fit.table[w]);
    fit.Column(w);
  }
  const Figures before = fit.Measure();
  double best = before.objective;
  std::mt19937 rng(seed);
  for (long it = 0; it < iterations; ++it) {
    const size_t w = searched[rng() % searched.size()];
    const size_t t = fit.work[w];
    const size_t k = fit.text.firsts[t] + rng() % fit.text.Size(t);
    int lo = 0, hi = 0;
    const unsigned roll = rng();
    if (!fit.text.Range(t, k, &lo, &hi)) continue;
    const int old = fit.text.tokens[k].value;
    int delta = int(roll % 4) < 2 ? int(roll % 4) - 2 : int(roll % 4) - 1;  // -2, -1, 1, 2
    if (hi == 100) delta *= 5;
    if (hi <= 4) delta = int((roll >> 2) % unsigned(hi + 1)) - old;
    const int now = std::clamp(old + delta, lo, hi);
    if (now == old) continue;
    fit.text.tokens[k].value = now;
    const size_t ideal = fit.text.Ideal(t, k);
    const int oldIdeal = ideal ? fit.text.tokens[ideal].value : 0;
    if (ideal) fit.text.tokens[ideal].value = now;
    const CharTemplate kept = fit.table[w];
    const std::vector<int> column = fit.scores[w];
    fit.text.Build(t, &fit.table[w]);
    fit.Column(w);
    const double o = fit.Measure().objective;
    if (o >= best) {
      best = o;
    } else {
      fit.text.tokens[k].value = old;
      if (ideal) fit.text.tokens[ideal].value = oldIdeal;
      fit.table[w] = kept;
      fit.scores[w] = column;
    }
  }
  const Figures after = fit.Measure();
  fit.Mirror();
  std::ofstream out(argv[2], std::ios::trunc);
  out << fit.text.Write();
  if (!out) {
    std::fprintf(stderr, "tm-textchrs-fit: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("{\"glyphs\":%zu,\"before\":%s,\"after\":%s}\n", fit.glyphs.size(), fit.Json(before).c_str(),
              fit.Json(after).c_str());
  return 0;
}
