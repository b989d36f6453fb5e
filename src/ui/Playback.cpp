// Playback and the audio rendition.
//
// What plays: with nothing selected every stave from the top of the shown
// page; in the performance view the staves of the shown section; otherwise
// the staves of the selected objects, from the bar of the earliest of them.
// The other chosen staves start at the same bar of the same system; when
// every stave left out is empty in that system, all of them play. Objects
// of the base stave alone (page texts) play everything from the page top;
// beside others they do not decide where playback starts.
//
// Following: the writer's played-bars table gives each bar's end time; at
// every null event the first bar not yet ended by the clock is the one
// being played. The writer counts systems from where it started, over page
// ends, so each page's count is taken back to that page's first system
// here (the start page's by the start system).
//
// Edge cases:
//  1. A press within 50 cs of the last start or stop is ignored.
//  2. Every failure after the MIDI file is written shows its message and
//     leaves nothing playing and no temporary file.
//  3. The temporary file exists only while playing.
#include "ui/Playback.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/RecentFiles.h"
#include "document/ScoreFile.h"
#include "export/MIDIWriter.h"
#include "export/PlaybackPosition.h"
#include "host/Synth.h"
#include "platform/CarbonWindow.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Hourglass.h"
#include "platform/Kbd.h"
#include "platform/Msgs.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/ScoreRenderer.h"
#include "ui/DialogBoxes.h"
#include "ui/DocumentWindows.h"
#include "ui/ScoreWindow.h"
#include "ui/Toolbars.h"
#include "ui/WindowStandIns.h"

bool CanPlaybackMIDI = false;
uint32_t midiStartTime = 0;
int midiStartPage = 0, midiStartStave = 0, midiStartBar = 0;
uint32_t g_LastPlayStartStopTime = 0;
int g_MIDIPlaybackCaller = 0;
char16_t AIFFileChecked[kMaxPathUnits + 1] = {};

