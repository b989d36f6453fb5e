// tallowmere-tool transpose IN.opt OUT.opt --stave N (--interval STEPS,QUALITY
// [--down] [--keys] | --clef TYPE [--octave CODE] | --key K): writes one
// stave of a score document again, as the program's dialogs do, and saves.
//
//   --interval  transposes the stave by an interval, as the transpose dialog
//               does: STEPS 0 unison, 1 second ... 7 octave and on; QUALITY 0
//               augmented, 1 major or perfect, 2 minor or diminished; --down
//               downward; --keys transposes the key signatures too
//   --clef      gives every clef of the stave type TYPE (0-7; 1 treble,
//               7 bass), with octave code CODE (0-4) when given, keeping the
//               sounding pitches, as the editor re-spells after a clef change
//   --key       gives every key signature of the stave K accidentals
//               (-7..7, + sharps), re-spelling the notes in it
//
// Stave N counts from 0. Prints {"ok","stave","chords","notesChanged",
// "keysChanged","notesMovedAnOctave"}: the chords written again, the note
// bytes and key signatures that came out different, and the notes that
// would have left the steps a note can take (1-31, the fifth ledger line
// above and below the stave, roughly) and were written whole octaves nearer,
// so that they no longer sound as they did. Nothing is written when the request is
// refused (a tablature stave, a clef without pitches, a stave without a clef
// or key to change, an interval whose transposition would not fit). OUT is
// written through a temporary file and renamed over the target, so IN is
// never harmed, even when OUT names it.
#include <algorithm>
#include <string>
#include <vector>

#include "DocumentSession.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "document/transpose/Transpose.h"

namespace {

const char kUsage[] =
    "transpose IN.opt OUT.opt --stave N (--interval STEPS,QUALITY [--down] [--keys] | "
    "--clef TYPE [--octave CODE] | --key K)";

struct Request {
  int stave = -1;
  bool interval = false, clef = false, key = false;
  int steps = 0, quality = 1, clefType = 0, octave = kKeepInForce, keyCount = 0;
  bool down = false, keys = false;
};

// What the rewrite changed: note bytes of each chord not found in it before,
// and key signature bytes that differ. The two streams have the same items.
void Differences(const std::vector<uint8_t>& before, const uint8_t* after, int32_t length,
                 int* notes, int* keys) {
  const int version = CurrentScoreVersion.load();
  for (int32_t off = 0; off < length;) {
    const int n = ItemLengthAt(after, length, off, version);
    if (n == 0 || after[off] == kEndOfScore) break;
    const int kind = after[off] & 7;
    if (kind == kItemKeySig && after[off] != before[off]) ++*keys;
    if (kind == kItemChord) {
      std::vector<uint8_t> old(before.begin() + off + 5, before.begin() + off + n);
      for (int i = 5; i < n; ++i) {
        auto at = std::find(old.begin(), old.end(), after[off + i]);
        if (at == old.end()) ++*notes;
        else old.erase(at);
      }
    }
    off += n;
  }
}

// Offsets of the clef (or key signature) items of a slot.
std::vector<int32_t> ItemsOfKind(int slot, int kind) {
  std::vector<int32_t> found;
  const int version = CurrentScoreVersion.load();
  const uint8_t* s = manuscriptArea[slot];
  for (int32_t off = 0; off < manuscriptPtr[slot];) {
    const int n = ItemLengthAt(s, manuscriptPtr[slot], off, version);
    if (n == 0 || s[off] == kEndOfScore) break;
    if ((s[off] & 7) == kind) found.push_back(off);
    off += n;
  }
  return found;
}

// Each clef (or key) item in turn: the stave from just after it is
// re-spelled for the new one while the item still holds the old, then the
// item takes the new value. Answers the chords the first pass wrote, which
// reaches every chord after the first item.
int ChangeEveryItem(int slot, const Request& r, int* folded) {
  const int kind = r.clef ? kItemClef : kItemKeySig;
  int chords = -1;
  for (int32_t off : ItemsOfKind(slot, kind)) {
    TransposeCounts counts;
    const int32_t after = off + (kind == kItemClef ? 2 : 1);
    if (r.clef)
      convertStaveForTranspositionClefKeysig(slot, after, true, kKeepInForce, r.clefType, r.octave,
                                             kKeepInForce, &counts);
    else
      convertStaveForTranspositionClefKeysig(slot, after, true, kKeepInForce, kKeepInForce,
                                             kKeepInForce, static_cast<signed char>(r.keyCount),
                                             &counts);
    uint8_t* it = manuscriptArea[slot] + off;
    if (r.clef) {
      it[0] = static_cast<uint8_t>(kItemClef | (r.clefType << 3));
      if (r.octave != kKeepInForce) it[1] = static_cast<uint8_t>(r.octave);
    } else {
      const int count = r.keyCount < 0 ? -r.keyCount : r.keyCount;
      // A key of no accidentals is kept as a hidden item.
      it[0] = r.keyCount == 0 ? static_cast<uint8_t>(kItemKeySig | 0x80)
                              : static_cast<uint8_t>(kItemKeySig | (r.keyCount > 0 ? 8 : 0) |
                                                     (count << 4));
    }
    if (chords < 0) chords = counts.chords;
    *folded += counts.folded;
  }
  return chords;
}

bool ParseInterval(const std::string& text, Request* r) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  return tool::ParseNumber(text.substr(0, comma), &r->steps) &&
         tool::ParseNumber(text.substr(comma + 1), &r->quality);
}

