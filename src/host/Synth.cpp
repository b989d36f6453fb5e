/*
 * Drives FluidSynth to play a MIDI file, and measures such a file's length by parsing it directly.
 * Start builds the settings, synthesiser and player, then one output: an audio driver that pulls
 * samples on its own thread, or a file renderer that Render pumps block by block. MidiFileSeconds
 * fixes in advance how many samples an audio file gets, and Playing compares the running count
 * with it. Log lines from different threads meet in one locked string, which Start clears first
 * and appends to its failure message.
 */
#include "host/Synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <vector>

namespace host {

const char kGeneralMidiSoundFont[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

namespace {

constexpr double kSampleRate = 44100.0;

std::mutex& LogLock() {
  static std::mutex m;
  return m;
}
std::string& LastError() {
  static std::string s;
  return s;
}

// The driver threads log too: the text is kept under a lock.
void KeepLog(int level, const char* message, void*) {
  // FluidSynth's level numbers rise as severity falls, so this keeps panics, errors and warnings
  // and drops information and debug lines.
  if (level > FLUID_WARN || !message) return;
  std::lock_guard<std::mutex> hold(LogLock());
  LastError() = message;
}

void QuietLog() {
  static std::once_flag once;
  // The log functions are global to the library, so one installation serves every synthesiser,
  // including checks made before any settings exist.
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, KeepLog, nullptr);
  });
}

// Settings every synthesiser shares: the player follows the samples made,
// samples load as the file's programs need them, no shell or MIDI input.
fluid_settings_t* NewSettings() {
  QuietLog();
  fluid_settings_t* s = new_fluid_settings();
  if (!s) return nullptr;
  fluid_settings_setnum(s, "synth.sample-rate", kSampleRate);
  fluid_settings_setint(s, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(s, "synth.lock-memory", 0);
  fluid_settings_setstr(s, "player.timing-source", "sample");
  fluid_settings_setint(s, "player.reset-synth", 1);
  return s;
}

// ALSA without a sound card writes its complaints to the terminal itself:
// it is tried only where the kernel has PCM devices.
bool HavePcmDevices() {
  // With an error code a missing /dev/snd yields an empty walk instead of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/snd", ec))
    if (e.path().filename().string().rfind("pcmC", 0) == 0) return true;
  return false;
}

fluid_audio_driver_t* OpenDevice(fluid_settings_t* s, fluid_synth_t* synth) {
  // The first driver that opens wins. A name this FluidSynth build does not accept is passed over,
  // and null means neither opened.
  for (const char* driver : {"pulseaudio", "alsa"}) {
    if (std::string(driver) == "alsa" && !HavePcmDevices()) continue;
    if (fluid_settings_setstr(s, "audio.driver", driver) != FLUID_OK) continue;
    if (fluid_audio_driver_t* d = new_fluid_audio_driver(s, synth)) return d;
  }
  return nullptr;
}

// Reads n bytes, at most four, highest first: 01 E0 gives 1 * 256 + 224 = 480.
uint32_t BigEndian(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::string SynthLastError() {
  std::lock_guard<std::mutex> hold(LogLock());
  return LastError();
}

bool SoundFontUsable(const std::string& path) {
  QuietLog();
  return !path.empty() && fluid_is_soundfont(path.c_str());
}

bool SoundDeviceAvailable() {
  if (HavePcmDevices()) return true;
  // PulseAudio's server: named outright, or its socket in the user's
  // runtime folder.
  const char* server = std::getenv("PULSE_SERVER");
  if (server && *server) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/pulse/native", ec);
}

// Works in two passes: the tracks are walked to collect tempo changes and the latest end tick,
// then the ticks between changes are turned into seconds.
double MidiFileSeconds(const std::string& path) {
  std::vector<unsigned char> b;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
  } else {
    return -1;
  }
  if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd") return -1;
  const uint32_t headerLength = BigEndian(&b[4], 4);
  const int tracks = int(BigEndian(&b[10], 2));
  const uint32_t division = BigEndian(&b[12], 2);
  // The top bit marks SMPTE timing, which has no ticks per quarter note; a zero division would be
  // divided by below.
  if (headerLength < 6 || (division & 0x8000) || division == 0) return -1;
  // Tempo changes by tick (the last at a tick wins) and the latest end.
  std::map<uint64_t, uint32_t> tempi;
  uint64_t lastTick = 0;
  // The declared header length is honoured, so a header longer than six bytes is skipped whole.
  size_t at = 8 + size_t(headerLength);
  for (int t = 0; t < tracks && at + 8 <= b.size(); ++t) {
    const uint32_t length = BigEndian(&b[at + 4], 4);
    const bool isTrack = std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "MTrk";
    const size_t end = std::min(b.size(), at + 8 + size_t(length));
    size_t p = at + 8;
    // Moving on before parsing lets a skipped chunk or an early end of track still land on the
    // next chunk.
    at = end;
    if (!isTrack) continue;
    uint64_t tick = 0;
    unsigned char status = 0;
    // Reads a variable-length number, seven bits a byte while the top bit is set: 81 48 gives 1 *
    // 128 + 72 = 200. It fails at the track's end or when a fourth byte still asks for more.
    auto varLen = [&](uint64_t* out) {
      uint64_t v = 0;
      for (int i = 0; i < 4 && p < end; ++i) {
        const unsigned char c = b[p++];
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80)) {
          *out = v;
          return true;
        }
      }
      return false;
    };
    while (p < end) {
      uint64_t delta = 0;
      if (!varLen(&delta)) return -1;
      tick += delta;
      if (p >= end) return -1;
      unsigned char c = b[p];
      // A byte below 0x80 is data under running status: it stays unread, and the previous status
      // decides how many bytes to skip.
      if (c & 0x80) {
        ++p;
        status = c;
      } else if (!status) {
        return -1;  // running status with nothing to run
      }
      if (status == 0xFF) {
        status = 0;  // meta events end running status
        if (p >= end) return -1;
        const unsigned char type = b[p++];
        uint64_t n = 0;
        if (!varLen(&n) || p + n > end) return -1;
        // The tempo is microseconds per quarter note. All tracks share one map by tick, so a
        // change in one track governs the others too.
        if (type == 0x51 && n == 3) tempi[tick] = BigEndian(&b[p], 3);
        p += size_t(n);
        if (type == 0x2F) break;
      } else if (status == 0xF0 || status == 0xF7) {
        status = 0;
        uint64_t n = 0;
        if (!varLen(&n) || p + n > end) return -1;
        p += size_t(n);
      } else {
        const int kind = status >> 4;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        p += (kind == 0xC || kind == 0xD) ? 1 : 2;
      }
    }
    lastTick = std::max(lastTick, tick);
  }
  double seconds = 0;
  uint64_t from = 0;
  // 120 quarter notes a minute, the standard's tempo until a file sets one.
  uint32_t tempo = 500000;
  // Each stretch is timed at the tempo in force before the change. With division 480, a change to
  // 250000 at tick 960 and the end at 1920, the stretches take 1.0 and 0.5 seconds, 1.5 in all.
  // Changes at or after the end add nothing.
  for (const auto& [tick, value] : tempi) {
    if (tick >= lastTick) break;
    seconds += double(tick - from) * tempo / 1e6 / division;
    from = tick;
    tempo = value;
  }
  seconds += double(lastTick - from) * tempo / 1e6 / division;
  return seconds;
}

