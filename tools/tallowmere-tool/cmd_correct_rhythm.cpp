// tallowmere-tool correct-rhythm IN.opt OUT.opt [--voices-only]: assigns the
// voices of every bar of a score document and corrects its rhythm against
// the time signature in force, bar by bar as page finishing does, then
// saves. "fitBefore" and "fitAfter" count the bars whose every voice fills
// the time signature; "changed" the bars rewritten; "tupletsAdded" and
// "eventsRemoved" what the corrections wrote and took out.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DocumentSession.h"
#include "ToolCommand.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/ScoreFile.h"
#include "reading/rhythm/Rhythm.h"
#include "reading/rhythm/TimeSlots.h"
#include "reading/rhythm/Voices.h"

namespace {

const char kUsage[] = "correct-rhythm IN.opt OUT.opt [--voices-only]";

struct Counts {
  int bars = 0, fitBefore = 0, fitAfter = 0, changed = 0, tuplets = 0, removed = 0;
};

struct BarFacts {
  bool fits = false;
  int tuplets = 0, events = 0;
};

BarFacts Facts(const std::vector<uint8_t>& bytes, int32_t from, int32_t to, int version, int barLength) {
  BarFacts f;
  auto t = std::make_unique<rhythm::SlotTable>();
  rhythm::makeEasyMusic(bytes.data(), from, to, version, -1, nullptr, *t);
  for (int s = 0; s < t->slots; ++s) {
    f.events += t->count[s];
    for (int c = 0; c < t->count[s]; ++c)
      if (t->ev[s][c].tuplet.tupletCount) ++f.tuplets;
  }
  int V[4];
  rhythm::barTiming(*t, V, nullptr);
  if (barLength > 0) {
    rhythm::equaliseMissingRests(V, barLength);
    f.fits = t->slots > 0 && rhythm::equalVoiceTiming(V, barLength) == barLength;
  }
  return f;
}

void CorrectSlot(std::vector<uint8_t>& bytes, int slot, int version, bool voicesOnly, Counts& n) {
  int beats = -1, code = -1;
  int32_t barStart = 0;
  int items = 0;
  for (int32_t at = 0; at < int32_t(bytes.size());) {
    const int len = ItemLengthAt(bytes.data(), int32_t(bytes.size()), at, version);
    if (len <= 0) break;
    const uint8_t b0 = bytes[size_t(at)];
    if ((b0 & 7) == kItemTimeSig && len >= 2 && !(bytes[size_t(at) + 1] & 0x80)) {
      beats = b0 >> 3;
      code = bytes[size_t(at) + 1] & 7;
    }
    if ((b0 & 7) == kItemBarline && (b0 >> 3) <= 17) {
      if (items > 1) {
        const int barLength = beats < 0 ? -1 : (beats << code) << 3;
        const BarFacts before = Facts(bytes, barStart, at, version, barLength);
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
        n.tuplets += std::max(0, after.tuplets - before.tuplets);
        n.removed += std::max(0, before.events - after.events);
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
  for (const std::string& a : args) {
    if (a == "--voices-only") voicesOnly = true;
    else files.push_back(a);
  }
  if (files.size() != 2) return tool::ToolUsage(std::string("usage: ") + kUsage);
  tool::DocumentSession session;
  std::string error;
  if (!session.Start(files[0], files[1], &error)) return tool::ToolFail(error);
  if (!session.Open())
    return tool::ToolFail(session.lastMessage.empty() ? "the document could not be opened" : session.lastMessage);
  const int version = CurrentScoreVersion.load();
  Counts n;
  for (int s = 1; s < openScan.nScoreStaves && s < kManSlots; ++s) {
    if (manuscriptArea[s] == nullptr) continue;
    std::vector<uint8_t> bytes(manuscriptArea[s], manuscriptArea[s] + manuscriptPtr[s]);
    CorrectSlot(bytes, s, version, voicesOnly, n);
    const int32_t delta = int32_t(bytes.size()) - manuscriptPtr[s];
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
  j.Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND_HELP("correct-rhythm", kUsage,
                     "Assigns the voices of every bar of a score document and corrects its rhythm\n"
                     "against the time signature in force, then saves it.",
                     CorrectRhythm);
