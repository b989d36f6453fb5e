// Sound from Standard MIDI Files: the General MIDI synthesiser (FluidSynth
// with a SoundFont) playing a file on the sound device, or rendering it
// into an audio file.
//
// A MidiSound is one file played once. On the device it plays in real time
// on the driver's own thread (PulseAudio, else ALSA); into a file nothing
// happens until the caller renders it, block by block, on its own thread, so
// the sound written and any clock the caller steps beside it stay in step
// however fast the machine is. Either way the player's timing follows the
// samples made, not the wall clock.
//
// FluidSynth's own log lines are kept from the terminal; the last error
// text is kept for the caller's message.
//
// Notes:
//  1. A missing or damaged SoundFont, a file that is not a MIDI file, or no
//     sound device: Start answers null with the reason.
//  2. Rendering stops at the end of the music (no reverb tail), so the
//     audio file is as long as the MIDI file's music.
//  3. Stop and destruction silence the sound at once.
#ifndef TALLOWMERE_HOST_SYNTH_H
#define TALLOWMERE_HOST_SYNTH_H

#include <memory>
#include <string>

namespace host {

// The General MIDI SoundFont of Debian's fluid-soundfont-gm.
extern const char kGeneralMidiSoundFont[];

// Whether the file at `path` is a SoundFont FluidSynth can read.
bool SoundFontUsable(const std::string& path);
// Whether there is a sound device to open: a PulseAudio server's socket
// (PipeWire's too), or ALSA's PCM devices. Nothing is opened or loaded, so
// asking costs nothing and changes nothing in the program.
bool SoundDeviceAvailable();

// The length of the music of a Standard MIDI File in seconds, from its
// tempo map; negative when the file cannot be read as one (or times by
// SMPTE frames).
double MidiFileSeconds(const std::string& path);

struct MidiSoundOutput {
  // Empty: the sound device. Otherwise the audio file written as rendered.
  std::string file;
  // The file's type, as FluidSynth names the libsndfile types ("aiff",
  // "wav").
  std::string fileType = "wav";
};

// Which step of MidiSound::Start failed.
enum class MidiSoundFailure {
  kNone,
  kSynthesiser,  // no SoundFont, or it or the synthesiser cannot be made
  kMidiFile,     // the file is not a MIDI file, or the player refuses it
  kOutput,       // no sound device, or the audio file cannot be made
};

class MidiSound {
 public:
  ~MidiSound();
  MidiSound(const MidiSound&) = delete;
  MidiSound& operator=(const MidiSound&) = delete;

  // Loads the SoundFont and the MIDI file and starts the music: on the
  // device at once, into a file from the first Render. Null, with the
  // reason, on failure (nothing is left open).
  static std::unique_ptr<MidiSound> Start(const std::string& midiPath,
                                          const std::string& soundFont,
                                          const MidiSoundOutput& output, std::string* error,
                                          MidiSoundFailure* failure = nullptr);

  // Still playing: the music has not ended and Stop was not called.
  bool Playing() const;
  // Into a file: makes the next `seconds` of sound (less at the end of the
  // music) and answers the seconds made. Nothing on the device.
  double Render(double seconds);
  // Seconds of sound made so far (into a file).
  double Rendered() const;
  // Stops the music; into a file, the file is complete and closed after
  // this (true when every block was written).
  bool Stop();

 private:
  MidiSound();
  struct Parts;
  std::unique_ptr<Parts> m_Parts;
};

// The last error FluidSynth reported ("" none).
std::string SynthLastError();

}  // namespace host

#endif