namespace {

constexpr int kPlayLabel = 424, kStopLabel = 425;
constexpr int kPlayButtonCode = 30;  // the toolbar command code of the play button
constexpr int kNoMIDISpec = 673, kNoSynthesiser = 674, kNoOutput = 675, kNoMusic = 676;
constexpr int kRenderTitle = 1185, kRenderSeconds = 1013, kRenderFailed = 1186;
constexpr int kPressGap = 50;  // centiseconds between two presses that count
constexpr int kPageTurnDown = 10414, kPageTurnUp = 10415;
constexpr int kMaxRedrawnStave = 12;

std::unique_ptr<host::MidiSound> g_Sound;  // midiDevID: the playing music
bool g_HavePress = false;
// Per page after the start page: the writer's system count at its first
// system.
std::map<int, int> g_PageSystemBase;

std::u16string Text(int number, int capacity = 256) {
  std::vector<char16_t> buffer(size_t(capacity) + 1, 0);
  UniLoadString(nullptr, unsigned(number), buffer.data(), capacity + 1);
  return buffer.data();
}

std::string SoundFont() {
  const std::string& s = PlaybackLinksInUse().soundFont;
  return s.empty() ? host::kGeneralMidiSoundFont : s;
}

void StoreFile(char16_t* out, const char16_t* name) { MakeZodedUruraFileName(out, name); }

void DeleteTemporaryFiles() {
  char16_t path[kMaxPathUnits + 1];
  for (const char16_t* name : {u"Temp0001", u"Temp0002"}) {
    StoreFile(path, name);
    if (File_Exists(path)) File_Delete(path);
  }
}

int Slots() { return std::clamp<int>(openScan.nScoreStaves, 0, kPageSlots); }

int32_t PageStart(int slot) { return PagePtr[CurrentPage - 1][slot]; }

// Where bar `bar` of system `system` (of the shown page) begins in `slot`:
// after the counted barline that closes the bar before it, or at the
// system's start for bar 0. A system that begins with its end is empty. A
// stave that lacks the bar starts at its system's end.
int32_t BarStart(int slot, int system, int bar, bool* empty) {
  *empty = false;
  const uint8_t* s = manuscriptArea[slot];
  const int32_t length = manuscriptPtr[slot];
  const int version = CurrentScoreVersion.load();
  int32_t at = PageStart(slot);
  if (!s) return at;
  for (int systems = 0; systems < system && at < length;) {
    const int n = ItemLengthAt(s, length, at, version);
    if (n <= 0) return at;
    if (s[at] == kEndOfPage || s[at] == kEndOfScore) return at;
    if (s[at] == kEndOfLine) ++systems;
    at += n;
  }
  if (at < length && s[at] == kEndOfLine) {
    *empty = true;
    return at;
  }
  bool opened = false;
  for (int bars = 0; bars < bar && at < length;) {
    const int n = ItemLengthAt(s, length, at, version);
    if (n <= 0) return at;
    const uint8_t b = s[at];
    if (b >= 0x80) return at;  // the system (or page) ends first
    const int kind = b & 7;
    if (kind == kItemBarline && (b >> 3) <= 8 && (opened || (b >> 3) != 2)) {
      ++bars;
      opened = true;
    } else if (kind == kItemChord || kind == kItemRest) {
      opened = true;
    }
    at += n;
  }
  return at;
}

// The drawn objects the choice of staves starts from (none: everything
// from the page top).
std::vector<int> ChosenObjects() {
  std::vector<int> objects;
  const int n = std::min<int>(ndrawn, kDrawnEntries);
  if (g_PerformanceMode) {
    const int section = std::clamp(g_PerformanceCurrentSection, 0, kPerformanceSections - 1);
    for (int d = g_PerformanceStartStave[section]; d <= g_PerformanceEndStave[section]; ++d) {
      if (d < 0 || d >= ndstaves || d >= kDrawnStaveEntries) continue;
      if (dstaveptr[d] >= 0 && dstaveptr[d] < dstaven[d] && dstaveptr[d] < n)
        objects.push_back(dstaveptr[d]);
    }
  } else if (nedmults > 0) {
    for (int i = 0; i < nedmults && i < kMaxMultiSelect; ++i)
      if (editmultn[i] >= 0 && editmultn[i] < n) objects.push_back(editmultn[i]);
  } else if (editrectn >= 0 && editrectn < n) {
    objects.push_back(editrectn);
  }
  return objects;
}

// Start offsets and play flags; sets the start system and bar.
void ChooseWhatPlays(int32_t* starts) {
  const int slots = Slots();
  for (int s = 0; s < kPageSlots; ++s) {
    playStave[s] = false;
    starts[s] = s < slots ? PageStart(s) : 0;
  }
  midiStartStave = midiStartBar = 0;
  const std::vector<int> objects = ChosenObjects();
  bool onlyBase = true;
  for (int o : objects) onlyBase = onlyBase && drawndata[o].stave == 0;
  if (objects.empty() || onlyBase) {
    for (int s = 0; s < slots; ++s) playStave[s] = true;
    return;
  }
  // The earliest object of a stave (page texts have no place in a system).
  int earliest = -1;
  for (int o : objects)
    if (drawndata[o].stave > 0 && (earliest < 0 || o < earliest)) earliest = o;
  const DrawnEntry& first = drawndata[earliest];
  int bar = 0, systems = 0;
  getStaveAndBar(first.stave, first.offset, &bar, &systems);
  // A selected barline belongs to the bar it closes.
  if (countsAsBar(first.stave, first.offset)) --bar;
  midiStartStave = systems;
  midiStartBar = std::max(bar, 0);
  bool chosen[kPageSlots] = {};
  for (int o : objects)
    if (drawndata[o].stave > 0 && drawndata[o].stave < slots) chosen[drawndata[o].stave] = true;
  int covered = 0;
  for (int s = 1; s < slots; ++s) {
    bool empty = false;
    starts[s] = BarStart(s, midiStartStave, midiStartBar, &empty);
    if (chosen[s] || empty) ++covered;
    playStave[s] = chosen[s];
  }
  if (covered == slots - 1)
    for (int s = 1; s < slots; ++s) playStave[s] = true;
  playStave[0] = true;
}

void NoteThePageBases() {
  g_PageSystemBase.clear();
  for (int i = 0; i < nPlayedBars && i < kMaxPlayedBars; ++i) {
    const PlayedBar& b = playedBars[i];
    if (b.page != midiStartPage && !g_PageSystemBase.count(b.page))
      g_PageSystemBase[b.page] = b.system;
  }
}

// The played bar's system on its page, and its bar within that system.
void PlaceOnPage(const PlayedBar& b, int* system, int* bar) {
  *bar = b.bar;
  if (b.page == midiStartPage) {
    *system = b.system + midiStartStave;
    if (b.system == 0) *bar += midiStartBar;
    return;
  }
  auto it = g_PageSystemBase.find(b.page);
  *system = b.system - (it == g_PageSystemBase.end() ? 0 : it->second);
}

// The drawn stave holding bar `bar` of `system` in `slot` (-1 none): that of
// the barline that closes it, else of the one that opens it, else of any
// object of the slot in that system.
int DrawnStaveOfBar(int slot, int system, int bar) {
  const int n = std::min<int>(ndrawn, kDrawnEntries);
  int opening = -1, any = -1;
  for (int i = 0; i < n; ++i) {
    const DrawnEntry& e = drawndata[i];
    if (e.stave != slot || e.offset < 0 || e.offset >= manuscriptPtr[slot] || e.dstave < 0) continue;
    int b = 0, s = 0;
    if (!getStaveAndBar(slot, e.offset, &b, &s) || s != system) continue;
    if (any < 0) any = e.dstave;
    const uint8_t item = manuscriptArea[slot][e.offset];
    if ((item & 7) != kItemBarline || item >= 0x80) continue;
    if (b == bar + 1 && countsAsBar(slot, e.offset)) return e.dstave;
    if (b == bar && opening < 0) opening = e.dstave;
  }
  return opening >= 0 ? opening : any;
}

int FirstPlayedSlot() {
  for (int s = 1; s < Slots(); ++s)
    if (playStave[s]) return s;
  return -1;
}

void SendScoreKey(int key) {
  if (g_EditorAnswers.outputKey) g_EditorAnswers.outputKey(key);
}

void RedrawWholeScore() {
  if (outputWin > 9) Renderer_ForceWholeRedraw(outputWin);
}

// Holds the drawing lock unless a window update already holds it.
class DrawingLock {
 public:
  DrawingLock() : held_(GlobalDCMutex && !g_UpdateLockHeld) {
    if (held_) GlobalDCMutex->Wait();
  }
  ~DrawingLock() {
    if (held_) GlobalDCMutex->Signal();
  }
  DrawingLock(const DrawingLock&) = delete;
  DrawingLock& operator=(const DrawingLock&) = delete;

