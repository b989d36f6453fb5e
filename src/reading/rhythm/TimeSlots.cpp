// The bar time-slot table: stream to table, table back to stream, and the
// measures of voice lengths.
#include "reading/rhythm/TimeSlots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/ItemCodec.h"
#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"

namespace rhythm {

namespace {

// As an item's first byte this is 15 << 3 | 7 = 0x7F, the value setEasyMusic tests for and writes.
constexpr int kFingeringCode = 15;


// Meaningful for rests only: in a chord the same bit belongs to the note count.
bool IsMultiBar(const uint8_t* item) { return (item[0] & 0x08) != 0; }

int MiscCode(const uint8_t* item) { return item[0] >> 3; }

}  // namespace

// Resets the cells too, since makeEasyMusic fills just the fields an item carries and leaves the
// others at their defaults.
void SlotTable::Clear() {
  for (auto& slot : ev)
    for (auto& e : slot) e = noterestid();
  std::fill(count, count + kSlots, 0);
  slots = 0;
}

// Code k lasts 8 << k, so code 7 lasts 1024. Each dot adds half of the previous addition: code 5
// with two dots is 256 + 128 + 64 = 448. Code 15 counts as 1 and codes outside the table as 0.
int calcDuration(int code, int dots) {
  if (code == 15) return 1;
  if (code < 0 || code > 12) return 0;
  int add = 8 << code;
  int length = add;
  for (int d = 0; d < dots; ++d) {
    add >>= 1;
    length += add;
  }
  return length;
}

// Sounding length of n notes whose written total is `length`. Powers of two are stretched by 3/2;
// other counts shrink to the largest power of two below n: 5 notes of 16 give 80 * 4 / 5 = 64.
// Multiplying first keeps the division exact where the result is whole.
int TupletDuration(int n, int length) {
  if (n <= 0) return length;
  if (n >= 2 && n <= 256 && (n & (n - 1)) == 0) return length * 3 / 2;
  int p = 1;
  while (p < n) p <<= 1;
  return length * (p / 2) / n;
}

// Turns chords and rests into events and carries tuplets, fingerings and attachments over to the
// event they belong to. False means the stretch needs more than kSlots slots. An item of invalid
// length ends the walk, and what was read so far counts as whole.
bool makeEasyMusic(const uint8_t* stream, int32_t from, int32_t to, int version, int objIndex,
                   const readscanattr* scan, SlotTable& table) {
  table.Clear();
  int slot = -1;
  noterestid* last = nullptr;
  bool attach = false;
  noterestidTuplet tuplet;
  uint8_t finger[5] = {0, 0, 0, 0, 0};
  int16_t fingerRect[4] = {0, 0, 0, 0};
  bool fingerPresent = false;
  // Counts objects in step with the page's rectangle table; chords without notes are skipped
  // because they own no rectangle.
  int obj = objIndex;
  bool whole = true;
  // Leaves `out` alone when there is no such rectangle, so callers zero it first.
  auto rectOf = [&](int index, int16_t out[4]) {
    if (objIndex < 0 || scan == nullptr || index < 0 || index >= scan->nObjRects) return;
    const ObjRect& r = scan->objRects[index];
    out[0] = r.x1, out[1] = r.x2, out[2] = r.y1, out[3] = r.y2;
  };
  for (int32_t at = from; at < to;) {
    const int len = ItemLengthAt(stream, to, at, version);
    if (len <= 0) break;
    const uint8_t* item = stream + at;
    const int kind = item[0] & 7;
    if (kind == kItemChord && (item[0] >> 3) == 0) {  // no notes: not an object
      at += len;
      continue;
    }
    // A barline separates attachments: a mark after it does not reach back and one before it does
    // not reach forward.
    if (kind == kItemBarline) {
      last = nullptr;
      attach = false;
    } else if (kind == kItemChord || kind == kItemRest) {
      const bool chord = kind == kItemChord;
      // The same-time mark sits in a different bit for chords and rests, and a multi-bar rest has
      // none.
      const bool sameTime = chord ? (item[1] & 1) != 0 : (!IsMultiBar(item) && (item[0] & 0x80));
      // A marked event shares the current slot. When the slot's cells are full it opens a new one
      // instead of being lost.
      if (!sameTime || slot < 0 || table.count[slot] >= kCells) {
        if (slot < 0 && sameTime) slot = 0;
        else ++slot;
      }
      if (slot >= kSlots) {
        whole = false;
        break;
      }
      noterestid& e = table.ev[slot][table.count[slot]++];
      if (chord) {
        e.voice = int16_t((item[4] >> 3) & 3);
        e.durCode = int16_t((item[1] >> 2) & 15);
        e.dots = int16_t(item[1] >> 6);
        e.duration = calcDuration(e.durCode, e.dots);
        e.flags = kChord;
        if (e.durCode <= 6) e.flags |= kStemmed;
        if (item[3] & 0x80) e.flags |= kSmall;
        if (item[4] & 0x04) e.flags |= kGrace;
        if (item[4] & 0x20) e.flags |= kStemAsWritten | kStemSide;
        // A forced stem overrides the side read from byte 4: 1 clears it and 2 sets it.
        const int force = (item[2] >> 3) & 3;
        if (force == 1) {
          e.flags &= uint8_t(~kStemSide);
          e.stemForce = -1;
        } else if (force == 2) {
          e.flags |= kStemSide;
          e.stemForce = 1;
        }
        // For codes up to 4, bit 0x40 marks a beamed chord; bit 0x80 set means the beam starts
        // here, clear means it continues.
        if (e.durCode <= 4 && (item[4] & 0x40)) {
          e.flags |= kBeamed;
          if (!(item[4] & 0x80)) e.flags |= kContinuation;
        }
        if (item[2] & 0x04) e.flags2 |= kSplitMark;
        const int n = item[0] >> 3;
        // Starting from the opposite ends of the range lets the first note set both bounds.
        int lo = 31, hi = 0;
        for (int k = 0; k < n && 5 + k < len; ++k) {
          const int p = item[5 + k] & 31;
          lo = std::min(lo, p);
          hi = std::max(hi, p);
        }
        e.lowPos = uint8_t(lo);
        e.highPos = uint8_t(hi);
        std::memcpy(e.fingering, finger, 5);
        std::memcpy(e.fingeringRect, fingerRect, sizeof fingerRect);
        // `finger` keeps the bytes of an earlier fingering, so bit 1 tells whether they belong to
        // this chord. Bit 2 allows writing them back until canFitTuplet uses the digit as a tuplet
        // number.
        e.fingeringFlags = uint8_t((fingerPresent ? 1 : 0) | 2);
        // Cleared here and not at a rest, so a fingering read before a rest waits for the next
        // chord.
        fingerPresent = false;
      } else {
        e.voice = int16_t(item[1] >> 6);
        // A multi-bar rest adds no time to the bar. Code 8 puts it among the rests the search may
        // remove.
        if (IsMultiBar(item)) {
          e.duration = 0;
          e.durCode = 8;
        } else {
          e.durCode = int16_t((item[0] >> 4) & 7);
          e.dots = int16_t(item[1] & 3);
          e.duration = calcDuration(e.durCode, e.dots);
          if (item[1] & 0x20) e.flags2 |= kRestMark;
        }
      }
      int16_t r[4] = {0, 0, 0, 0};
      rectOf(obj, r);
      e.top = r[2];
      e.bottom = r[3];
      e.tuplet = tuplet;
      if (attach) e.flags2 |= kAttached;
      // Only the first event after the tuplet item carries it; the later members are recognised by
      // the budget in TimeSlot.
      tuplet.tupletCount = 0;
      attach = false;
      last = &e;
    } else if (kind == kItemGroup) {
      itemcodec::GroupFields g;
      if (itemcodec::DecodeGroup(item, len, &g) && g.type == kGroupTuplet) {
        tuplet.tupletCount = uint8_t(g.byte3 & 0x7F);
        tuplet.tupletBracket = (g.byte3 & 0x80) != 0;
        tuplet.tupletUnit = g.byte4;
        tuplet.tupletLength = uint32_t(g.length);
        std::fill(tuplet.tupletRect, tuplet.tupletRect + 4, int16_t(0));
        rectOf(obj, tuplet.tupletRect);
      }
    } else if (kind == kItemMisc) {
      const int code = MiscCode(item);
      if (code == kFingeringCode) {
        const int head = MiscHeaderSize(version);
        std::fill(finger, finger + 5, uint8_t(0));
        for (int k = 0; k < 5 && head + k < len; ++k) finger[k] = item[head + k];
        std::fill(fingerRect, fingerRect + 4, int16_t(0));
        rectOf(obj, fingerRect);
        fingerPresent = true;
        attach = true;
      } else if (code <= 4 || code == 14 || (code >= 21 && code <= 24)) {
        // These marks belong to the event before them, while a fingering and codes 18 and 19
        // belong to the one after.
        if (last) last->flags2 |= kAttached;
      } else if (code == 18 || code == 19) {
        attach = true;
      }
    }
    ++obj;
    at += len;
  }
  table.slots = std::min(slot + 1, kSlots);
  return whole;
}

// Walks the same items as makeEasyMusic, in step with the table's events, and builds the new
// stretch and its rectangles aside. `table` must therefore come from this very stretch. Stream and
// rectangles change only after the size checks pass; -1 leaves both as they were.
int32_t setEasyMusic(std::vector<uint8_t>& stream, int32_t from, int32_t to, int version,
                     const SlotTable& table, int objIndex, readscanattr* scan,
                     int32_t* groupOffsets, size_t maxLength) {
  if (from < 0 || to < from || size_t(to) > stream.size()) return -1;
  const bool rects = objIndex >= 0 && scan != nullptr;
  std::vector<uint8_t> out;
  std::vector<ObjRect> outRects;
  std::vector<float> outConf;
  int32_t groupNew[5] = {0, 0, 0, 0, 0};
  if (groupOffsets) std::copy(groupOffsets, groupOffsets + 5, groupNew);
  int slot = 0, cell = 0;
  int obj = objIndex;
  auto haveEvent = [&]() { return slot < table.slots && cell < table.count[slot]; };
  // Moves to the next event in the order makeEasyMusic stored them; needs a current event, which
  // haveEvent confirms.
  auto advance = [&]() {
    if (++cell >= table.count[slot]) {
      cell = 0;
      ++slot;
    }
  };
  // An event before this one in its slot that stays.
  auto keptBefore = [&]() {
    for (int c = 0; c < cell; ++c)
      if (table.ev[slot][c].voice != kRemoved) return true;
    return false;
  };
  auto removedBefore = [&]() {
    for (int c = 0; c < cell; ++c)
      if (table.ev[slot][c].voice == kRemoved) return true;
    return false;
  };
  // An index outside the table still adds an empty entry, so there is one rectangle for each
  // object written.
  auto keepRect = [&](int index) {
    if (!rects) return;
    if (index >= 0 && index < scan->nObjRects) {
      outRects.push_back(scan->objRects[index]);
      outConf.push_back(scan->objConfidence[index]);
    } else {
      outRects.push_back(ObjRect());
      outConf.push_back(0);
    }
  };
  // An added item gets its saved rectangle if it has one. Otherwise it gets the event's, flattened
  // onto the top edge.
  auto insertRect = [&](const int16_t saved[4], int eventIndex) {
    if (!rects) return;
    ObjRect r;
    float conf = 0;
    if (eventIndex >= 0 && eventIndex < scan->nObjRects) {
      r = scan->objRects[eventIndex];
      conf = scan->objConfidence[eventIndex];
      r.y2 = r.y1;
    }
    if (saved[0] || saved[1] || saved[2] || saved[3]) r = ObjRect{saved[0], saved[1], saved[2], saved[3]};
    outRects.push_back(r);
    outConf.push_back(conf);
  };
  // Writes a five-byte item: the low length byte, six more length bits with the voice above them,
  // count and bracket flag, then the stored unit.
  auto putTuplet = [&](const noterestid& e, int eventIndex) {
    if (e.tuplet.tupletCount == 0) return;
    const uint32_t L = e.tuplet.tupletLength;
    out.push_back(0x86);
    out.push_back(uint8_t(L & 0xFF));
    out.push_back(uint8_t(((L >> 8) & 0x3F) | ((e.voice & 3) << 6)));
    out.push_back(uint8_t((e.tuplet.tupletCount & 0x7F) | (e.tuplet.tupletBracket ? 0x80 : 0)));
    out.push_back(e.tuplet.tupletUnit);
    insertRect(e.tuplet.tupletRect, eventIndex);
  };

  for (int32_t at = from; at < to;) {
    const int len = ItemLengthAt(stream.data(), to, at, version);
    if (len <= 0) return -1;
    const uint8_t* item = stream.data() + at;
    const int kind = item[0] & 7;
    const int32_t newAt = from + int32_t(out.size());
    std::vector<uint8_t> bytes(item, item + len);
    bool keep = true;
    if (kind == kItemChord && (item[0] >> 3) == 0) {  // no notes: no object, no rectangle
      out.insert(out.end(), bytes.begin(), bytes.end());
      at += len;
      continue;
    }
    if ((kind == kItemChord && (item[0] >> 3) != 0) || kind == kItemRest) {
      // Chords and rests past the table's last event are copied unchanged.
      if (!haveEvent()) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        keepRect(obj);
        ++obj;
        at += len;
        continue;
      }
      const noterestid& e = table.ev[slot][cell];
      // A removed event takes its tuplet and fingering with it, since both are written only from
      // the event.
      if (e.voice == kRemoved) {
        keep = false;
      } else if (kind == kItemChord) {
        // The same-time bit is set only if an earlier event of the slot stays. Otherwise the first
        // survivor would join the slot before.
        bytes[1] = uint8_t((bytes[1] & 0x02) | (keptBefore() ? 1 : 0) | ((e.durCode & 15) << 2) |
                           ((e.dots & 3) << 6));
        bytes[4] = uint8_t((bytes[4] & ~0x1C) | (e.voice & 3) << 3 | ((e.flags & kGrace) ? 0x04 : 0));
        bytes[3] = uint8_t((bytes[3] & 0x7F) | ((e.flags & kSmall) ? 0x80 : 0));
        const int force = e.stemForce < 0 ? 1 : e.stemForce > 0 ? 2 : 0;
        bytes[2] = uint8_t((bytes[2] & ~0x1C) | ((e.flags2 & kSplitMark) ? 0x04 : 0) | force << 3);
        // The item and the event must both be beamed, so an unbeamed chord keeps its bits.
        if ((bytes[4] & 0x40) && (e.flags & kBeamed)) {
          bool cont = (e.flags & kContinuation) != 0;
          // A chord also counts as continuing when a beam starts on the same side in the slot
          // before. This keeps the two from being written as separate beams.
          if (!cont && slot > 0)
            for (int c = 0; c < table.count[slot - 1]; ++c) {
              const noterestid& p = table.ev[slot - 1][c];
              if ((p.flags & kChord) && (p.flags & kBeamed) && !(p.flags & kContinuation) &&
                  (p.flags & kStemSide) == (e.flags & kStemSide)) {
                cont = true;
                break;
              }
            }
          bytes[4] = uint8_t(cont ? (bytes[4] & 0x7F) : (bytes[4] | 0x80));
        }
        // The tuplet and the fingering go in front of the chord because makeEasyMusic gives them
        // to the next event.
        putTuplet(e, obj);
        if ((e.fingeringFlags & 3) == 3) {
          out.push_back(0x7F);
          out.push_back(5);
          if (version >= 3) out.push_back(0);
          out.insert(out.end(), e.fingering, e.fingering + 5);
          insertRect(e.fingeringRect, obj);
        }
      } else {
        if (!IsMultiBar(item)) {
          if (removedBefore()) bytes[0] &= 0x7F;
          // Larger codes do not fit the item's three bits, so such a rest keeps the length it had.
          if (e.durCode <= 7) {
            bytes[0] = uint8_t((bytes[0] & 0x8F) | (e.durCode & 7) << 4);
            bytes[1] = uint8_t((bytes[1] & ~0x23) | (e.dots & 3) | ((e.flags2 & kRestMark) ? 0x20 : 0));
          }
        }
        bytes[1] = uint8_t((bytes[1] & 0x3F) | (e.voice & 3) << 6);
        putTuplet(e, obj);
      }
      advance();
    } else if (kind == kItemGroup) {
      const int type = (item[0] >> 3) & 15;
      if (type == kGroupTuplet) {
        // Dropped here because putTuplet writes the tuplets still in force from the table.
        keep = false;
      } else {
        // Offsets are stored plus 1. Matches are looked up in the old array and noted in the new
        // one, so a moved offset cannot be matched a second time.
        if (groupOffsets && (type == 1 || type == 2 || type == 14))
          for (int k = 0; k < 5; ++k)
            if (groupOffsets[k] == at + 1) groupNew[k] = newAt + 1;
        // The group takes the voice of the event that follows it, or 0 when that event is removed
        // or there is none.
        int v = 0;
        if (haveEvent() && table.ev[slot][cell].voice != kRemoved) v = table.ev[slot][cell].voice & 3;
        // 0xff 0xff marks a slur still open (its end not yet found): it
        // keeps that mark for the slur measuring.
        const bool open = len > 2 && bytes[1] == 0xFF && bytes[2] == 0xFF;
        if (len > 2 && !open) bytes[2] = uint8_t((bytes[2] & 0x3F) | v << 6);
      }
    } else if (kind == kItemMisc && item[0] == 0x7F) {
      // The old fingering goes; the chord writes it again if it is still wanted.
      keep = false;
    }
    if (keep) {
      out.insert(out.end(), bytes.begin(), bytes.end());
      keepRect(obj);
    }
    ++obj;
    at += len;
  }
  const size_t newLength = stream.size() - size_t(to - from) + out.size();
  if (newLength > maxLength) return -1;
  if (rects) {
    // Objects the old stretch held. The table's total changes by the difference from the new
    // count, and both limits are checked before anything is overwritten.
    const int stretchRects = obj - objIndex;
    const int total = scan->nObjRects - stretchRects + int(outRects.size());
    if (total > kMaxObjRects || objIndex + stretchRects > scan->nObjRects) return -1;
    const int tail = scan->nObjRects - (objIndex + stretchRects);
    // The entries behind the stretch are saved first. If 10 objects become 12, copying the new
    // ones would overwrite the first two of the tail.
    std::vector<ObjRect> tailRects(scan->objRects + objIndex + stretchRects,
                                   scan->objRects + objIndex + stretchRects + tail);
    std::vector<float> tailConf(scan->objConfidence + objIndex + stretchRects,
                                scan->objConfidence + objIndex + stretchRects + tail);
    std::copy(outRects.begin(), outRects.end(), scan->objRects + objIndex);
    std::copy(outConf.begin(), outConf.end(), scan->objConfidence + objIndex);
    std::copy(tailRects.begin(), tailRects.end(), scan->objRects + objIndex + outRects.size());
    std::copy(tailConf.begin(), tailConf.end(), scan->objConfidence + objIndex + outRects.size());
    scan->nObjRects = int16_t(total);
  }
  stream.erase(stream.begin() + from, stream.begin() + to);
  stream.insert(stream.begin() + from, out.begin(), out.end());
  if (groupOffsets) std::copy(groupNew, groupNew + 5, groupOffsets);
  return from + int32_t(out.size());
}

