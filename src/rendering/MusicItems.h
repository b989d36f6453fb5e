// The notes, rests and groups of the page drawing pass: their handlers and
// the state they keep open while a stave is walked (beam channels, group
// slots, tuplets). Private to the rendering library.
#ifndef TALLOWMERE_RENDERING_MUSICITEMS_H
#define TALLOWMERE_RENDERING_MUSICITEMS_H

#include <cstdint>

#include "rendering/BeamGeometry.h"
#include "rendering/Curves.h"
#include "rendering/PassState.h"

// Colour index of the second-voice and later channels when channels are
// shown.
constexpr int VCol1 = 60;
// Colour of the dotted lines that join a selected group to its chord.
constexpr int attachmentcol = 11;

// Chooses the colour of the rhythm parts (stems, flags, dots, beams, rests,
// time signatures) of stave slot `slot`: on a tablature stave whose rhythm
// is not printed, hiddenColour and map a, else colour and map b. Selects it,
// stores the map in *out (when out is set) and answers it.
int SetHiddenGuitarColour(int slot, int hiddenColour, int colour, const char* a, const char* b,
                          const char** out);

// Note positions of the selected chord, for the editor: x of each position's
// head, the depth of each position 0..31, the chord's x and the ledger
// extent.
extern int ednotexs[32];
extern int ednoteys[32];
extern int ednotex;
extern int edledgerx1;
extern int edledgerx2;

namespace music {

struct BeamChannel {
  double x[kBeamChords];
  double y[kBeamChords];
  int levels[kBeamChords];
  int colour[kBeamChords];
  bool down[kBeamChords];
  bool hidden[kBeamChords];
  int count;
  bool right;  // hook direction of a group of one
  int markX[kBeamMarks];
  int markY[kBeamMarks];
  int markCode[kBeamMarks];
  int marks;
};
constexpr int kChannels = 8;
BeamChannel& Channel(int c);

struct GroupSlot {
  int type = -1;  // -1 free
  int length = 0;
  int elapsed = 0;
  bool started = false;
  int byte3 = 0, byte4 = 0;
  int colour = 7;
  int entry = 0;   // drawn-object entry reserved for the group
  int object = 0;  // scan object of the group
  int startX = 0, startY = 0;
  int chordX = 0;
  int32_t chordOffset = 0;
  // Hairpins (types 274 crescendo, 275 diminuendo): start x from the chord,
  // length, start and end depths below the stave middle, opening.
  int hairX = 0, hairLength = 0, hairStart = 0, hairEnd = 0, hairOpening = 0;
};
constexpr int kGroupSlots = 8;

// Open groups and tuplets of one stave slot (slurs carry into the next
// system).
struct StaveGroups {
  GroupSlot slots[4][kGroupSlots];
  TupletVoices tuplets;
  bool tupletThisBar[4] = {};
};
StaveGroups& Groups(int slot);

// What a chord leaves for the marks, the groups and the next chord.
struct ChordPlace {
  int x = 0;         // chord x
  int stemX = 0;
  int centre = 0;    // head centre
  int top = 0, bottom = 0;  // box depths
  int topNote = 0, lowNote = 0;  // depths of the highest and lowest notes
  int topByte = 0, lowByte = 0;  // their note bytes
  bool down = false;
  bool beamed = false;
  bool tab = false;
  int value = 5;
  int voice = 0;
  int notes = 0;
  int crowded = 0;  // notes with another within one position
};

// Rhythm parts are drawn on this stave.
bool RhythmDrawn(const pagepass::PassState& st);
// Depth of a note byte on the stave walked, from reference top r.
int NoteDepth(const pagepass::PassState& st, int r, uint8_t note);

// The handlers.
void StartWalk(pagepass::PassState& st);
void Chord(pagepass::PassState& st, const uint8_t* item, int len, int32_t offset);
void Rest(pagepass::PassState& st, const uint8_t* item, int32_t offset);
void Group(pagepass::PassState& st, const uint8_t* item, int32_t offset);
// At a barline (tuplets still open are drawn) and a system end (ties drawn
// to its end, beams drawn, tuplets drawn).
void AtBarline(pagepass::PassState& st);
void AtSystemEnd(pagepass::PassState& st, int32_t offset);

// Marks of the chord (stacked outwards from place.top / place.bottom,
// which they move); stem-side marks of a beamed chord wait in its channel.
void ChordMarks(pagepass::PassState& st, const uint8_t* item, ChordPlace& place, int channel);
// Open groups at a chord, before its heads, and the tuplet after it.
void GroupsAtChord(pagepass::PassState& st, const uint8_t* item, const ChordPlace& place,
                   int32_t offset);
void TupletAfter(pagepass::PassState& st, int voice, int duration, int recordLeft, int recordRight);
// Open groups of a rest's voice advance; groups of types 10 and 12 start
// and end at it.
void GroupsAtRest(pagepass::PassState& st, int voice, int duration, int x, int depth,
                  int32_t offset);
// A fingering item leaves its numbers for the next chord of the stave, which
// writes them beside its box (from x1 to x2) and completes the item's record.
void PendingFingering(pagepass::PassState& st, const uint8_t* item, int len);
void DrawFingering(pagepass::PassState& st, int x1, int x2);
// A crescendo or diminuendo item opens a hairpin slot in the first free
// slot of any voice; the next chord of the stave draws it.
void OpenHairpin(pagepass::PassState& st, const uint8_t* item, int len);
// Draws and empties a beam channel.
void FlushChannel(pagepass::PassState& st, int c);

// Durations: for groups 1 << v, for tuplets 8 << v, each plus half as much
// again per dot.
int GroupUnits(int value, int dots);

}  // namespace music

#endif
