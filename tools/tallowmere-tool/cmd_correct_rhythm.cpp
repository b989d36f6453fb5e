// tallowmere-tool correct-rhythm IN.opt OUT.opt [--voices-only]: assigns the
// voices of every bar of a score document and corrects its rhythm against
// the time signature in force, bar by bar as page finishing does, then
// saves. "fitBefore" and "fitAfter" count the bars whose every voice fills
// the time signature (a rest of whole bars fills it); "changed" the bars
// rewritten; "tupletsAdded" and "eventsRemoved" what the corrections wrote
// and took out.
//
// --bars adds "barList": [stave, bar, fitBefore, fitAfter, bytesBefore,
// bytesAfter] a bar (bars counted from 0 a stave, the bytes as an FNV-1a
// hash in hex), so a read can be compared bar by bar with another.
// --inject KIND,STAVE,BAR,SEED first puts one reading error into that bar,
// on an event the seed picks: "dot-added", "dot-lost", "flag" (a flag more
// or less), "tuplet" (the tuplet number lost), "stray" (a stray chord).
// "injected" says whether it could; the error-injection figures of
// tools/eval/inject_rhythm.py rest on it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentSession.h"
#include "ToolCommand.h"
#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "reading/rhythm/Rhythm.h"
#include "reading/rhythm/TimeSlots.h"
#include "reading/rhythm/Voices.h"

