// Reading and scoring rendered lines.
#include "LineEval.h"

#include <algorithm>

#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Ocrtext.h"
#include "Code/Varden/Userdict.h"

namespace linerender {
namespace {

// Runs the engine's line reader on a rendered line and scores what it read against the line's
// known words. StartReader must return null before ReadLine is used, and StopReader tidies up
// afterwards. ScoreLine needs no engine state, only the two word lists.
void NoMemory(void**, int) { environ_outofmemory("Xheapmem"); }
void Quiet(const char*, int) {}

// Keeps one row of the table: d[j] is the distance from the first i characters of a to the first j
// of b, and diag holds the previous row's d[j - 1], which has been overwritten by then. "cat"
// against "cart" gives 1.
int EditDistance(const std::string& a, const std::string& b) {
  std::vector<int> d(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) d[j] = int(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diag = d[0];
    d[0] = int(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int up = d[j];
      d[j] = std::min({d[j] + 1, d[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return d[b.size()];
}

}  // namespace

const char* StartReader(const std::string& datafolder) {
  heapmem_registerfailfunction(NoMemory);
  sheapmem_registerfailfunction(NoMemory);
  environ_setinsisthandler(Quiet);
  const std::string folder = datafolder.empty() ? getfpath_resourcesdatafolder() : datafolder;
  if (folder.empty() || !environ_init(folder.c_str())) return "Xnodata";
  userdict_setusercopy(nullptr, nullptr);
  const char* tag = nullptr;
  const int how = environ_protect([&] {
    intmath_init();
    tag = edgefeat_init();
    if (tag == nullptr) tag = ocrtext_init(config_lyriclanguage());
  });
  // A stop inside the protected block outranks any tag set before it.
  if (how != ENVIRON_DONE) return "Xfatal";
  return tag;
}

void StopReader() {
  ocrtext_tidyup();
  userdict_tidyup();
  getfpath_tidyup();
  environ_setinsisthandler(nullptr);
}

bool ReadLine(const Line& line, int mode, std::vector<ReadWord>* words) {
  words->clear();
  const int how = environ_protect([&] {
    const readlinerec r = ocrtext_readbits(line.image.bits.data(), line.image.words, line.image.width,
                                           line.image.height, mode);
    for (int w = 0; w < r.nofwords; ++w)
      words->push_back({r.words[w].text, r.words[w].left, r.words[w].top, r.words[w].right, r.words[w].bottom});
  });
  return how == ENVIRON_DONE;
}

Score ScoreLine(const Line& line, const std::vector<ReadWord>& read) {
  Score s;
  std::string truth, got;
  for (const Word& w : line.words) truth += (truth.empty() ? "" : " ") + w.text;
  for (const ReadWord& w : read) got += (got.empty() ? "" : " ") + w.text;
  s.chars = int(truth.size());
  // Extra characters can push the distance past the truth's length, so the result stops at 0:
  // truth "C" read as "Cmaj7" would give 1 - 4.
  s.charsright = std::max(0, s.chars - EditDistance(truth, got));
  s.words = int(line.words.size());
  // Each true word pairs with the read word overlapping it most.
  std::vector<int> used(read.size(), 0);
  for (const Word& w : line.words) {
    int best = -1, bestov = 0;
    for (size_t i = 0; i < read.size(); ++i) {
      // Only horizontal overlap counts; boxes that merely touch give 0 and do not pair.
      const int ov = std::min(w.right, read[i].right) - std::max(w.left, read[i].left);
      if (!used[i] && ov > bestov) {
        bestov = ov;
        best = int(i);
      }
    }
    if (best < 0) continue;
    used[size_t(best)] = 1;
    const ReadWord& r = read[size_t(best)];
    // The read word stays used even when its text is wrong, so no later true word can claim it.
    if (r.text != w.text) continue;
    ++s.wordsright;
    ++s.boxes;
    if (std::abs(r.left - w.left) <= 2 && std::abs(r.right - w.right) <= 2 && std::abs(r.top - w.top) <= 2 &&
        std::abs(r.bottom - w.bottom) <= 2)
      ++s.boxesright;
  }
  return s;
}

}  // namespace linerender
