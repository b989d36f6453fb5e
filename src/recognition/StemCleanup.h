// Stem and chord clean-up of the note value finder: the passes that cut and
// remove wrongly measured stems (a chord's shared stem measured from every
// head, barlines through heads, stems on the unusual side that belong to a
// neighbour), turn stemmed semibreves into minims, and make the heads of one
// chord agree on value, beaming and doubt; with the chord tests the other
// recognisers share.
//
// Every pass works in place on the page's note array. A head is live while
// its `dodgy` is at most 5; a stem k (0 up-left, 1 up-right, 2 down-left,
// 3 down-right) is present when its `tailLen` reaches `MinTailLen`.
// `tailX[k][0]` is the stem's offset byte, `tailX[k][1]` its unbroken steps
// + 1. Notes name their stave by its place in the stave group; `group` is
// the page index of the group's first stave. Passes marked "own stems"
// leave the engine's heads (bonus 100 or more) alone unless they are
// semibreves, while `g_UseVardenStems` is set.
#ifndef TALLOWMERE_RECOGNITION_STEMCLEANUP_H
#define TALLOWMERE_RECOGNITION_STEMCLEANUP_H

#include "reading/PageRecords.h"

// The measures of the stave a note stands on.
struct NoteStave {
  int s = -1;          // page stave index
  int S = 1;           // SlightShift
  int sm = 1;          // smSlightShift
  int gapInt = 1;      // line spacing, rounded
  float hg = 0.5f;     // half the line spacing
};
// The page stave of place `staveInGroup` in the group starting at page
// stave `group` (-1 when the group has no such stave).
int StaveOfGroup(const stave* staves, int nStaves, int group, int staveInGroup);
// False when the note's stave is not in the group.
bool MeasureNoteStave(const stave* staves, int nStaves, int group, int staveInGroup, NoteStave* out);

// The measures of a group's staves, taken once for a pass.
class GroupMeasures {
 public:
  GroupMeasures(const stave* staves, int nStaves, int group) : staves_(staves), n_(nStaves), group_(group) {}
  // Null when the group has no such stave.
  const NoteStave* of(int staveInGroup);
  // SlightShift of a stave of the group (1 when it has none).
  int S(int staveInGroup) {
    const NoteStave* m = of(staveInGroup);
    return m ? m->S : 1;
  }

 private:
  static constexpr int kSlots = 32;
  const stave* staves_;
  int n_, group_;
  NoteStave m_[kSlots];
  signed char state_[kSlots] = {};  // 0 not measured, 1 measured, -1 none
};

// Chord tests; both answer "not one chord" for heads of different staves.
// sameChord: aligned heads with the same stem side, or a left head with its
// stem right touching a right head with its stem left.
bool sameChord(const note* notes, const stave* staves, int nStaves, int group, int a, int b);
// The same test with the stave's tolerance S given.
bool sameChordHeads(const note& a, const note& b, int S);
// 1 aligned heads on one stem; 2 or 3 a second on either side of one stem
// (3 when b is the right head, 2 when it is the left); 0 otherwise.
int sameChord2(const note* notes, const stave* staves, int nStaves, int group, int a, int b);
// The same test with the stave's tolerance S given.
int sameChord2Heads(const note& a, const note& b, int S);

// Passes of the note value finder, in the order it runs them.
void FNVconvertSBreves(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVdeletebadstagtails(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVdeldodgys(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVdelbarliners(note* notes, int* count, const symbol* symbols, const int* nSymbols, const stave* staves,
                     int nStaves, int group);
void FNVshortentails(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVdeldoubles(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVdeldodgys2(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVdeldoubles2(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVequalisechords(note* notes, int* count, const stave* staves, int nStaves, int group);
void FNVequalisetaildirections(note* notes, int* count, const stave* staves, int nStaves, int group);

// Further clean-up steps the finder does not run.
// Heads far outside their stave lose stems that reach the neighbouring stave.
void FNVdelbadstavetails(note* notes, int* count, const stave* staves, int nStaves, int group);
// Stems are cut where they run into a symbol (barlines excepted).
void FNVdeletesymboltails(note* notes, int* count, const symbol* symbols, const int* nSymbols,
                          const stave* staves, int nStaves, int group);
// Stemless heads give their chord neighbours a shortest stem.
void FNVaddchordtails(note* notes, int* count, const stave* staves, int nStaves, int group);
// Down-right and up-left stems go unless a head of the same kind stands
// beside them.
void FNVremovenonstags(note* notes, int* count, const stave* staves, int nStaves, int group);
// Another live head of note i's stave and type has its x1 within
// [x1 + from, x1 + to].
bool notePresent(const note* notes, const int* count, int i, const stave* staves, int nStaves, int group,
                 int from, int to);
// Of two overlapping heads on neighbouring staves, the one further from the
// middle of its own stave is removed.
void FNVdelstaveoverlaps(note* notes, int* count, const stave* staves, int nStaves, int group);

#endif