BarTimingState BarTimingState::Start() {
  BarTimingState t;
  for (int v = 0; v < 4; ++v) {
    t.lengths[v] = 0;
    t.count[v] = 0;
    // Negative means that no tuplet is running in the voice.
    t.budget[v] = -1;
  }
  t.whole = false;
  t.present[0] = t.present[1] = 0;
  t.shorter[0] = t.shorter[1] = 0;
  return t;
}

int BarTimingState::LargestCount() const { return *std::max_element(count, count + 4); }

// Adds one slot to the running voice lengths. Voices present are first brought up to a common
// time, then each event adds its duration. Slots must come in order, since the state remembers the
// two before.
void TimeSlot(const SlotTable& table, int s, BarTimingState& state) {
  int* const lengths = state.lengths;
  const noterestid* const ev = table.ev[s];
  const int n = table.count[s];
  int a = 0;
  uint8_t present = 0;
  for (int c = 0; c < n; ++c) {
    const noterestid& e = ev[c];
    // Rests and grace chords do not take part in aligning the voices.
    if (!(e.flags & kChord) || (e.flags & kGrace) || e.voice < 0 || e.voice >= 4) continue;
    const int v = e.voice;
    present = uint8_t(present | 1 << v);
    // The common time comes from voices that sounded in the slot before, or that two slots back
    // were longer than a companion and may still have been sounding.
    if ((state.present[0] | state.shorter[1]) & (1 << v)) a = std::max(a, lengths[v]);
  }
  // With no such voice, the furthest one sets the time.
  if (a == 0) a = *std::max_element(lengths, lengths + 4);
  // A voice entering late starts where the others are: if voice 0 stands at 512 and voice 1 first
  // appears beside it, voice 1 goes from 0 to 512.
  for (int v = 0; v < 4; ++v)
    if ((present & (1 << v)) && lengths[v] < a) lengths[v] = a;
  // This slot as the next slots look back at it.
  uint8_t nonGrace = 0, shorter = 0;
  const noterestid* first[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int c = 0; c < n; ++c) {
    const noterestid& e = ev[c];
    if (e.voice < 0 || e.voice >= 4) continue;
    const int v = e.voice;
    // Grace events count here although they add no time.
    ++state.count[v];
    if (e.flags & kGrace) continue;
    if (!first[v]) first[v] = &e;
    nonGrace = uint8_t(nonGrace | 1 << v);
    // The whole sounding length is added at the first member, and the budget holds the written
    // lengths still to come. Three events of 128 with stored unit 15 and length 32 add 256 at once
    // and set a budget of 16 * 8 * 3 = 384.
    if (e.tuplet.tupletCount != 0) {
      state.budget[v] = (e.tuplet.tupletUnit + 1) * 8 * e.tuplet.tupletCount;
      lengths[v] += int(e.tuplet.tupletLength) * 8;
    }
    // Members use up the budget without adding time: 384, 256, 128, 0, then back to -1. One that
    // overshoots leaves it negative, which ends the tuplet too.
    if (state.budget[v] < 0) {
      lengths[v] += e.duration;
    } else if (state.budget[v] > 0) {
      state.budget[v] -= e.duration;
      if (state.budget[v] == 0) state.budget[v] = -1;
    }
    if (e.duration >= 1024) state.whole = true;
  }
  // Clearing the lowest set bit leaves something only when at least two voices are present.
  if (nonGrace & (nonGrace - 1))  // two voices or more
    for (int v = 0; v < 4; ++v) {
      if (!first[v]) continue;
      for (int c = 0; c < n; ++c) {
        const noterestid& o = ev[c];
        if (!(o.flags & kGrace) && o.voice >= 0 && o.voice < 4 && o.voice != v &&
            o.duration < first[v]->duration) {
          shorter = uint8_t(shorter | 1 << v);
          break;
        }
      }
    }
  // The older entry is saved before the newer one is replaced.
  state.present[1] = state.present[0];
  state.shorter[1] = state.shorter[0];
  state.present[0] = nonGrace;
  state.shorter[0] = shorter;
}

