// Finishing a read page: its slurs measured, those joining two equal chords
// made ties, the others dropped. Every item is rewritten in place through
// the item codec with its own length.
#include <algorithm>
#include <cstdlib>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/pagebuild/PageBuilder.h"
#include "document/pagebuild/PageBuilding.h"

namespace {

constexpr int kOpenLength = 0x3FFF;  // with voice 3: bytes 0xff 0xff, the end never found

int Version() { return CurrentScoreVersion.load(); }

bool GroupAt(const uint8_t* stream, int32_t at, int32_t to, itemcodec::GroupFields* f) {
  return itemcodec::DecodeGroup(stream + at, to - at, f);
}

void Rewrite(uint8_t* item, const itemcodec::GroupFields& f) {
  itemcodec::ItemEncoder e(Version());
  e.Group(f);
  if (e.Ok() && e.Bytes().size() == 5) std::copy(e.Bytes().begin(), e.Bytes().end(), item);
}

bool IsSlur(const itemcodec::GroupFields& f) {
  return f.type == kGroupSlur || f.type == kGroupSlurCandidate;
}

// Length in 128ths of a chord or rest item, or -1 for other items.
int LengthOf(const uint8_t* item, int32_t n, int* voice, bool* isChord,
             std::vector<uint8_t>* notes) {
  itemcodec::ChordFields c;
  if (itemcodec::DecodeChord(item, n, &c)) {
    *voice = c.voice;
    *isChord = true;
    if (notes) *notes = c.notes;
    return pagebuild::CalcshdsqUnits(c.duration, c.dots);
  }
  itemcodec::RestFields r;
  if (itemcodec::DecodeRest(item, n, &r)) {
    *voice = r.voice;
    *isChord = false;
    return r.multiBar ? r.bars * 128 : pagebuild::CalcshdsqUnits(r.duration, r.dots);
  }
  return -1;
}

}  // namespace

void setSTTiming(uint8_t* stream, int32_t from, int32_t& length) {
  const int version = Version();
  for (int32_t at = from; at < length;) {
    const int n = ItemLengthAt(stream, length, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields slur;
    if (!GroupAt(stream, at, length, &slur) || !IsSlur(slur)) {
      at += n;
      continue;
    }
    if (slur.length == kOpenLength && slur.voice == 3) {
      slur.type = kGroupDeleted;
      slur.length = 0;
      slur.voice = 0;
      Rewrite(stream + at, slur);
      at += n;
      continue;
    }
    const int span = slur.length & 0xFF;  // chords after the first
    int voice = -1, counted = 0, total = 0;
    bool done = false;
    for (int32_t k = at + n; k < length;) {
      const int m = ItemLengthAt(stream, length, k, version);
      if (m <= 0) break;
      int v = 0;
      bool chord = false;
      const int len = LengthOf(stream + k, m, &v, &chord, nullptr);
      if (len >= 0) {
        if (chord && voice < 0) {
          voice = v;
        } else {
          if (chord) ++counted;
          if (v == voice) total += len;
          if (chord && counted > span && total > 0) {
            slur.length = total & 0x3FFF;
            slur.voice = voice & 3;
            done = true;
            break;
          }
        }
      }
      k += m;
    }
    if (!done) slur.length = 0, slur.voice = 0;
    Rewrite(stream + at, slur);
    at += n;
  }
}

void setSlurs(uint8_t* stream, int32_t from, int32_t to, int slot) {
  const int version = Version();
  const bool tab = slot >= 0 && slot < kPageSlots && TabStave[slot] != 0;
  bool tieSinceChord = false;
  for (int32_t at = from; at < to;) {
    const int n = ItemLengthAt(stream, to, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields slur;
    itemcodec::ChordFields chord;
    if (itemcodec::DecodeChord(stream + at, n, &chord)) tieSinceChord = false;
    if (!GroupAt(stream, at, to, &slur)) {
      at += n;
      continue;
    }
    if (slur.type == kGroupTie) tieSinceChord = true;
    if (slur.type != kGroupSlur) {
      at += n;
      continue;
    }
    // The slur's first chord and the next chord or rest of its voice.
    std::vector<uint8_t> start, end;
    bool haveStart = false, tie = false;
    for (int32_t k = at + n; k < to;) {
      const int m = ItemLengthAt(stream, to, k, version);
      if (m <= 0) break;
      int v = 0;
      bool isChord = false;
      std::vector<uint8_t> notes;
      const int len = LengthOf(stream + k, m, &v, &isChord, &notes);
      k += m;
      if (len < 0 || v != slur.voice) continue;
      if (!haveStart) {
        if (!isChord) break;
        start = notes;
        haveStart = true;
        continue;
      }
      if (!isChord || len != slur.length) break;
      end = notes;
      const size_t a = start.size(), b = end.size();
      const size_t smaller = std::min(a, b);
      if ((a > b ? a - b : b - a) > smaller / 2) break;
      size_t matched = 0;
      for (uint8_t x : start)
        for (uint8_t y : end)
          if (tab ? (x >> 5) == (y >> 5) : (x & 31) == (y & 31)) {
            ++matched;
            break;
          }
      tie = matched >= std::max<size_t>(1, (2 * a) / 3);
      break;
    }
    if (tie) {
      if (tieSinceChord) {
        slur.type = kGroupDeleted;
      } else {
        slur.type = kGroupTie;
        slur.length = 1;
      }
      Rewrite(stream + at, slur);
      tieSinceChord = true;
    }
    at += n;
  }
  for (int32_t at = from; at < to;) {
    const int n = ItemLengthAt(stream, to, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields g;
    if (GroupAt(stream, at, to, &g) && g.type == kGroupSlurCandidate) {
      g.type = kGroupSlur;
      Rewrite(stream + at, g);
    }
    at += n;
  }
}

void invalidateSlurs(uint8_t* stream, int32_t from, int32_t to) {
  const int version = Version();
  for (int32_t at = from; at < to;) {
    const int n = ItemLengthAt(stream, to, at, version);
    if (n <= 0) break;
    itemcodec::GroupFields g;
    if (GroupAt(stream, at, to, &g) && g.type == kGroupSlur) {
      g.type = kGroupDeleted;
      Rewrite(stream + at, g);
    }
    at += n;
  }
}

// The time-signature survey and the rhythm correction of advanced
// correction come with voice and rhythm reading; without them the page
// keeps its placeholders and bars as read, and only the slur passes run.
int FinishPage() {
  const int slots = std::min(readScan.nScoreStaves, int(kMaxScoreSlots));
  for (int s = 1; s < slots; ++s) {
    if (manuscriptAreaT[s] == nullptr) continue;
    uint8_t* stream = manuscriptAreaT[s];
    int32_t length = manuscriptPtrT[s];
    setSTTiming(stream, 0, length);
    setSlurs(stream, 0, length, s);
    invalidateSlurs(stream, 0, length);
  }
  return 1;
}