namespace {

const char kUsage[] =
    "correct-rhythm IN.opt OUT.opt [--voices-only] [--bars] [--inject KIND,STAVE,BAR,SEED]";

// The position in this list is the kind number: CorrectRhythm stores the index and Inject switches
// on it, so the order must match the cases there.
const char* const kKinds[] = {"dot-added", "dot-lost", "flag", "tuplet", "stray"};

// Without --inject, stave and bar stay -1 and match no slot or bar, so CorrectSlot injects
// nothing.
struct Injection {
  int kind = -1, stave = -1, bar = -1;
  unsigned seed = 0;
  bool done = false;
};

// One record is summed over all the staves. barList holds comma-joined rows without the outer
// brackets, which are added at printing.
struct Counts {
  int bars = 0, fitBefore = 0, fitAfter = 0, changed = 0, tuplets = 0, removed = 0;
  bool listBars = false;
  std::string barList;
};

std::string Hash(const uint8_t* begin, const uint8_t* end) {
  uint64_t h = 1469598103934665603ull;
  for (const uint8_t* p = begin; p < end; ++p) h = (h ^ *p) * 1099511628211ull;
  // Sixteen hex digits and the ending null; the zero padding gives every hash the same width.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Puts one error of `kind` into the bar [from, to); answers the bar's new
// end, or -1 when the bar has no event the error fits.
int32_t Inject(std::vector<uint8_t>& bytes, int32_t from, int32_t to, int version, int kind, unsigned seed) {
  // Offsets of the items the error fits, gathered first so that the seed can pick among them.
  std::vector<int32_t> at;
  for (int32_t i = from; i < to;) {
    const int len = ItemLengthAt(bytes.data(), to, i, version);
    if (len <= 0) break;
    const uint8_t* item = bytes.data() + i;
    const int k = item[0] & 7;
    // The length is tested before the later bytes are read, so a short item is passed over and not
    // read past its end.
    const bool chord = k == kItemChord && (item[0] >> 3) > 0 && len >= 5 && !(item[4] & 0x04);
    const bool rest = k == kItemRest && len >= 2 && !(item[0] & 0x08);
    // A chord keeps its dots in the top two bits of its second byte, a rest in the low two. For a
    // chord, 0x4C gives one dot and code 3. Other items get -1, which fits neither dot case.
    const int dots = chord ? item[1] >> 6 : rest ? item[1] & 3 : -1;
    const int code = chord ? (item[1] >> 2) & 15 : -1;
    itemcodec::GroupFields g;
    bool fits = false;
    switch (kind) {
      case 0: fits = dots == 0; break;
      case 1: fits = dots > 0; break;
      case 2: fits = code >= 3 && code <= 5; break;
      case 3: fits = k == kItemGroup && itemcodec::DecodeGroup(item, len, &g) && g.type == kGroupTuplet; break;
      case 4: fits = chord && !(item[1] & 1); break;
      default: break;
    }
    if (fits) at.push_back(i);
    i += len;
  }
  if (at.empty()) return -1;
  // The generator's sequence is fixed by the standard, so the same seed on the same bar picks the
  // same event again.
  std::mt19937 pick(seed);
  const int32_t i = at[pick() % at.size()];
  const int len = ItemLengthAt(bytes.data(), to, i, version);
  uint8_t* item = bytes.data() + i;
  const bool chord = (item[0] & 7) == kItemChord;
  switch (kind) {
    case 0:
    case 1:
      // "dot-added" sets exactly one dot; "dot-lost" clears both bits, so a double dot goes at
      // once. The masks keep the other bits of the byte.
      if (chord) item[1] = uint8_t((item[1] & 0x3F) | (kind == 0 ? 0x40 : 0));
      else item[1] = uint8_t((item[1] & ~3) | (kind == 0 ? 1 : 0));
      return to;
    case 2: {
      const int code = (item[1] >> 2) & 15;
      // Code 5 becomes 4 and 3 becomes 4, while 4 goes to 3 or 5 by a second draw, so the result
      // stays within 3 to 5.
      const int now = code == 5 || (code > 3 && (pick() & 1)) ? code - 1 : code + 1;
      item[1] = uint8_t((item[1] & ~0x3C) | (now << 2));
      return to;
    }
    case 3:
      bytes.erase(bytes.begin() + i, bytes.begin() + i + len);
      return to - len;
    default: {
      // Copied out first because a vector may not insert a range of its own elements. The
      // duplicate lands just before the original.
      const std::vector<uint8_t> copy(item, item + len);
      bytes.insert(bytes.begin() + i, copy.begin(), copy.end());
      return to + len;
    }
  }
}

struct BarFacts {
  bool fits = false;
  int tuplets = 0, events = 0;
};

// Measures the bar [from, to) without changing it. CorrectSlot calls it before and after the
// correction and compares the two answers.
BarFacts Facts(const std::vector<uint8_t>& bytes, int32_t from, int32_t to, int version, int barLength) {
  BarFacts f;
  auto t = std::make_unique<rhythm::SlotTable>();
  rhythm::makeEasyMusic(bytes.data(), from, to, version, -1, nullptr, *t);
  bool chords = false, multiBarRest = false;
  for (int s = 0; s < t->slots; ++s) {
    f.events += t->count[s];
    for (int c = 0; c < t->count[s]; ++c) {
      const rhythm::noterestid& e = t->ev[s][c];
      // Counts events that carry a tuplet count, not groups: three such events add 3.
      if (e.tuplet.tupletCount) ++f.tuplets;
      if (e.flags & rhythm::kChord) chords = true;
      else if (e.durCode == 8) multiBarRest = true;
    }
  }
  // A rest of whole bars fills its bar whatever the time signature.
  if (multiBarRest && !chords) {
    f.fits = true;
    return f;
  }
  int V[4];
  rhythm::barTiming(*t, V, nullptr);
  // With no time signature yet barLength is -1, and the bar counts as not fitting.
  if (barLength > 0) {
    rhythm::equaliseMissingRests(V, barLength);
    f.fits = t->slots > 0 && rhythm::equalVoiceTiming(V, barLength) == barLength;
  }
  return f;
}

void CorrectSlot(std::vector<uint8_t>& bytes, int slot, int version, bool voicesOnly, Injection& inject,
                 Counts& n) {
  // The time signature last met stays in force over the following bars until another replaces it.
  int beats = -1, code = -1;
  int32_t barStart = 0;
  int items = 0, bar = 0;
  for (int32_t at = 0; at < int32_t(bytes.size());) {
    const int len = ItemLengthAt(bytes.data(), int32_t(bytes.size()), at, version);
    if (len <= 0) break;
    const uint8_t b0 = bytes[size_t(at)];
    if ((b0 & 7) == kItemTimeSig && len >= 2 && !(bytes[size_t(at) + 1] & 0x80)) {
      beats = b0 >> 3;
      code = bytes[size_t(at) + 1] & 7;
    }
    if ((b0 & 7) == kItemBarline && (b0 >> 3) <= 17) {
      // A bar with fewer than two items is skipped: it is neither counted nor numbered, so it does
      // not shift the numbers used by --inject and --bars.
      if (items > 1) {
        // Each step of code doubles the length: 3 beats with code 2 give 3 * 4 * 8 = 96.
        const int barLength = beats < 0 ? -1 : (beats << code) << 3;
        // Done before the bar is measured, so fitBefore, the first hash and "changed" all refer to
        // the bar with the error in it.
        if (slot == inject.stave && bar == inject.bar) {
          const int32_t end = Inject(bytes, barStart, at, version, inject.kind, inject.seed);
          inject.done = end >= 0;
          // The barline has moved with the bar's new end; its length in len still holds.
          if (end >= 0) at = end;
        }
        const BarFacts before = Facts(bytes, barStart, at, version, barLength);
        // A copy, since the correction rewrites bytes in place.
        const std::vector<uint8_t> old(bytes.begin() + barStart, bytes.begin() + at);
        const size_t room = bytes.size() + size_t(at - barStart) * 2 + 512;
        const int32_t end =
            voicesOnly ? rhythm::setVoices(bytes, barStart, at, version, -1, nullptr, beats, code, slot, room)
                       : rhythm::correctRhythm(bytes, barStart, at, version, -1, nullptr, beats, code, slot,
                                               false, room);
        const BarFacts after = Facts(bytes, barStart, end, version, barLength);
        ++n.bars;
        n.fitBefore += before.fits;
        n.fitAfter += after.fits;
        if (!std::equal(old.begin(), old.end(), bytes.begin() + barStart, bytes.begin() + end) ||
            int32_t(old.size()) != end - barStart)
          ++n.changed;
        // Clamped bar by bar, so a loss in one bar does not cancel a gain in another.
        n.tuplets += std::max(0, after.tuplets - before.tuplets);
        n.removed += std::max(0, before.events - after.events);
        if (n.listBars) {
          std::ostringstream row;
          row << (n.barList.empty() ? "" : ",") << "[" << slot << "," << bar << "," << before.fits << ","
              << after.fits << ",\"" << Hash(old.data(), old.data() + old.size()) << "\",\""
              << Hash(bytes.data() + barStart, bytes.data() + end) << "\"]";
          n.barList += row.str();
        }
        ++bar;
        // Back onto the barline at its new place, so that the steps below start the next bar just
        // after it.
        at = end;
      }
      barStart = at + len;
      items = 0;
    } else {
      ++items;
    }
    at += len;
  }
}

int CorrectRhythm(const tool::Args& args) {
  std::vector<std::string> files;
  bool voicesOnly = false;
  Counts n;
  Injection inject;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--voices-only") {
      voicesOnly = true;
    } else if (a == "--bars") {
      n.listBars = true;
    } else if (a == "--inject" && i + 1 < args.size()) {
      std::istringstream in(args[++i]);
      std::string kind;
      char c1 = 0, c2 = 0;
      std::getline(in, kind, ',');
      for (int k = 0; k < 5; ++k)
        if (kind == kKinds[k]) inject.kind = k;
      if (!(in >> inject.stave >> c1 >> inject.bar >> c2 >> inject.seed) || c1 != ',' || c2 != ',' ||
          inject.kind < 0)
        return tool::ToolUsage(std::string("usage: ") + kUsage);
    } else {
      // Any other word counts as a file, so a mistyped option or an --inject without its value
      // ends in the usage message through the count below.
      files.push_back(a);
    }
  }
  if (files.size() != 2) return tool::ToolUsage(std::string("usage: ") + kUsage);
  tool::DocumentSession session;
  std::string error;
  if (!session.Start(files[0], files[1], &error)) return tool::ToolFail(error);
  if (!session.Open())
    return tool::ToolFail(session.lastMessage.empty() ? "the document could not be opened" : session.lastMessage);
  const int version = CurrentScoreVersion.load();
  for (int s = 1; s < openScan.nScoreStaves && s < kManSlots; ++s) {
    if (manuscriptArea[s] == nullptr) continue;
    // The correction works on a copy; the slot's own bytes stay as they were until there is room
    // for the result.
    std::vector<uint8_t> bytes(manuscriptArea[s], manuscriptArea[s] + manuscriptPtr[s]);
    CorrectSlot(bytes, s, version, voicesOnly, inject, n);
    const int32_t delta = int32_t(bytes.size()) - manuscriptPtr[s];
    // The slot is resized before the copy back, which would otherwise run past its end when the
    // bar data grew. A failure returns before the save.
    if (delta != 0 && !MoreManMem(s, delta)) return tool::ToolFail("the score cannot grow: nothing is saved");
    std::copy(bytes.begin(), bytes.end(), manuscriptArea[s]);
    manuscriptPtr[s] = int32_t(bytes.size());
    setPageStat(s);
  }
  if (!SaveManscrptFile(session.out, true, 0, false, false, 0))
    return tool::ToolFail(session.lastMessage.empty() ? "the document could not be saved" : session.lastMessage);
  tool::Json j;
  j.Bool("ok", true)
      .Int("bars", n.bars)
      .Int("fitBefore", n.fitBefore)
      .Int("fitAfter", n.fitAfter)
      .Int("changed", n.changed)
      .Int("tupletsAdded", n.tuplets)
      .Int("eventsRemoved", n.removed);
  // False when the stave or bar was not reached, or when the bar had no event the error fits.
  if (inject.kind >= 0) j.Bool("injected", inject.done);
  if (n.listBars) j.Raw("barList", "[" + n.barList + "]");
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("correct-rhythm", kUsage,
                     "Assigns the voices of every bar of a score document and corrects its rhythm\n"
                     "against the time signature in force, then saves it.\n"
                     "  --bars    each bar's fit and bytes before and after\n"
                     "  --inject  first one error into a bar: dot-added, dot-lost, flag, tuplet, stray",
                     CorrectRhythm);
