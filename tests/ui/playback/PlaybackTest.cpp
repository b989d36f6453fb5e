// Playback on "two-voices" (two systems of four staves), headless: the
// music is rendered into a file by the synthesiser while the test steps the
// clock as the timer would (5 cs a tick), so what the score window follows
// is exactly what sounds. Also the audio rendition and its cancelling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/InstrumentFiles.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScoreFile.h"
#include "export/MIDIWriter.h"
#include "export/PlaybackPosition.h"
#include "host/Alert.h"
#include "host/Clock.h"
#include "host/Screen.h"
#include "host/Synth.h"
#include "host/Thread.h"
#include "platform/CarbonWindow.h"
#include "platform/Gfx.h"
#include "platform/NullEvents.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"
#include "support/core/Files.h"
#include "support/core/RunTool.h"
#include "support/core/TempFolder.h"
#include "support/editor/EditorFixture.h"
#include "support/ui/CloseWindows.h"
#include "ui/DocumentWindows.h"
#include "ui/Playback.h"
#include "ui/ScoreWindow.h"
#include "ui/Toolbars.h"

namespace {

uint64_t g_clockUs = 0;
std::vector<std::string> g_alerts;

bool Have(const std::string& program) { return std::filesystem::exists(program); }

bool Shown(const std::string& text) {
  for (const std::string& a : g_alerts)
    if (a.find(text) != std::string::npos) return true;
  return false;
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::SoundFontUsable(host::kGeneralMidiSoundFont))
      GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    host::MarkMainThread();
    host::SetMainScreen(host::ScreenInfo{});
    GFX_Setup();
    g_alerts.clear();
    std::filesystem::create_directories(dir_.Path("store/ZodedUrura_v5/Transfers"));
    const std::u16string work = testsupport::ProgramPath(dir_.Path("store"));
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    std::copy(work.begin(), work.end(), ZodedUruraPath);
    host::SetAlertObserver([](const host::AlertRequest& a, int) { g_alerts.push_back(a.text); });
    g_clockUs = 100000000;
    host::SetClockForTesting([] { return g_clockUs; });
    CloseAll();
    static bool loaded = false;
    if (!loaded) {
      LoadInstrumentFiles(testsupport::ProgramPath(TM_RESOURCES).c_str());
      loaded = true;
    }
    InstallWindowCreators();
    InstallPlayback();
    fixture_ = std::make_unique<testsupport::EditorFixture>("two-voices");
    NumPages = 1;
    CurrentPage = 1;
    PageList[0].scanId = -1;
    CreateOutput();
    setOutputSize(false);
    // The first drawing lays the page out.
    Window_ForceWholeRedraw(outputWin);
    Window_UpdateNow(outputWin);
    ASSERT_GT(ndrawn, 0);
    PlaybackLinksInUse() = PlaybackLinks{};
    PlaybackLinksInUse().renderTo = dir_.Path("played.wav");
    CanPlaybackMIDI = true;
    g_LastPlayStartStopTime = 0;
  }
  void TearDown() override {
    if (PlayingMIDI()) StopMIDI();
    CloseAll();
    PlaybackLinksInUse() = PlaybackLinks{};
    CanPlaybackMIDI = false;
    std::memset(ZodedUruraPath, 0, sizeof ZodedUruraPath);
    host::SetClockForTesting(nullptr);
    host::SetAlertObserver(nullptr);
    nedmults = 0;
    editrectn = -1;
  }
  static void CloseAll() {
    testsupport::CloseEveryWindow();
    outputWin = 1;
    scannedWin = 2;
    mainWin = outimageWin = viewpagesPane = outputBar = scannedBar = paletteWin = detailWin = 0;
    g_PerformanceMode = false;
    Event_Initialise();
  }
  std::string Store(const std::string& leaf) { return dir_.Path("store/ZodedUrura_v5/" + leaf); }
  // One timer tick: 5 cs of sound made, the clock on by 5 cs, the null
  // events handed out.
  void Tick() {
    RenderPlayback(0.05);
    g_clockUs += 50000;
    Dispatch_Null(outputWin, -1);
  }
  // The first drawn chord of `slot` in system `system` of the page.
  static int ChordIn(int slot, int system) {
    for (int i = 0; i < ndrawn; ++i) {
      const DrawnEntry& e = drawndata[i];
      if (e.stave != slot || (manuscriptArea[slot][e.offset] & 7) != kItemChord) continue;
      int bar = 0, systems = 0;
      if (getStaveAndBar(slot, e.offset, &bar, &systems) && systems == system) return i;
    }
    return -1;
  }
  static std::string PlayLabel() {
    for (int i = 0; i < outputTBn; ++i)
      if (outputTB[i].code == 30) {
        const std::u16string label(outputTB[i].label);
        return std::string(label.begin(), label.end());
      }
    return "";
  }

  testsupport::TempFolder dir_;
  std::unique_ptr<testsupport::EditorFixture> fixture_;
};

