// The play command to the first sound on a 20-page score: writing the
// temporary MIDI file of the whole score from the top of the shown page,
// loading the synthesiser and its SoundFont and starting the music. On a
// machine with a sound device the music starts there; without one it is
// rendered into a file and the first 5 cs of sound made count as the
// start. The goal is under 1 s.
//
// The score is made here: 20 pages of six systems of two staves (treble and
// bass), four bars of four crotchets a system.
//
// usage: playback_bench [ROUNDS]   (default 5; prints the median and the worst)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "export/MIDIWriter.h"
#include "export/PlaybackPosition.h"
#include "host/Synth.h"
#include "platform/File.h"
#include "platform/NullEvents.h"
#include "platform/Time.h"
#include "platform/WorkFolder.h"
#include "ui/Playback.h"

namespace {

constexpr int kPages = 20, kSystems = 6, kBars = 4, kSlots = 3;

bool InstallScore() {
  std::vector<itemcodec::ItemEncoder> slots(kSlots);
  for (int page = 0; page < kPages; ++page) {
    for (int system = 0; system < kSystems; ++system) {
      for (int s = 1; s < kSlots; ++s) {
        itemcodec::ItemEncoder& e = slots[size_t(s)];
        itemcodec::StavePositionFields at;
        at.x = 100;
        at.y = 200 + system * 220 + (s - 1) * 90;
        e.StavePosition(at);
        itemcodec::ClefFields clef;
        clef.type = s == 1 ? 1 : 4;
        e.Clef(clef);
        if (page == 0 && system == 0) e.TimeSig(itemcodec::TimeSigFields{});
        for (int bar = 0; bar < kBars; ++bar) {
          for (int beat = 0; beat < 4; ++beat) {
            itemcodec::ChordFields c;
            c.notes = {uint8_t(itemcodec::NoteByteOf(8 + (bar + beat + system) % 8, 0))};
            c.duration = 5;
            e.Chord(c);
          }
          e.Barline(0);
        }
      }
      for (int s = 1; s < kSlots; ++s) slots[size_t(s)].EndOfLine();
    }
    for (auto& e : slots) e.EndOfPage();
  }
  for (auto& e : slots) e.EndOfScore();
  EmptyManuscriptStore();
  CurrentScoreVersion = 5;
  for (int s = 0; s < kSlots; ++s) {
    const std::vector<uint8_t>& b = slots[size_t(s)].Bytes();
    if (!slots[size_t(s)].Ok() || !MoreManMem(s, int32_t(b.size()))) return false;
    std::memcpy(manuscriptArea[s], b.data(), b.size());
    manuscriptPtr[s] = int32_t(b.size());
  }
  openScan.nScoreStaves = kSlots;
  for (int s = 0; s < kSlots; ++s) {
    setPageStat(s);
    const std::u16string name = u"Piano";
    std::copy(name.begin(), name.end(), StaveInstrument[s]);
    StaveInstrument[s][name.size()] = 0;
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
  }
  NumPages = kPages;
  CurrentPage = 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!host::SoundFontUsable(host::kGeneralMidiSoundFont)) {
    std::fprintf(stderr, "no SoundFont at %s\n", host::kGeneralMidiSoundFont);
    return 1;
  }
  char folder[] = "/tmp/playback-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::filesystem::create_directories(std::string(folder) + "/ZodedUrura_v5");
  char16_t work[kMaxPathUnits + 1];
  if (!File_ProgramPath(folder, work, kMaxPathUnits + 1)) return 1;
  std::copy(work, work + kMaxPathUnits + 1, ZodedUruraPath);
  if (!InstallScore()) {
    std::fprintf(stderr, "the score cannot be made\n");
    return 1;
  }
  Event_Initialise();
  InstallPlayback();
  const bool device = host::SoundDeviceAvailable();
  if (!device) PlaybackLinksInUse().renderTo = std::string(folder) + "/played.wav";
  CanPlaybackMIDI = true;

  std::vector<double> ms;
  int bars = 0;
  for (int r = 0; r < rounds; ++r) {
    g_LastPlayStartStopTime = Time_Monotonic() - 100;  // the last press long ago
    const auto t0 = std::chrono::steady_clock::now();
    PlayMIDI();
    if (!device) RenderPlayback(0.05);
    const auto t1 = std::chrono::steady_clock::now();
    if (!PlayingMIDI()) {
      std::fprintf(stderr, "the score did not play\n");
      return 1;
    }
    bars = nPlayedBars;
    StopMIDI();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("{\"bench\":\"play_to_sound\",\"pages\":%d,\"played_bars\":%d,\"output\":\"%s\","
              "\"rounds\":%d,\"median_ms\":%.1f,\"worst_ms\":%.1f,\"goal_ms\":1000}\n",
              kPages, bars, device ? "device" : "file", rounds, ms[ms.size() / 2], ms.back());
  std::filesystem::remove_all(folder);
  return 0;
}