// Starts from fresh state, so the same table gives the same lengths each time. The answer tells
// whether a timed event of 1024 or more occurs.
bool barTiming(const SlotTable& table, int lengths[4], int* largestCount) {
  BarTimingState state = BarTimingState::Start();
  for (int s = 0; s < table.slots; ++s) TimeSlot(table, s, state);
  std::copy(state.lengths, state.lengths + 4, lengths);
  if (largestCount) *largestCount = state.LargestCount();
  return state.whole;
}

// Gives the length shared by the voices in use, 0 when all are empty and -1 when they differ. With
// `expected` at -1 the first voice in use sets the length.
int equalVoiceTiming(const int lengths[4], int expected) {
  int ref = expected;
  bool any = false;
  for (int v = 0; v < 4; ++v) {
    if (lengths[v] == 0) continue;
    if (!any && ref == -1) ref = lengths[v];
    any = true;
    if (lengths[v] != ref) return -1;
  }
  return any ? ref : 0;
}

// With a known length, the sum of the distances to it. Otherwise the voice furthest from the
// others decides: 1024, 768 and 1024 give 256, 512 and 256, so 512.
int differenceInVoiceTiming(const int lengths[4], int expected) {
  if (expected != -1) {
    int sum = 0;
    for (int v = 0; v < 4; ++v)
      if (lengths[v]) sum += std::abs(lengths[v] - expected);
    return sum;
  }
  int best = 0;
  for (int v = 0; v < 4; ++v) {
    if (!lengths[v]) continue;
    int sum = 0;
    for (int w = 0; w < 4; ++w)
      if (w != v && lengths[w]) sum += std::abs(lengths[v] - lengths[w]);
    best = std::max(best, sum);
  }
  return best;
}