// Start fills these in order and may give up halfway, so the destructor accepts null for each
// pointer.
struct MidiSound::Parts {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  fluid_audio_driver_t* device = nullptr;
  fluid_file_renderer_t* renderer = nullptr;
  bool stopped = false;
  bool writeFailed = false;
  uint64_t samples = 0;
  uint64_t musicSamples = 0;  // into a file: the music's length
  // Samples per rendered block; Start replaces it with the library's own setting when writing a
  // file.
  int period = 64;

  ~Parts() {
    // The driver goes first: its thread reads the synthesiser.
    if (device) delete_fluid_audio_driver(device);
    if (player) {
      fluid_player_stop(player);
      delete_fluid_player(player);
    }
    if (renderer) delete_fluid_file_renderer(renderer);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

MidiSound::MidiSound() : m_Parts(new Parts) {}
// Defined here because the unique_ptr needs the complete Parts to delete it.
MidiSound::~MidiSound() = default;

std::unique_ptr<MidiSound> MidiSound::Start(const std::string& midiPath,
                                            const std::string& soundFont,
                                            const MidiSoundOutput& output, std::string* error,
                                            MidiSoundFailure* failure) {
  MidiSoundFailure step = MidiSoundFailure::kSynthesiser;
  if (failure) *failure = MidiSoundFailure::kNone;
  // Holds step by reference, so a failure reports whichever stage Start has reached by then.
  auto fail = [error, failure, &step](const std::string& why) -> std::unique_ptr<MidiSound> {
    if (failure) *failure = step;
    if (error) {
      const std::string detail = SynthLastError();
      *error = detail.empty() ? why : why + ": " + detail;
    }
    return nullptr;
  };
  {
    // Without this a failure could be explained with the text of an earlier attempt.
    std::lock_guard<std::mutex> hold(LogLock());
    LastError().clear();
  }
  if (!SoundFontUsable(soundFont)) return fail("no SoundFont at " + soundFont);
  std::unique_ptr<MidiSound> sound(new MidiSound);
  Parts& p = *sound->m_Parts;
  p.settings = NewSettings();
  if (!p.settings) return fail("the synthesiser's settings cannot be made");
  if (!output.file.empty()) {
    // The renderer takes its name and type from the settings, so they are set before it is made.
    fluid_settings_setstr(p.settings, "audio.file.name", output.file.c_str());
    fluid_settings_setstr(p.settings, "audio.file.type", output.fileType.c_str());
    fluid_settings_getint(p.settings, "audio.period-size", &p.period);
    if (p.period <= 0) p.period = 64;
  }
  p.synth = new_fluid_synth(p.settings);
  if (!p.synth) return fail("the synthesiser cannot be made");
  if (fluid_synth_sfload(p.synth, soundFont.c_str(), 1) == FLUID_FAILED)
    return fail("the SoundFont cannot be loaded");
  step = MidiSoundFailure::kMidiFile;
  p.player = new_fluid_player(p.synth);
  if (!p.player) return fail("the MIDI player cannot be made");
  if (!fluid_is_midifile(midiPath.c_str()) || fluid_player_add(p.player, midiPath.c_str()) != FLUID_OK)
    return fail(midiPath + " is not a MIDI file");
  step = MidiSoundFailure::kOutput;
  if (!output.file.empty()) {
    // The player lingers after the last event; the file ends with the music.
    const double seconds = MidiFileSeconds(midiPath);
    if (seconds < 0) return fail(midiPath + " is not a MIDI file");
    // 1.5 seconds of music becomes 66150 samples.
    p.musicSamples = uint64_t(std::llround(seconds * kSampleRate));
    step = MidiSoundFailure::kOutput;
    p.renderer = new_fluid_file_renderer(p.synth);
    if (!p.renderer) return fail(output.file + " cannot be written");
  }
  if (output.file.empty()) {
    p.device = OpenDevice(p.settings, p.synth);
    if (!p.device) return fail("no sound device");
  }
  step = MidiSoundFailure::kMidiFile;
  // Playback starts last, once the output exists, so no music runs before something can take it.
  if (fluid_player_play(p.player) != FLUID_OK) return fail("the MIDI file cannot be played");
  return sound;
}

bool MidiSound::Playing() const {
  const Parts& p = *m_Parts;
  if (p.stopped || !p.player || fluid_player_get_status(p.player) != FLUID_PLAYER_PLAYING) return false;
  // A file ends at the computed length even if the player still reports playing; on the device the
  // player's status alone decides.
  return !p.renderer || p.samples < p.musicSamples;
}

// Works in whole blocks, so it can make slightly more than asked: 0.5 seconds is 22050 samples,
// which takes 345 blocks of 64, or 22080. A clock kept beside it should advance by the returned
// value.
double MidiSound::Render(double seconds) {
  Parts& p = *m_Parts;
  if (!p.renderer || seconds <= 0) return 0;
  const uint64_t want = uint64_t(std::ceil(seconds * kSampleRate));
  const uint64_t before = p.samples;
  while (p.samples - before < want && Playing()) {
    if (fluid_file_renderer_process_block(p.renderer) != FLUID_OK) {
      // Both flags outlast this call: later calls make nothing, and Stop answers false.
      p.writeFailed = true;
      p.stopped = true;
      break;
    }
    p.samples += uint64_t(p.period);
  }
  return double(p.samples - before) / kSampleRate;
}

double MidiSound::Rendered() const { return double(m_Parts->samples) / kSampleRate; }

bool MidiSound::Stop() {
  Parts& p = *m_Parts;
  p.stopped = true;
  if (p.device) {
    delete_fluid_audio_driver(p.device);
    // Clearing the pointer keeps the destructor or a second Stop from deleting the driver again;
    // the renderer is handled the same way.
    p.device = nullptr;
  }
  if (p.player) fluid_player_stop(p.player);
  if (p.renderer) {
    // Closing the renderer completes the file.
    delete_fluid_file_renderer(p.renderer);
    p.renderer = nullptr;
  }
  return !p.writeFailed;
}

}  // namespace host
