// The time-slot table of a stretch of one stave stream (as a rule one bar):
// every chord or rest becomes one event, events that sound together share a
// slot, and the voice and rhythm corrections rework the table before it is
// written back into the stream.
//
// Time is counted in 1/1024 of a whole note; tuplet lengths and units in
// 1/128. A time signature is (beats, beat code), beat code being the
// duration code of one beat; (-1, -1) with bar length -1 is unknown.
#ifndef TALLOWMERE_READING_RHYTHM_TIMESLOTS_H
#define TALLOWMERE_READING_RHYTHM_TIMESLOTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct readscanattr;

namespace rhythm {

constexpr int kSlots = 256;
constexpr int kCells = 4;
constexpr int kRemoved = 4;  // the voice of an event to be taken out

// Event flags.
constexpr uint8_t kChord = 0x01;
constexpr uint8_t kStemmed = 0x02;
constexpr uint8_t kSmall = 0x04;
constexpr uint8_t kGrace = 0x08;
constexpr uint8_t kStemAsWritten = 0x10;
constexpr uint8_t kContinuation = 0x20;  // beamed, not the first of its beam
constexpr uint8_t kBeamed = 0x40;
constexpr uint8_t kStemSide = 0x80;      // effective stem direction
// Event flags2.
constexpr uint8_t kAttached = 0x01;   // a text, hairpin or fingering belongs to it
constexpr uint8_t kSplitMark = 0x02;
constexpr uint8_t kRestMark = 0x04;

struct noterestidTuplet {
  uint32_t tupletLength = 0;    // sounding length, 1/128
  uint32_t tupletEndSlot = 0;
  uint8_t tupletCount = 0;      // n; 0 when no tuplet starts here
  uint8_t tupletUnit = 0;       // written value of one note in 1/128, less 1
  int16_t tupletRect[4] = {0, 0, 0, 0};  // left, right, top, bottom
  bool tupletBracket = false;
};

struct noterestid {
  int16_t voice = 0;
  int32_t duration = 0;
  int16_t top = 0;
  int16_t bottom = 0;
  int16_t durCode = 0;
  int16_t dots = 0;
  uint8_t flags = 0;
  uint8_t flags2 = 0;
  uint8_t lowPos = 0;
  uint8_t highPos = 0;
  int8_t stemForce = 0;
  noterestidTuplet tuplet;
  uint8_t fingering[5] = {0, 0, 0, 0, 0};
  int16_t fingeringRect[4] = {0, 0, 0, 0};
  uint8_t fingeringFlags = 0;  // bit 0 present, bit 1 written back
};

// 256 slots of up to four events, the events of a slot in stream order.
struct SlotTable {
  noterestid ev[kSlots][kCells];
  int count[kSlots];
  int slots = 0;
  void Clear();
};

int calcDuration(int code, int dots);
// The sounding length of n notes of a written total length.
int TupletDuration(int n, int length);

// Fills the table from the items at [from, to) of a stream; `objIndex` is
// the rectangle index of the stretch's first item in `scan`, -1 for none.
// Filling stops at an event that would need a 257th slot; answers false
// then (the table holds what came before it).
bool makeEasyMusic(const uint8_t* stream, int32_t from, int32_t to, int version, int objIndex,
                   const readscanattr* scan, SlotTable& table);

// Writes the table back over [from, to) of `stream` and answers the new end
// of the stretch. The stream may grow to at most `maxLength` bytes, and the
// rectangle table of `scan` to its room: when either would be exceeded, or
// the stretch does not walk, nothing changes and the answer is -1.
// `groupOffsets` (four entries and a spare, 0 = none) hold offsets plus one
// of slur and tie items that the caller follows; they move with the items.
int32_t setEasyMusic(std::vector<uint8_t>& stream, int32_t from, int32_t to, int version,
                     const SlotTable& table, int objIndex, readscanattr* scan,
                     int32_t* groupOffsets, size_t maxLength);

// Voice lengths at the end of the stretch and the largest event count of a
// voice; true when an event of a whole note or longer occurs.
bool barTiming(const SlotTable& table, int lengths[4], int* largestCount);

// What `barTiming` has counted after some slots. A slot's step reads only
// that slot and the two before it, so a search that changes slots from s on
// can keep the timing after slot s - 1 and measure on from there.
// (Plain, so a search's arrays of them cost nothing to make: a count starts
// from `Start()`.)
struct BarTimingState {
  int lengths[4];
  int count[4];
  int budget[4];
  bool whole;
  // Of the slot before and the one before that (bit v for voice v): a
  // non-grace event of the voice stands there; and, in `shorter`, another
  // voice's non-grace event there is shorter than the voice's first one.
  uint8_t present[2];
  uint8_t shorter[2];
  static BarTimingState Start();
  int LargestCount() const;
};
void TimeSlot(const SlotTable& table, int slot, BarTimingState& state);

int equalVoiceTiming(const int lengths[4], int expected);
int differenceInVoiceTiming(const int lengths[4], int expected);
int maxVoiceTimingDifference(const int lengths[4], int barLength);
int sumOfVoiceTiming(const int lengths[4]);
void equaliseMissingRests(int lengths[4], int barLength);

void addEasyTuplet(noterestidTuplet& t, int n, int unitLength, int tupletLength, int endSlot,
                   bool bracket);
bool tupletExistsAt(const SlotTable& table, int slot, int cell);

// The time signature in force within the first `systems` systems of the
// page being read (`readingPage`) or of the score: the latest system's
// wins. False, outputs untouched, when none is found.
bool calcStaveTimeSig(int systems, int* beats, int* beatCode, int* barLength, bool readingPage);

}  // namespace rhythm

#endif
