// tallowmere-tool play IN.opt --render OUT.wav [--stave S] [--from-bar B]:
// opens a score document, shows its first page laid out as the score window
// lays it out, and presses play as the program does, with the music
// rendered into OUT.wav (FluidSynth's file output) instead of the sound
// device. The clock is stepped by the timer's 5 cs for every 5 cs of sound
// made, and the score window follows the music as it does on screen.
//
// --stave S (a stave slot from 1) with --from-bar B (a bar of the first page,
// counted from 1 over its systems; 1 unless given) selects the first note or
// rest of that stave in that bar before the press, so that stave plays
// from that bar.
//
// Prints one line: the bars the score window marked, in order, each with
// its page, system and bar, the clock's time when it was marked ("at") and
// the time the music reached it ("due"); the page turns; the length of the
// sound; whether the temporary MIDI file was gone after the end, and the
// play button's label then.
#include <iostream>
#include <string>
#include <vector>

#include "DocumentSession.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolScoreWindow.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "editor/Editor.h"
#include "editor/EditBlock.h"
#include "export/MIDIWriter.h"
#include "export/PlaybackPosition.h"
#include "host/Clock.h"
#include "host/Synth.h"
#include "host/Window.h"
#include "platform/File.h"
#include "platform/NullEvents.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"
#include "rendering/OutimageHeight.h"
#include "rendering/PassDrawing.h"
#include "rendering/ScoreRenderer.h"
#include "ui/DocumentWindows.h"
#include "ui/Playback.h"
#include "ui/ScoreWindow.h"
#include "ui/Toolbars.h"
#include "ui/WindowStandIns.h"