 private:
  bool held_;
};

void StopPlayback() {
  if (!g_PlaybackRunning) return;
  if (g_Sound) g_Sound->Stop();
  g_Sound.reset();
  g_PlaybackRunning = false;
  DeleteTemporaryFiles();
  updatePlayButton(outputTB, true);
  Event_Release(0, event_ANY, event_ANYI, MIDIRedrawHandler);
  playbackStave = playbackBar = kNoPlaybackPosition;
  RedrawWholeScore();
}

}  // namespace

PlaybackLinks& PlaybackLinksInUse() {
  static PlaybackLinks links;
  return links;
}

bool PlaybackAvailable() {
  if (!host::SoundFontUsable(SoundFont())) return false;
  return !PlaybackLinksInUse().renderTo.empty() || host::SoundDeviceAvailable();
}

void InstallPlayback() {
  g_StopMIDIHook = StopPlayback;
  g_EditorAnswers.StopMIDI = StopMIDI;
  ScoreWindowLinksInUse().stopPlayback = StopMIDI;
}

void PlayMIDI() {
  if (CurrentPage < 1 || NumPages < 1 || CurrentPage > NumPages || !CanPlaybackMIDI) return;
  const uint32_t now = Time_Monotonic();
  if (g_HavePress && Time_Elapsed(g_LastPlayStartStopTime, now) < kPressGap) return;
  g_HavePress = true;
  g_LastPlayStartStopTime = now;
  if (PlayingMIDI()) {
    StopMIDI();
    return;
  }

  int32_t starts[kPageSlots];
  ChooseWhatPlays(starts);
  midiStartPage = CurrentPage;
  char16_t midi[kMaxPathUnits + 1];
  StoreFile(midi, u"Temp0001");
  if (!SaveMIDIFile(midi, starts, nullptr, playStave, true)) return;
  g_MIDIPlaybackCaller = 1;
  std::string posix;
  if (!File_PosixPath(midi, &posix)) {
    Msgs_Report(0, kNoMIDISpec);
    DeleteTemporaryFiles();
    return;
  }
  host::MidiSoundOutput output;
  output.file = PlaybackLinksInUse().renderTo;
  output.fileType = "wav";
  host::MidiSoundFailure why = host::MidiSoundFailure::kNone;
  std::string error;
  g_Sound = host::MidiSound::Start(posix, SoundFont(), output, &error, &why);
  if (!g_Sound) {
    Msgs_Report(0, why == host::MidiSoundFailure::kSynthesiser ? kNoSynthesiser
                   : why == host::MidiSoundFailure::kOutput    ? kNoOutput
                                                               : kNoMusic);
    DeleteTemporaryFiles();
    return;
  }
  midiStartTime = Time_Monotonic();
  NoteThePageBases();
  g_PlaybackRunning = true;
  playbackStave = playbackBar = kNoPlaybackPosition;
  Event_Claim(0, event_ANY, event_ANYI, MIDIRedrawHandler);
  updatePlayButton(outputTB, false);
}

