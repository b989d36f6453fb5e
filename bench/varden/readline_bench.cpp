// Time of reading 200 short lines (chord names and expressions, one to
// three words) and 20 long lines (sixteen words of lyrics) with the line
// reader, on lines rendered by the line renderer (tools/textdata) in the
// training fonts at cap heights 15 to 40 pixels. Only the reading is timed.
// Prints the best and the median of the runs in milliseconds as one JSON
// line; the goal is under 500 ms in a release build on one core.
//
//   readline_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "LineEval.h"
#include "LineRender.h"

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<linerender::Line> lines;
  std::string error;
  for (int i = 0; i < 200; ++i) {
    linerender::Line line;
    const int kind = i % 2 ? linerender::kChords : linerender::kExpressions;
    if (!linerender::MakeLine(kind, 0, uint64_t(50000 + i), &line, &error)) {
      std::fprintf(stderr, "readline_bench: %s\n", error.c_str());
      return 1;
    }
    lines.push_back(std::move(line));
  }
  for (int i = 0; i < 20; ++i) {
    linerender::Line line;
    if (!linerender::MakeLongLine(16, 0, uint64_t(60000 + i), &line, &error)) {
      std::fprintf(stderr, "readline_bench: %s\n", error.c_str());
      return 1;
    }
    lines.push_back(std::move(line));
  }
  if (const char* tag = linerender::StartReader()) {
    std::fprintf(stderr, "readline_bench: the line reader will not start (%s)\n", tag);
    return 1;
  }
  std::vector<double> ms;
  int words = 0;
  for (int r = 0; r < repeats; ++r) {
    words = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const linerender::Line& line : lines) {
      std::vector<linerender::ReadWord> read;
      linerender::ReadLine(line, linerender::KindMode(line.kind), &read);
      words += int(read.size());
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  linerender::StopReader();
  std::sort(ms.begin(), ms.end());
  std::printf("{\"lines\":%zu,\"words\":%d,\"best_ms\":%.1f,\"median_ms\":%.1f,\"goal_ms\":500}\n", lines.size(), words,
              ms.front(), ms[ms.size() / 2]);
  return 0;
}