// Empty voices are left out, so a bar with none in use also gives 0; the search discards such a
// bar before comparing.
int maxVoiceTimingDifference(const int lengths[4], int barLength) {
  int best = 0;
  for (int v = 0; v < 4; ++v)
    if (lengths[v]) best = std::max(best, std::abs(barLength - lengths[v]));
  return best;
}

int sumOfVoiceTiming(const int lengths[4]) { return lengths[0] + lengths[1] + lengths[2] + lengths[3]; }

// Once the first voice fills the bar exactly, shorter voices are taken to lack just their rests
// and are set to the full length. One voice that runs over stops this for all of them.
void equaliseMissingRests(int lengths[4], int barLength) {
  if (lengths[0] != barLength) return;
  for (int v = 1; v < 4; ++v)
    if (lengths[v] > barLength) return;
  for (int v = 1; v < 4; ++v)
    if (lengths[v] > 0) lengths[v] = barLength;
}

// The unit is stored less 1, as TimeSlot and validateTuplets expect. A zero rectangle makes
// insertRect fall back on the event's own.
void addEasyTuplet(noterestidTuplet& t, int n, int unitLength, int tupletLength, int endSlot,
                   bool bracket) {
  t.tupletCount = uint8_t(n);
  t.tupletLength = uint32_t(tupletLength);
  t.tupletUnit = uint8_t(unitLength - 1);
  t.tupletEndSlot = uint32_t(endSlot);
  t.tupletBracket = bracket;
  std::fill(t.tupletRect, t.tupletRect + 4, int16_t(0));
}