bool MIDIRedrawHandler(event_pollblock*, void*) {
  if (!PlayingMIDI() || outputWin <= 9) return false;
  const double elapsed = Time_Elapsed(midiStartTime, Time_Monotonic()) / 100.0;
  int i = 0;
  while (i < nPlayedBars && i < kMaxPlayedBars && playedBars[i].endSeconds <= elapsed) ++i;
  if (i >= nPlayedBars || i >= kMaxPlayedBars) {
    StopMIDI();
    return false;
  }
  int system = 0, bar = 0;
  PlaceOnPage(playedBars[i], &system, &bar);
  const int page = playedBars[i].page;
  if (page == CurrentPage) {
    if (system == playbackStave && bar == playbackBar) return false;
    if (g_PerformanceMode) {
      const int section = std::clamp(g_PerformanceCurrentSection, 0, kPerformanceSections - 1);
      const int slot = FirstPlayedSlot();
      const int d = slot > 0 ? DrawnStaveOfBar(slot, system, bar) : -1;
      if (d > g_PerformanceEndStave[section]) SendScoreKey(kPageTurnDown);
      else if (d >= 0 && d < g_PerformanceStartStave[section]) SendScoreKey(kPageTurnUp);
    }
    const int previous = playbackStave;
    playbackStave = system;
    playbackBar = bar;
    if (g_PerformanceMode) {
      RedrawWholeScore();
    } else {
      if (previous != kNoPlaybackPosition && previous != system) redrawStaveInOutput(previous);
      redrawStaveInOutput(system);
    }
    return true;
  }
  if (g_PerformanceMode) {
    SendScoreKey(page > CurrentPage ? kPageTurnDown : kPageTurnUp);
    return true;
  }
  // The page the music has reached, from its top.
  playbackStave = playbackBar = kNoPlaybackPosition;
  DisplayPageInScore(page);
  return true;
}

void updatePlayButton(OWNTB* toolbar, bool stopped) {
  if (toolbar != outputTB) return;
  const std::u16string play = Text(kPlayLabel, 16), stop = Text(kStopLabel, 16);
  const std::u16string& to = stopped ? play : stop;
  const DrawingLock lock;
  for (int i = 0; i < outputTBn; ++i) {
    OWNTB& button = outputTB[i];
    if (button.code != kPlayButtonCode) continue;
    const size_t n = std::min(to.size(), sizeof button.label / sizeof button.label[0] - 1);
    std::copy(to.begin(), to.begin() + long(n), button.label);
    button.label[n] = u'\0';
    DrawToolBar(outputBar);
    return;
  }
}