TEST_F(Playback, NothingSelectedPlaysEveryStaveAndTheFollowerKeepsTime) {
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI());
  EXPECT_EQ(PlayLabel(), "Stop");
  EXPECT_EQ(midiStartStave, 0);
  EXPECT_EQ(midiStartBar, 0);
  for (int s = 0; s < openScan.nScoreStaves; ++s) EXPECT_TRUE(playStave[s]) << s;
  // The temporary file is a MIDI file python3-mido reads.
  ASSERT_TRUE(std::filesystem::exists(Store("Temp0001")));
  if (Have("/usr/bin/python3")) {
    const auto r = testsupport::RunProgram(
        "/usr/bin/python3", {"-c", "import mido,sys; m=mido.MidiFile(sys.argv[1]); print(len(m.tracks))",
                             Store("Temp0001")});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  ASSERT_GT(nPlayedBars, 2);
  const uint32_t start = midiStartTime;
  struct Mark {
    int system, bar;
    double at;
  };
  std::vector<Mark> marks;
  int system = playbackStave, bar = playbackBar;
  for (int t = 0; t < 4000 && PlayingMIDI(); ++t) {
    Tick();
    if (PlayingMIDI() && (playbackStave != system || playbackBar != bar)) {
      system = playbackStave, bar = playbackBar;
      marks.push_back({system, bar, Time_Elapsed(start, Time_Monotonic()) / 100.0});
    }
  }
  EXPECT_FALSE(PlayingMIDI());
  // One mark a played bar, in order, each as the bar before it ended.
  ASSERT_EQ(int(marks.size()), nPlayedBars);
  for (size_t i = 0; i < marks.size(); ++i) {
    if (i > 0) {
      EXPECT_TRUE(marks[i].system > marks[i - 1].system ||
                  (marks[i].system == marks[i - 1].system && marks[i].bar == marks[i - 1].bar + 1))
          << i;
      EXPECT_NEAR(marks[i].at, playedBars[i - 1].endSeconds, 0.051) << i;
    }
  }
  EXPECT_EQ(marks.back().system, 1);
  // At the end: stopped, the file gone, the button back to play.
  EXPECT_FALSE(std::filesystem::exists(Store("Temp0001")));
  EXPECT_EQ(PlayLabel(), "Play");
  EXPECT_EQ(playbackStave, kNoPlaybackPosition);
  // The sound is there and as long as the music.
  if (Have("/usr/bin/sox")) {
    const auto stat = testsupport::RunProgram("/usr/bin/sox", {dir_.Path("played.wav"), "-n", "stat"});
    const size_t rms = stat.err.find("RMS     amplitude:");
    ASSERT_NE(rms, std::string::npos) << stat.err;
    EXPECT_GT(std::atof(stat.err.c_str() + rms + 18), 0.005);
    const size_t length = stat.err.find("Length (seconds):");
    ASSERT_NE(length, std::string::npos);
    EXPECT_NEAR(std::atof(stat.err.c_str() + length + 17), playedBars[nPlayedBars - 1].endSeconds,
                0.05 * playedBars[nPlayedBars - 1].endSeconds);
  }
}

TEST_F(Playback, WhatASelectionPlays) {
  // One note in the second system: its stave, from the note's bar.
  const int note = ChordIn(1, 1);
  ASSERT_GE(note, 0);
  int bar = 0, systems = 0;
  getStaveAndBar(1, drawndata[note].offset, &bar, &systems);
  editrectn = note;
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI());
  EXPECT_EQ(midiStartStave, 1);
  EXPECT_EQ(midiStartBar, bar);
  EXPECT_TRUE(playStave[1]);
  EXPECT_FALSE(playStave[2]);
  // The first mark is the note's bar, not the page's first.
  Tick();
  EXPECT_EQ(playbackStave, 1);
  EXPECT_EQ(playbackBar, bar);
  g_clockUs += 600000;
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI());

  // Page texts alone (the base stave) play everything from the top.
  int text = -1;
  for (int i = 0; i < ndrawn && text < 0; ++i)
    if (drawndata[i].stave == 0) text = i;
  ASSERT_GE(text, 0);
  editrectn = text;
  g_clockUs += 600000;
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI());
  EXPECT_EQ(midiStartStave, 0);
  EXPECT_EQ(midiStartBar, 0);
  for (int s = 1; s < openScan.nScoreStaves; ++s) EXPECT_TRUE(playStave[s]) << s;
  g_clockUs += 600000;
  PlayMIDI();

  // Notes of two staves: both, from the earlier one's bar.
  const int other = ChordIn(2, 1);
  ASSERT_GE(other, 0);
  editrectn = -1;
  nedmults = 2;
  editmultn[0] = int16_t(other);
  editmultn[1] = int16_t(note);
  g_clockUs += 600000;
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI());
  EXPECT_TRUE(playStave[1]);
  EXPECT_TRUE(playStave[2]);
  EXPECT_EQ(midiStartStave, 1);
}