// Tells whether the event lies inside a tuplet begun by another event of its voice in this slot or
// an earlier one. Its own tuplet does not count, nor does a removed event.
bool tupletExistsAt(const SlotTable& table, int slot, int cell) {
  if (slot < 0 || slot >= table.slots || cell < 0 || cell >= table.count[slot]) return false;
  const int v = table.ev[slot][cell].voice;
  if (v == kRemoved) return false;
  for (int s = 0; s <= slot; ++s)
    for (int c = 0; c < table.count[s]; ++c) {
      if (s == slot && c == cell) continue;
      const noterestid& e = table.ev[s][c];
      if (e.voice == v && e.tuplet.tupletCount != 0 && int(e.tuplet.tupletEndSlot) >= slot) return true;
    }
  return false;
}

// Finds the time signature in force before system `systems` by walking each stave's stream. The
// outputs are written only when one is found, so callers keep their defaults otherwise.
bool calcStaveTimeSig(int systems, int* beats, int* beatCode, int* barLength, bool readingPage) {
  const int version = CurrentScoreVersion.load();
  // The score's own stave count for its streams: the page being read may
  // have added staves the score does not hold yet.
  const int streams =
      std::min(readingPage ? readScan.nScoreStaves : openScan.nScoreStaves, int(kManSlots));
  bool found = false;
  // The signature of the latest system wins across staves. Equal systems also replace, so within
  // one system the last one met is used.
  int lastSystem = -1;
  for (int s = 1; s < streams; ++s) {
    const uint8_t* data = readingPage ? manuscriptAreaT[s] : manuscriptArea[s];
    const int32_t length = readingPage ? manuscriptPtrT[s] : manuscriptPtr[s];
    if (!data) continue;
    int system = 0;
    for (int32_t at = 0; at < length && system < systems;) {
      const int len = ItemLengthAt(data, length, at, version);
      if (len <= 0) break;
      if (data[at] == kEndOfLine) {
        ++system;
      } else if ((data[at] & 7) == kItemTimeSig && len >= 2 && !(data[at + 1] & 0x80) &&
                 system >= lastSystem) {
        lastSystem = system;
        *beats = data[at] >> 3;
        *beatCode = data[at + 1] & 7;
        *barLength = (*beats << *beatCode) << 3;
        found = true;
      }
      at += len;
    }
  }
  return found;
}

}  // namespace rhythm
