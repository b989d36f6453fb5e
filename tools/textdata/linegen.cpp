// tm-linegen: renders lines of text with their truth, and reads them.
//
//   tm-linegen --kind lyrics|expressions|chords|titles [--heldout] [--seed N] --out PREFIX
//       writes PREFIX.tif (1 bit) and PREFIX.json (the truth)
//   tm-linegen --sweep [--from N] [--count N]
//       reads `count` lines of every kind in both font groups from seed N
//       (default 1000, 100) and prints the figures as one JSON line
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "LineEval.h"
#include "LineRender.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tm-linegen --kind lyrics|expressions|chords|titles [--heldout] [--seed N] --out PREFIX\n"
               "       tm-linegen --sweep [--from N] [--count N]\n");
  return 2;
}

// Runs every kind in both font groups over the same seeds, from to from + count - 1, so the
// defaults of 1000 and 100 give seeds 1000 to 1099 each time. The JSON is gathered in a string and
// printed only at the end, so a failed sweep leaves stdout empty and returns 1.
int Sweep(int from, int count) {
  // A null result means the reader started; otherwise it is a tag naming the failure. From here on
  // each way out has to call StopReader.
  if (const char* tag = linerender::StartReader()) {
    std::fprintf(stderr, "tm-linegen: the line reader will not start (%s)\n", tag);
    return 1;
  }
  std::string json = "{";
  for (int held = 0; held < 2; ++held)
    for (int kind = 0; kind < linerender::kNKinds; ++kind) {
      linerender::Score total;
      for (int i = 0; i < count; ++i) {
        linerender::Line line;
        std::string error;
        if (!linerender::MakeLine(kind, held, uint64_t(from + i), &line, &error)) {
          std::fprintf(stderr, "tm-linegen: %s\n", error.c_str());
          linerender::StopReader();
          return 1;
        }
        std::vector<linerender::ReadWord> read;
        linerender::ReadLine(line, linerender::KindMode(kind), &read);
        const linerender::Score s = linerender::ScoreLine(line, read);
        total.add(s);
        // It is enough for the variable to be set, even to nothing. Only lines with a missed word
        // are shown, on stderr, so that stdout stays pure JSON; the brackets show where words were
        // split or joined.
        if (std::getenv("TM_LINEGEN_VERBOSE") != nullptr && s.wordsright < s.words) {
          std::string got, truth;
          for (const auto& w : read) got += "[" + linerender::Utf8(w.text) + "]";
          for (const auto& w : line.words) truth += "[" + linerender::Utf8(w.text) + "]";
          std::fprintf(stderr, "%s%s %d %s cap %d: %s for %s\n", held ? "heldout_" : "", linerender::KindName(kind),
                       from + i, line.font.c_str(), line.capheight, got.c_str(), truth.c_str());
        }
      }
      char buf[256];
      // The string starts as "{", so a size over 1 means an entry is already there and a comma is
      // due. A zero total gives 0.0, since 0/0 would print a NaN, which JSON lacks. The n is a
      // count of words, not of lines.
      std::snprintf(buf, sizeof buf, "%s\"%s%s\":{\"words\":%.4f,\"chars\":%.4f,\"boxes\":%.4f,\"n\":%d}",
                    json.size() > 1 ? "," : "", held ? "heldout_" : "", linerender::KindName(kind),
                    total.words ? double(total.wordsright) / total.words : 0.0,
                    total.chars ? double(total.charsright) / total.chars : 0.0,
                    total.boxes ? double(total.boxesright) / total.boxes : 0.0, total.words);
      json += buf;
    }
  linerender::StopReader();
  std::printf("%s}\n", json.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind, out;
  int heldout = 0, sweep = 0, from = 1000, count = 100;
  long seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A value option that comes last fails its i + 1 < argc test and falls through to the usage
    // message.
    if (a == "--kind" && i + 1 < argc) kind = argv[++i];
    else if (a == "--heldout") heldout = 1;
    else if (a == "--seed" && i + 1 < argc) seed = std::atol(argv[++i]);
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--sweep") sweep = 1;
    else if (a == "--from" && i + 1 < argc) from = std::atoi(argv[++i]);
    else if (a == "--count" && i + 1 < argc) count = std::atoi(argv[++i]);
    else return Usage();
  }
  // A sweep ignores --kind, --out and --seed. A count that is zero, negative or not a number
  // becomes 1.
  if (sweep) return Sweep(from, count > 0 ? count : 1);
  int k = -1;
  for (int i = 0; i < linerender::kNKinds; ++i)
    if (kind == linerender::KindName(i)) k = i;
  if (k < 0 || out.empty()) return Usage();
  linerender::Line line;
  std::string error;
  // The image is written only if the line was made, and the truth below only after both succeed.
  if (!linerender::MakeLine(k, heldout, uint64_t(seed), &line, &error) ||
      !pagegen::WriteTiff(line.image, 300, out + ".tif", &error)) {
    std::fprintf(stderr, "tm-linegen: %s\n", error.c_str());
    return 1;
  }
  std::ofstream(out + ".json") << linerender::TruthJson(line) << "\n";
  return 0;
}
