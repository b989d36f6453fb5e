// Voice assignment of a stretch of one stave stream: rules per time slot
// (stem direction, vertical order), then a bounded search that moves beam
// groups and lone events between the two main voices until the voices'
// lengths agree with each other and with the bar.
#ifndef TALLOWMERE_READING_RHYTHM_VOICES_H
#define TALLOWMERE_READING_RHYTHM_VOICES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reading/rhythm/TimeSlots.h"

// "Read in one voice only".
extern bool OneVoice;

namespace rhythm {

// The search's working storage: the best assignment, the rule passes' own
// tables and each level's measures (made once, kept from bar to bar). Entry
// points hold a scope while they run; without one the search does nothing.
struct VoiceScratch;
class VoiceScratchScope {
 public:
  VoiceScratchScope();
  ~VoiceScratchScope();
  VoiceScratchScope(const VoiceScratchScope&) = delete;
  VoiceScratchScope& operator=(const VoiceScratchScope&) = delete;
  bool Ok() const { return m_Made; }

 private:
  bool m_Made = false;
};

int concurrentVoices(const noterestid* events, int count);
bool isSingleVoiceNote(const noterestid* events, int count);

// Copies the slots in use only (the rest of `to` is left as it was).
void CopyTable(SlotTable& to, const SlotTable& from);

// Assigns voices in place; may split slots (the split mark). `stave` is the
// stream number (tablature staves take one voice). False when working
// storage could not be had (the table unchanged).
bool setVoicesMeat(SlotTable& table, int beats, int beatCode, int stave);
void recurseVoices(const SlotTable& table, int startSlot, int depth);
// The earlier single-pass form, in place.
void setVoicesMeat_OLD(SlotTable& table, int beats, int beatCode, int stave);

// Builds the table of [from, to), assigns voices and writes it back; answers
// the new end of the stretch (shorter when a tuplet item stood with no event
// after it), or `to` when nothing was changed (no storage, no room).
int32_t setVoices(std::vector<uint8_t>& stream, int32_t from, int32_t to, int version, int objIndex,
                  readscanattr* scan, int beats, int beatCode, int stave, size_t maxLength);

}  // namespace rhythm

#endif