int Transpose(const tool::Args& args) {
  Request r;
  std::vector<std::string> files;
  bool octaveGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string value = i + 1 < args.size() ? args[i + 1] : "";
    if (a == "--stave") {
      if (!tool::ParseNumber(value, &r.stave) || r.stave < 0)
        return tool::ToolUsage("--stave needs a stave number from 0");
      ++i;
    } else if (a == "--interval") {
      if (!ParseInterval(value, &r))
        return tool::ToolUsage("--interval needs STEPS,QUALITY, two whole numbers");
      r.interval = true;
      ++i;
    } else if (a == "--clef") {
      if (!tool::ParseNumber(value, &r.clefType))
        return tool::ToolUsage("--clef needs a clef type");
      r.clef = true;
      ++i;
    } else if (a == "--octave") {
      if (!tool::ParseNumber(value, &r.octave))
        return tool::ToolUsage("--octave needs an octave code");
      octaveGiven = true;
      ++i;
    } else if (a == "--key") {
      if (!tool::ParseNumber(value, &r.keyCount)) return tool::ToolUsage("--key needs a key");
      r.key = true;
      ++i;
    } else if (a == "--down") {
      r.down = true;
    } else if (a == "--keys") {
      r.keys = true;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return tool::ToolUsage("IN.opt and OUT.opt are needed");
  if (r.stave < 0) return tool::ToolUsage("--stave is needed");
  if (int(r.interval) + int(r.clef) + int(r.key) != 1)
    return tool::ToolUsage("one of --interval, --clef and --key is needed");
  if ((r.down || r.keys) && !r.interval)
    return tool::ToolUsage("--down and --keys go with --interval");
  if (octaveGiven && !r.clef) return tool::ToolUsage("--octave goes with --clef");
  if (r.interval && (r.steps < 0 || r.quality < 0 || r.quality > 2))
    return tool::ToolFail("an interval has STEPS from 0 and QUALITY 0 (augmented), 1 (major or "
                          "perfect) or 2 (minor or diminished): nothing is written");
  if (r.clef && (r.clefType < 0 || r.clefType > 7))
    return tool::ToolFail("clef type " + std::to_string(r.clefType) +
                          " carries no pitches (types 0-7 do): nothing is written");
  if (octaveGiven && (r.octave < 0 || r.octave > 4))
    return tool::ToolFail("an octave code is 0-4: nothing is written");
  if (r.key && (r.keyCount < -7 || r.keyCount > 7))
    return tool::ToolFail("a key has -7 to 7 accidentals: nothing is written");

  tool::DocumentSession session;
  std::string error;
  if (!session.OpenDocument(files[0], files[1], &error,
                            tool::DocumentSession::Naming::kUnlessNamed))
    return tool::ToolFail(error);

  const int slot = r.stave + 1;
  const int parts = std::min(openScan.nScoreStaves, kMaxScoreSlots) - 1;
  if (slot > parts || !manuscriptArea[slot])
    return tool::ToolFail("the score has " + std::to_string(std::max(parts, 0)) +
                          " staves (0 to " + std::to_string(parts - 1) + "): no stave " +
                          std::to_string(r.stave) + ", nothing is written");
  if (TabStave[slot])
    return tool::ToolFail("stave " + std::to_string(r.stave) +
                          " is a tablature stave: its notes are not transposed, nothing is written");

  const std::vector<uint8_t> before(manuscriptArea[slot], manuscriptArea[slot] + manuscriptPtr[slot]);
  int chords = 0, folded = 0;
  if (r.interval) {
    TransposeCounts counts;
    switch (DoTMTranspose(r.down, r.keys, r.stave, r.steps, r.quality, &counts)) {
      case TransposeResult::kDone:
        break;
      case TransposeResult::kReading:
        return tool::ToolFail(session.firstMessage.empty() ? "a page is being read"
                                                           : session.firstMessage);
      case TransposeResult::kBadStave:
      case TransposeResult::kBadInterval:
        return tool::ToolFail("the stave or the interval is not one the score can take");
      case TransposeResult::kOutOfRange:
        return tool::ToolFail("the interval is too wide: the stave's transposition would leave "
                              "-127 to 127 semitones, nothing is written");
    }
    chords = counts.chords;
    folded = counts.folded;
  } else {
    chords = ChangeEveryItem(slot, r, &folded);
    if (chords < 0)
      return tool::ToolFail("stave " + std::to_string(r.stave) + " has no " +
                            (r.clef ? "clef" : "key signature") + " to change: nothing is written");
  }
  int notes = 0, keys = 0;
  Differences(before, manuscriptArea[slot], manuscriptPtr[slot], &notes, &keys);

  if (!session.Save(&error)) return tool::ToolFail(error);
  tool::Json j;
  j.Bool("ok", true)
      .Int("stave", r.stave)
      .Int("chords", chords)
      .Int("notesChanged", notes)
      .Int("keysChanged", keys)
      .Int("notesMovedAnOctave", folded);
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("transpose", kUsage,
                     "Writes one stave of a score document again and saves it: transposed by an\n"
                     "interval (as the transpose dialog does), or re-spelled for a new clef or\n"
                     "key signature on every clef or key of the stave, keeping what sounds.",
                     Transpose);