TEST_F(Playback, PressesWithinHalfASecondAreIgnored) {
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI());
  g_clockUs += 300000;  // 30 cs
  PlayMIDI();
  EXPECT_TRUE(PlayingMIDI());
  g_clockUs += 300000;  // 60 cs after the start
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI());
  g_clockUs += 100000;
  PlayMIDI();  // 10 cs after the stop
  EXPECT_FALSE(PlayingMIDI());
}

TEST_F(Playback, FailuresLeaveNothingPlayingAndNoTemporaryFile) {
  // Without playback the command does nothing.
  CanPlaybackMIDI = false;
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI());
  EXPECT_FALSE(std::filesystem::exists(Store("Temp0001")));

  // No SoundFont: not available; a start that finds none says so.
  CanPlaybackMIDI = true;
  PlaybackLinksInUse().soundFont = dir_.Path("none.sf2");
  EXPECT_FALSE(PlaybackAvailable());
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI());
  EXPECT_TRUE(Shown("SoundFont cannot be loaded"));
  EXPECT_FALSE(std::filesystem::exists(Store("Temp0001")));
  EXPECT_EQ(PlayLabel(), "Play");
  PlaybackLinksInUse().soundFont.clear();

  // The audio file cannot be made: no sound output.
  g_alerts.clear();
  PlaybackLinksInUse().renderTo = dir_.Path("no such folder/played.wav");
  g_clockUs += 600000;
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI());
  EXPECT_TRUE(Shown("No sound device"));
  EXPECT_FALSE(std::filesystem::exists(Store("Temp0001")));

  // The MIDI file cannot be written: the writer's own message only.
  PlaybackLinksInUse().renderTo = dir_.Path("played.wav");
  std::filesystem::remove_all(dir_.Path("store/ZodedUrura_v5"));
  g_clockUs += 600000;
  PlayMIDI();
  EXPECT_FALSE(PlayingMIDI());
  EXPECT_NE(ndrawn, 0);  // the score is as it was
}

TEST_F(Playback, StoppingFromOutsideEndsEverything) {
  PlayMIDI();
  ASSERT_TRUE(PlayingMIDI());
  for (int t = 0; t < 10; ++t) Tick();
  EXPECT_NE(playbackStave, kNoPlaybackPosition);
  // As the keys, closing the score or a page change stop it.
  StopMIDI();
  EXPECT_FALSE(PlayingMIDI());
  EXPECT_FALSE(std::filesystem::exists(Store("Temp0001")));
  EXPECT_EQ(playbackStave, kNoPlaybackPosition);
  EXPECT_EQ(nEvents, 0);
  StopMIDI();  // nothing plays: nothing happens
  Tick();
  EXPECT_FALSE(PlayingMIDI());
}

TEST_F(Playback, TheAudioRenditionIsAnAiffAsLongAsTheScore) {
  const std::string path = dir_.Path("song.aiff");
  ASSERT_TRUE(SaveAIFFFile(testsupport::ProgramPath(path).c_str()));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::u16string(AIFFileChecked), testsupport::ProgramPath(path));
  EXPECT_EQ(std::u16string(aiffPath), u"song");
  // The score's length: its MIDI file's, as python3-mido reads it.
  const auto mido = testsupport::RunProgram(
      "/usr/bin/python3", {"-c", "import mido,sys; print(mido.MidiFile(sys.argv[1]).length)",
                           Store("MIDI_AIFF")});
  ASSERT_EQ(mido.status, 0) << mido.err;
  const double music = std::atof(mido.out.c_str());
  ASSERT_GT(music, 1);
  if (Have("/usr/bin/sox")) {
    const auto type = testsupport::RunProgram("/usr/bin/sox", {"--i", "-t", path});
    EXPECT_EQ(type.out, "aiff\n");
    const auto length = testsupport::RunProgram("/usr/bin/sox", {"--i", "-D", path});
    EXPECT_NEAR(std::atof(length.out.c_str()), music, 0.05 * music);
  }
  // Only the target is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(Playback, EscapeWhileRenderingKeepsTheOldFileAndMakesNoNewOne) {
  const std::string path = dir_.Path("old.aiff");
  testsupport::WriteFileBytes(path, std::vector<uint8_t>(100, 'o'));
  PlaybackLinksInUse().renderStep = 0.05;
  PlaybackLinksInUse().escapePressed = [] { return true; };
  EXPECT_FALSE(SaveAIFFFile(testsupport::ProgramPath(path).c_str()));
  EXPECT_EQ(testsupport::ReadFileBytes(path), std::vector<uint8_t>(100, 'o'));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(std::filesystem::exists(Store("MIDI_AIFF.aiff")));
  EXPECT_FALSE(Shown("audio file could not be made"));  // a cancel is no failure

  // A folder that cannot be written: the message, nothing written.
  PlaybackLinksInUse().escapePressed = nullptr;
  EXPECT_FALSE(SaveAIFFFile(testsupport::ProgramPath(dir_.Path("gone/new.aiff")).c_str()));
  EXPECT_TRUE(Shown("audio file could not be made"));
}

}  // namespace
