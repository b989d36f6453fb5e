// Time of the engine's output step on a large model (the goal is under 1 s
// for each part in a release build, one core): the preparation (rationalise,
// time and voices, attach, pitches and bar start times), then the MIDI
// writer, the NIFF writer with and without grey notes and the score text
// writer. The model is the score text files named, appended one after the
// other (and again from the first) until it holds at least CHORDS chords;
// perfect models of engraved pages (tools/engrave/truth-to-mro) serve.
//
//   engine_output_bench [--chords N] [--out DIR] MODEL.mro...
//
// Prints one JSON line: pages, chords, and milliseconds of each part.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptmidi.h"
#include "Code/Varden/Exptniff.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"
#include "Code/Varden/Outstage.h"

namespace {

MScriptScore model;

long long chords(const MScriptScore& s) {
  long long n = 0;
  for (int p = 0; p < s.nofpages; ++p)
    for (int y = 0; y < s.pages[p].nofsystems; ++y)
      for (int k = 0; k < s.pages[p].systems[y].nofstaves; ++k) {
        const MScriptStave& st = s.pages[p].systems[y].staves[k];
        for (int b = 0; b < st.nofbars; ++b)
          for (int i = 0; i < st.bars[b].nofitems; ++i) n += st.bars[b].items[i].kind == MSCRIPT_CHORD;
      }
  return n;
}

template <class F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  long long want = 20000;
  std::string out = "/tmp";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--chords") == 0 && i + 1 < argc) {
      want = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: engine_output_bench [--chords N] [--out DIR] MODEL.mro...\n");
    return 2;
  }
  if (const char* tag = mscrptio_inputscore(&model, files[0].c_str())) {
    std::fprintf(stderr, "%s: %s\n", files[0].c_str(), tag);
    return 1;
  }
  for (size_t i = 1; chords(model) < want; ++i) {
    int preedit = 0;
    if (const char* tag = mscrutil_appendtoscore(&model, files[i % files.size()].c_str(), &preedit)) {
      std::fprintf(stderr, "%s: %s\n", files[i % files.size()].c_str(), tag);
      return 1;
    }
  }
  const char* tag = nullptr;
  const double prepare = timed([&] { tag = preparescoreforsdkoutput(&model); });
  if (tag != nullptr) {
    std::fprintf(stderr, "preparation: %s\n", tag);
    return 1;
  }
  const std::string mid = out + "/engine-output-bench.mid", nif = out + "/engine-output-bench.nif",
                    mro = out + "/engine-output-bench.mro";
  const char* tags[4] = {};
  const double midi = timed([&] { tags[0] = exptMIDI_mscripttofile(&model, mid.c_str(), 0, nullptr); });
  const double niffg = timed([&] { tags[1] = exptNIFFg_mscripttofile(&model, nif.c_str()); });
  const double niffm = timed([&] { tags[2] = exptNIFFm_mscripttofile(&model, nif.c_str()); });
  const double text = timed([&] { tags[3] = mscrptio_outputscore(&model, mro.c_str()); });
  for (const char* t : tags)
    if (t != nullptr) {
      std::fprintf(stderr, "writer: %s\n", t);
      return 1;
    }
  std::printf(
      "{\"pages\":%d,\"chords\":%lld,\"prepare_ms\":%.1f,\"midi_ms\":%.1f,\"niff_ms\":%.1f,\"niff_nogrey_ms\":%.1f,"
      "\"mro_ms\":%.1f}\n",
      model.nofpages, chords(model), prepare, midi, niffg, niffm, text);
  std::remove(mid.c_str());
  std::remove(nif.c_str());
  std::remove(mro.c_str());
  exptutil_tidyup();
  mscrutil_tidyup();
  mscrptio_tidyup(&model);
  return 0;
}
