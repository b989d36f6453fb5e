// Playing the score: the play command writes the chosen staves from the
// chosen point as the temporary MIDI file "Temp0001" in the page store
// folder and hands it to the synthesiser (host/Synth.h) on the sound
// device; a null-event handler follows the music in the score window by the
// clock, against the writer's played-bars table, marking the bar being
// played and turning pages. Pressing play again, reaching the end, closing
// the score or changing its pages stops it. Also the audio rendition: the
// whole score saved as an AIFF file, rendered by the same synthesiser.
//
// Main thread only. The clock is the host's (host::SetClockForTesting), so a
// test steps it; with PlaybackLinks::renderTo set the music is rendered into
// that file as the caller asks (RenderPlayback) instead of sounding, which
// is how machines without a sound device play.
#ifndef TALLOWMERE_UI_PLAYBACK_H
#define TALLOWMERE_UI_PLAYBACK_H

#include <cstdint>
#include <string>

#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/NullEvents.h"

// Playback is possible: the synthesiser, the SoundFont and a sound device
// (or a render file) are there. Set at start-up.
extern bool CanPlaybackMIDI;
// When playback started (centiseconds, Time_Monotonic) and where: the
// shown page, the system on it (0-based) and the bar within that system.
extern uint32_t midiStartTime;
extern int midiStartPage, midiStartStave, midiStartBar;
// The time of the last start or stop by the play command (centiseconds).
extern uint32_t g_LastPlayStartStopTime;
extern int g_MIDIPlaybackCaller;

// Whether playback can run here: the SoundFont loads and a sound device
// opens (or the links render into a file).
bool PlaybackAvailable();

// The play/stop command.
void PlayMIDI();
// The null-event handler that follows the music; true when it moved the
// marked bar or turned a page.
bool MIDIRedrawHandler(event_pollblock* block, void* handle);
// The play button of the score window's bar shows string 424 (stopped) or
// 425 (playing). Only for `outputTB`.
void updatePlayButton(OWNTB* toolbar, bool stopped);
// Redraws, across the window's width, the drawn stave that holds the bar
// being played in `system` of each played stave.
void redrawStaveInOutput(int system);
// MIDI messages are not taken: answers true.
bool processMIDIMessage(void* event);

// Into the render file: makes the next `seconds` of the playing music and
// answers the seconds made (0 when nothing plays or it plays on the device).
double RenderPlayback(double seconds);

// The audio rendition: the whole score as an AIFF file at `path` (program
// path). False when the MIDI file cannot be written or the rendering fails
// or is cancelled; the file at `path` is replaced only by a complete one.
bool SaveAIFFFile(const char16_t* path);
// Renders the MIDI file at `midiPath` into an AIFF file at `aiffPath` (both
// program paths), with the progress dialog; Escape cancels. The target is
// written under a temporary name and renamed over it when complete.
bool ConvertMIDIToAIFF(const char16_t* midiPath, const char16_t* aiffPath);
// The last AIFF rendition's full path (its leaf name without the
// extension is the document's aiffPath).
extern char16_t AIFFileChecked[kMaxPathUnits + 1];

struct PlaybackLinks {
  // The SoundFont (host::kGeneralMidiSoundFont unless set).
  std::string soundFont;
  // "" plays on the sound device; else the music is rendered into this
  // audio file (POSIX path, WAV) as RenderPlayback asks.
  std::string renderTo;
  // Whether Escape is down (Kbd_EscapePressed unless set).
  bool (*escapePressed)() = nullptr;
  // Seconds rendered between two looks at the progress and Escape.
  double renderStep = 0.5;
};
PlaybackLinks& PlaybackLinksInUse();

// Puts StopMIDI's work in place (export/PlaybackPosition.h).
void InstallPlayback();

#endif