void redrawStaveInOutput(int system) {
  if (outputWin <= 9) return;
  for (int slot = 1; slot < Slots(); ++slot) {
    if (!playStave[slot] || !manuscriptArea[slot]) continue;
    const int d = DrawnStaveOfBar(slot, system, playbackBar);
    if (d >= 0 && d < ndstaves && d <= kMaxRedrawnStave) CScoreRenderer::RedrawStaffWindowWidth(d);
  }
}

bool processMIDIMessage(void*) { return true; }

double RenderPlayback(double seconds) {
  if (!g_Sound || PlaybackLinksInUse().renderTo.empty()) return 0;
  return g_Sound->Render(seconds);
}

// ---- The audio rendition -------------------------------------------------

bool ConvertMIDIToAIFF(const char16_t* midiPath, const char16_t* aiffPath) {
  auto fail = [] {
    Msgs_Report(0, kRenderFailed);
    return false;
  };
  std::string midi, rendered;
  char16_t temporary[kMaxPathUnits + 1];
  // The sound is made beside the MIDI file and copied over the target
  // (through a temporary file of its own) only when complete.
  StoreFile(temporary, u"MIDI_AIFF.aiff");
  if (!midiPath || !aiffPath || !File_PosixPath(midiPath, &midi) ||
      !File_PosixPath(temporary, &rendered))
    return fail();
  const double length = host::MidiFileSeconds(midi);
  if (length < 0) return fail();
  host::MidiSoundOutput output;
  output.file = rendered;
  output.fileType = "aiff";
  std::string error;
  std::unique_ptr<host::MidiSound> sound = host::MidiSound::Start(midi, SoundFont(), output, &error);
  if (!sound) {
    File_Delete(temporary);
    return fail();
  }
  const int seconds = int(length);
  Hourglass_On();
  {
    char text[32];
    std::snprintf(text, sizeof text, "%d", seconds);
    const std::string digits = text;
    const std::u16string title =
        Text(kRenderTitle) + std::u16string(digits.begin(), digits.end()) + Text(kRenderSeconds);
    OpenProgressDialogText(title.c_str(), false, false);
  }
  const PlaybackLinks& links = PlaybackLinksInUse();
  bool cancelled = false;
  while (sound->Playing()) {
    sound->Render(links.renderStep > 0 ? links.renderStep : 0.5);
    const double done = sound->Rendered();
    UpdateProgressDialogValue(length > 0 ? std::min(100, int(done * 100 / length)) : 100);
    if (links.escapePressed ? links.escapePressed() : Kbd_EscapePressed()) {
      cancelled = true;
      break;
    }
  }
  const bool written = sound->Stop();
  sound.reset();
  Hourglass_Off();
  CloseProgressDialogNow();
  bool ok = !cancelled && written && !File_Copy(temporary, aiffPath);
  File_Delete(temporary);
  if (cancelled) return false;
  return ok ? true : fail();
}

bool SaveAIFFFile(const char16_t* path) {
  if (!path) return false;
  char16_t midi[kMaxPathUnits + 1];
  StoreFile(midi, u"MIDI_AIFF");
  if (File_Exists(midi)) File_Delete(midi);
  const bool optimise = OptimiseMIDIForPlayback;
  OptimiseMIDIForPlayback = true;
  const bool written = SaveMIDIFile(midi, nullptr, nullptr, nullptr, true);
  OptimiseMIDIForPlayback = optimise;
  if (!written) return false;
  // The old file stays until the new one is complete.
  if (!ConvertMIDIToAIFF(midi, path)) return false;
  char16_t composed[kMaxPathUnits + 1];
  Uni_strlcpy(composed, path, kMaxPathUnits + 1);
  ConvertUTFUnicodeToStandardUnicode(composed, kMaxPathUnits + 1);
  Uni_strlcpy(AIFFileChecked, composed, kMaxPathUnits + 1);
  copyFilenameOnlyTo(aiffPath, composed);
  setSaved(true);
  setOutputWindowTitle(aiffPath);
  return true;
}