namespace {

const char kUsage[] = "play IN.opt --render OUT.wav [--stave S] [--from-bar B]";

uint64_t g_clockUs = 1000000;

// The offset of the first chord or rest of `slot` in bar `bar` (from 1) of
// the shown page, bars counted over its systems; -1 none.
int32_t FirstNoteOfBar(int slot, int bar) {
  if (slot < 1 || slot >= kPageSlots || !manuscriptArea[slot]) return -1;
  const uint8_t* s = manuscriptArea[slot];
  const int32_t length = manuscriptPtr[slot];
  int counted = 1;
  bool opened = false;
  for (int32_t at = PagePtr[CurrentPage - 1][slot]; at < length;) {
    const int n = ItemLengthAt(s, length, at, CurrentScoreVersion.load());
    if (n <= 0 || s[at] == kEndOfPage || s[at] == kEndOfScore) break;
    const uint8_t b = s[at];
    const int kind = b & 7;
    if (b == kEndOfLine) {
      if (opened) ++counted;  // a system ends its last bar
      opened = false;
    } else if (kind == kItemBarline && b < 0x80 && (b >> 3) <= 8) {
      if (opened || (b >> 3) != 2) {
        if (opened) ++counted;
        opened = false;
      }
    } else if (kind == kItemChord || kind == kItemRest) {
      if (counted == bar) return at;
      opened = true;
    }
    at += n;
  }
  return -1;
}

int DrawnIndexOf(int slot, int32_t offset) {
  for (int i = 0; i < ndrawn && i < kDrawnEntries; ++i)
    if (drawndata[i].stave == slot && drawndata[i].offset == offset) return i;
  return -1;
}

std::string PlayButtonLabel() {
  for (int i = 0; i < outputTBn; ++i)
    if (outputTB[i].code == 30) return tool::Utf8Text(outputTB[i].label);
  return "";
}

int Play(const tool::Args& args) {
  std::string in, out;
  int stave = 0, fromBar = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--render") {
      if (i + 1 >= args.size()) return tool::ToolUsage("--render needs OUT.wav");
      out = args[++i];
    } else if (args[i] == "--stave") {
      if (i + 1 >= args.size() || !tool::ParseNumber(args[i + 1], &stave) || stave < 1 ||
          stave >= kPageSlots)
        return tool::ToolUsage("--stave needs a stave from 1 to " + std::to_string(kPageSlots - 1));
      ++i;
    } else if (args[i] == "--from-bar") {
      if (i + 1 >= args.size() || !tool::ParseNumber(args[i + 1], &fromBar) || fromBar < 1)
        return tool::ToolUsage("--from-bar needs a bar from 1");
      ++i;
    } else if (in.empty()) {
      in = args[i];
    } else {
      return tool::ToolUsage("one IN.opt is needed");
    }
  }
  if (in.empty() || out.empty()) return tool::ToolUsage("IN.opt and --render OUT.wav are needed");

  tool::DocumentSession session;
  std::string error;
  if (!session.OpenDocument(in, out, &error)) return tool::ToolFail(error);
  if (NumPages < 1) return tool::ToolFail(in + ": the score has no pages");
  if (!host::SoundFontUsable(host::kGeneralMidiSoundFont))
    return tool::ToolFail(std::string("no SoundFont at ") + host::kGeneralMidiSoundFont +
                          " (Debian fluid-soundfont-gm)");

  tool::SetUpScoreEditor();
  InstallPlayback();
  host::SetClockForTesting([] { return g_clockUs; });
  tool::ShowPage(1);
  const tool::ScoreWindowsGo windowsGo;
  tool::MakeScoreWindows();
  LayOutShownPage();

  if (stave > 0) {
    const int32_t at = FirstNoteOfBar(stave, fromBar);
    const int index = at < 0 ? -1 : DrawnIndexOf(stave, at);
    if (index < 0) {
      host::SetClockForTesting(nullptr);
      return tool::ToolFail("stave " + std::to_string(stave) + " has no note in bar " +
                            std::to_string(fromBar) + " of the first page");
    }
    nedmults = 0;
    editrectn = index;
  }

  char16_t rendered[kMaxPathUnits + 1];
  MakeZodedUruraFileName(rendered, u"playback.wav");
  std::string renderedPosix;
  File_PosixPath(rendered, &renderedPosix);
  PlaybackLinksInUse().renderTo = renderedPosix;
  CanPlaybackMIDI = PlaybackAvailable();
  session.ClearMessages();
  PlayMIDI();
  if (!PlayingMIDI()) {
    host::SetClockForTesting(nullptr);
    return tool::ToolFail(session.firstMessage.empty() ? std::string("the score did not play")
                                                       : session.firstMessage);
  }
  char16_t midi[kMaxPathUnits + 1];
  MakeZodedUruraFileName(midi, u"Temp0001");
  const bool midiWritten = File_Exists(midi);
  const int bars = nPlayedBars;
  const double length = bars > 0 ? playedBars[bars - 1].endSeconds : 0;
  const uint32_t start = midiStartTime;

  std::string marks = "[", turns = "[";
  int marked = 0, turned = 0;
  double sound = 0;
  int lastPage = CurrentPage, lastSystem = playbackStave, lastBar = playbackBar;
  // The music's length and a little more, at 20 ticks a second.
  const long ticks = long(length * 20) + 200;
  for (long t = 0; t < ticks && PlayingMIDI(); ++t) {
    sound += RenderPlayback(0.05);
    g_clockUs += 50000;
    Dispatch_Null(outputWin, -1);
    const double at = Time_Elapsed(start, Time_Monotonic()) / 100.0;
    if (CurrentPage != lastPage) {
      LayOutShownPage();
      turns += std::string(turned++ ? "," : "") + tool::Json().Int("page", CurrentPage).Num("at", at).Text();
      lastPage = CurrentPage;
    }
    if (PlayingMIDI() && playbackStave != kNoPlaybackPosition &&
        (playbackStave != lastSystem || playbackBar != lastBar)) {
      lastSystem = playbackStave;
      lastBar = playbackBar;
      // The played bar now: the first whose end the clock has not passed.
      double due = 0;
      for (int i = 0; i < bars; ++i) {
        if (playedBars[i].endSeconds > at) break;
        due = playedBars[i].endSeconds;
      }
      marks += std::string(marked++ ? "," : "") + tool::Json()
                                                      .Int("page", CurrentPage)
                                                      .Int("system", playbackStave)
                                                      .Int("bar", playbackBar)
                                                      .Num("at", at)
                                                      .Num("due", due)
                                                      .Text();
    }
  }
  const bool stopped = !PlayingMIDI();
  if (!stopped) StopMIDI();
  host::SetClockForTesting(nullptr);
  const bool midiGone = !File_Exists(midi);
  const std::string label = PlayButtonLabel();
  if (File_Copy(rendered, session.out)) return tool::ToolFail(out + ": cannot be written");
  File_Delete(rendered);
  marks += "]";
  turns += "]";

  tool::Json j;
  j.Bool("ok", true)
      .Int("pages", NumPages)
      .Int("played_bars", bars)
      .Num("length", length)
      .Num("sound", sound)
      .Int("start_system", midiStartStave)
      .Int("start_bar", midiStartBar)
      .Raw("marked", marks)
      .Raw("turns", turns)
      .Bool("stopped_at_end", stopped)
      .Bool("midi_written", midiWritten)
      .Bool("midi_gone", midiGone)
      .Str("button", label);
  std::string played = "[";
  for (int s = 1; s < openScan.nScoreStaves && s < kPageSlots; ++s)
    if (playStave[s]) played += std::string(played.size() > 1 ? "," : "") + std::to_string(s);
  j.Raw("staves", played + "]");
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("play", kUsage,
                     "Opens a score document and plays it as the play command does, rendering\n"
                     "the sound into OUT.wav under a stepped clock; prints the bars the score\n"
                     "window marked and when, and the page turns.",
                     Play);
