// Rhythm correction of read pages (release build, one core): every bar of
// every stave of each score document, its voices assigned and its rhythm
// corrected against the time signature in force, as page finishing does.
// Prints each page's median over the runs, the median page (typical) and the
// slowest, against the goals of 300 ms typical and 2 s for the slowest.
//
//   rhythm_bench DOC.opt... [--runs N]
// (bench/reading/rhythm-sweep reads the engraved corpus into such documents)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "platform/File.h"
#include "platform/WorkFolder.h"
#include "reading/rhythm/Rhythm.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Corrects every bar of one stave stream; answers the bars corrected.
int CorrectStream(std::vector<uint8_t>& bytes, int slot, int version) {
  int beats = -1, code = -1, items = 0, bars = 0;
  int32_t barStart = 0;
  for (int32_t at = 0; at < int32_t(bytes.size());) {
    const int len = ItemLengthAt(bytes.data(), int32_t(bytes.size()), at, version);
    if (len <= 0) break;
    const uint8_t b0 = bytes[size_t(at)];
    if ((b0 & 7) == kItemTimeSig && len >= 2 && !(bytes[size_t(at) + 1] & 0x80)) {
      beats = b0 >> 3;
      code = bytes[size_t(at) + 1] & 7;
    }
    if ((b0 & 7) == kItemBarline && (b0 >> 3) <= 17) {
      if (items > 1) {
        const size_t room = bytes.size() + size_t(at - barStart) * 2 + 512;
        at = rhythm::correctRhythm(bytes, barStart, at, version, -1, nullptr, beats, code, slot, false, room);
        ++bars;
      }
      barStart = at + len;
      items = 0;
    } else {
      ++items;
    }
    at += len;
  }
  return bars;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> docs;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else docs.push_back(argv[i]);
  }
  if (docs.empty()) {
    std::fprintf(stderr, "usage: rhythm_bench DOC.opt... [--runs N]\n");
    return 2;
  }
  char folder[] = "/tmp/tm-rhythm-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::filesystem::create_directories(std::string(folder) + "/ZodedUrura_v5/Transfers");
  File_ProgramPath(folder, ZodedUruraPath, 261);
  std::vector<double> pages;
  std::string rows;
  for (const std::string& doc : docs) {
    char16_t path[kMaxPathUnits + 1];
    if (!File_ProgramPath(std::filesystem::absolute(doc).string(), path, kMaxPathUnits + 1) ||
        !LoadManscrptFile(path, false, false)) {
      std::fprintf(stderr, "%s: cannot be opened\n", doc.c_str());
      return 1;
    }
    const int version = CurrentScoreVersion.load();
    std::vector<std::vector<uint8_t>> streams;
    for (int s = 1; s < openScan.nScoreStaves && s < kManSlots; ++s)
      streams.emplace_back(manuscriptArea[s] ? manuscriptArea[s] : nullptr,
                           manuscriptArea[s] ? manuscriptArea[s] + manuscriptPtr[s] : nullptr);
    std::vector<double> times;
    int bars = 0;
    for (int r = 0; r < runs; ++r) {
      auto work = streams;
      bars = 0;
      const auto start = std::chrono::steady_clock::now();
      for (size_t s = 0; s < work.size(); ++s) bars += CorrectStream(work[s], int(s) + 1, version);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double ms = Median(times);
    pages.push_back(ms);
    char row[512];
    std::snprintf(row, sizeof row, "%s{\"doc\":\"%s\",\"bars\":%d,\"ms\":%.2f}", rows.empty() ? "" : ",",
                  std::filesystem::path(doc).filename().string().c_str(), bars, ms);
    rows += row;
  }
  std::filesystem::remove_all(folder);
  std::printf("{\"runs\":%d,\"pages\":[%s],\"typicalMs\":%.2f,\"worstMs\":%.2f,\"goalTypicalMs\":300,"
              "\"goalWorstMs\":2000}\n",
              runs, rows.c_str(), Median(pages), *std::max_element(pages.begin(), pages.end()));
  return 0;
}
