// Overlap clean-up of a stave group: the finders of a system claim the same
// ink twice (a head read from two staves, a rest read as two crotchets, a
// barline crossed by stems, a symbol on a head); these passes settle which
// reading stays before the group's items are written.
//
// All passes work on the group's arrays in place and delete by moving the
// later records down. Only live records take part (notes with `dodgy` and
// symbols with `dubiousness` at most 5). Heads from the engine (`bonus`
// 100 or more) are never deleted; an engine symbol goes only as a rest that
// meets a note or as a key accidental that follows a deleted clef.
#ifndef TALLOWMERE_READING_TASK_GROUPOVERLAPS_H
#define TALLOWMERE_READING_TASK_GROUPOVERLAPS_H

#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// Objects of the general pass: a type and an index into its list.
enum : int {
  kObjSymbol = 1,
  kObjHead = 2,
  kObjStem = 3,
  kObjNone = 4,    // a note's place without a box
  kObjDots = 5,
  kObjItem = 6,    // an attached item, counted through all notes in order
};
constexpr int kNoBox = -65536;

// The box of an object (kNoBox in all four when it has none). `noteCount`
// bounds the walk to an item.
void getObjectCoords(const note* notes, int noteCount, const symbol* symbols, const stave* staves, int n, int g,
                     int type, int index, int* x1, int* x2, int* y1, int* y2);
// Doubt of an object: lower is surer.
int getDodgyofObject(const note* notes, const int* noteCount, const symbol* symbols, const int* symbolCount,
                     const stave* staves, int n, int g, int type, int index);
bool ObjectsOverlap(const note* notes, int noteCount, const symbol* symbols, const stave* staves, int n, int g,
                    int typeA, int indexA, int typeB, int indexB);
int getNumofObjects(const note* notes, const int* noteCount, const int* symbolCount, int type);
// The object's `stave` field (an item: that of its note).
int getStaveNum(const note* notes, int noteCount, const symbol* symbols, int type, int index);
bool compatibleStaves(const note* notes, int noteCount, const symbol* symbols, int typeA, int indexA, int typeB,
                      int indexB);
// Deletes an object: a head its whole note, an item from its note, a symbol
// from the list (a clef or code 56 with the key accidentals that follow it
// up to the next clef of its stave). Stems, dots and type 4 belong to their
// note: nothing changes. `index` and `otherIndex` (an object of
// `otherType`) are kept pointing at the same objects (-1 when deleted);
// `count` and `otherCount` are the counts of the two types, refreshed.
void removeObject(note* notes, int* noteCount, symbol* symbols, int* symbolCount, int type, int* index,
                  int otherType, int* otherIndex, int* count, int* otherCount);

// The general pass over the type pairs.
void removeObjectOverlaps(const stave* staves, int n, note* notes, int* noteCount, symbol* symbols,
                          int* symbolCount, int g);
// A head on a ledger line between two staves read by both: one copy goes.
void removeDoubleNotes(note* notes, int* noteCount, const stave* staves, int n, int g, bool stemTest);
// A single barline whose stave height stems cover for 8 of 16 bands goes.
void removeBarlineNoteOverlaps(note* notes, int* noteCount, symbol* symbols, int* symbolCount, const stave* staves,
                               int n, int g);
// A rest that meets a note goes; a crotchet rest read as two crotchets a
// space apart with opposite stems keeps the rest and loses the heads.
void removeBadCrotchets(note* notes, int* noteCount, symbol* symbols, int* symbolCount, const stave* staves, int n,
                        int g);
// Small heads lying on symbols go.
void removeSmallNotesOverlappingSymbols(note* notes, int* noteCount, symbol* symbols, int* symbolCount,
                                        const stave* staves, int n, int g);
// Rests sounding with notes are flagged and moved just right of them.
void setSymbolSameTimeFlags(symbol* symbols, int* symbolCount, note* notes, int* noteCount);
// Slurs wholly above the page's titles or below its lowest lyrics are
// discarded.
void deleteStrangeSlurs(slurtie* slurs, int* slurCount, text16* shorts, int* shortCount, text256* longs,
                        int* longCount);

#endif
