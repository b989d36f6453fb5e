// Building a read page: one stave group (one system) of recognition records
// at a time into the item streams of the page being read (the reading set
// of the manuscript store), and finishing the page once its last group is
// in. Runs on the reading task.
#ifndef TALLOWMERE_DOCUMENT_PAGEBUILD_PAGEBUILDER_H
#define TALLOWMERE_DOCUMENT_PAGEBUILD_PAGEBUILDER_H

#include <cstdint>
#include <vector>

#include "document/ItemCodec.h"
#include "document/pagebuild/SymbolPath.h"
#include "document/pagebuild/TextRecords.h"
#include "reading/PageRecords.h"

// Preferences page building follows: two placeholder time signatures before
// each stave's first note or rest (and the time-signature pass of page
// finishing), tuplets drawn with a bracket, and the handwritten reading mode.
extern bool AdvancedCorrection;
extern bool BracketTuplets;
extern bool g_ReadingUsingHNP;
// Set once a group of the page has been built.
extern bool readsome;

// Appends stave group [first, end) of the page's staves (readScan, readPage)
// to the reading set's streams: slots 1 to N-1 (N from readScan) and the
// page texts into slot 0, each slot 1-12 closed by an end-of-line marker.
// Emitted records are marked (symbols dubiousness 10, notes dodgy 10, texts
// type 255). False when a stream cannot grow (what was written stays) or the
// page has no resolution. The slur and hairpin arrays are bounded by their
// capacities (kSlurCapacity, kHairpinCapacity).
bool MakeInternalFormat(symbol* symbols, int symbolCount, note* notes, int noteCount,
                        slurtie* slurs, hairpin* hairpins, text16* shortTexts, int& shortCount,
                        text256* longTexts, int& longCount, guitarframe* frames, int& frameCount,
                        stave* staves, int first, int end);
// The same with every array's count known.
bool MakeInternalFormat(PageArrays& page, PageTexts& texts, const stave* staves, int first,
                        int end);

// Settles the page's slurs: measures them, turns those that join two equal
// chords into ties and drops the rest. Returns 1.
int FinishPage();

// The slur passes over one slot's stream (bytes [from, to) or [from,
// length)); every item is rewritten in place through the item codec.
void setSTTiming(uint8_t* stream, int32_t from, int32_t& length);
void setSlurs(uint8_t* stream, int32_t from, int32_t to, int slot);
void invalidateSlurs(uint8_t* stream, int32_t from, int32_t to);

// Sorts note bytes first..last of the chord item at `chord` ascending, by
// position (mode 0 and 2) or by string (mode 1); other modes leave it.
void sortNotes(uint8_t* chord, int first, int last, int mode);
void SortNoteBytes(std::vector<uint8_t>& notes, int mode);

namespace pagebuild {

// Items of one slot of one group while they are built, with the trackers of
// its open tuplets and slurs.
struct TupletTrack {
  int32_t open = -1;  // offset where the tuplet item goes, -1 none
  int rect = 0;       // rectangle index at that point
  int count = 0;
  int length = 0;     // notated, 128ths
  int32_t text = -1;  // short text holding the tuplet number
  // A tuplet the engine read (its chords carry its id): `engineCount` notes
  // in the time of `engineNormal`, the first note's box for its rectangle.
  int engineId = 0;
  int engineCount = 0, engineNormal = 0;
  int box[4] = {0, 0, 0, 0};
};
struct SlurTrack {
  int32_t at = -1;  // offset of the slur item, -1 free
  int slur = -1;
  int chords = 0;
};

struct GroupBuild {
  SlotBuild b;
  PageArrays* page = nullptr;
  PageTexts* texts = nullptr;
  int shift = 1;          // SlightShift of the stave
  double halfGap = 1.0;   // half the line spacing, pixels
  double toMm = 0.0, toPoint2mm = 0.0;
  int kind = 0;           // the stave's kind: 0 five lines, 1 tablature, 2 fewer
  TupletTrack tuplets[4];
  SlurTrack slurs[4];
};

// Writes the chord of note n and its attachments, fingering, diagrams and
// texts; `sameTime` is the result carried from the chord before (0 none).
// Answers the note that starts the next chord at once (a chord sounding with
// this one), or -1, with *carry the result to hand on.
int ChordPath(GroupBuild& g, int n, int sameTime, int* carry);
// Closes voice v's tuplet candidate: its item goes in where the group began
// when the voice holds a tuplet number that names the group's note count.
void sealTuplet(GroupBuild& g, int voice);
void SealAllTuplets(GroupBuild& g);
// The pedal or ornament item of an attachment 208-215 and its rectangle;
// the referenced text is marked used.
void MakeFloatingSymbol(GroupBuild& g, int code, int32_t textRef, const appenditure& item);
// The start attachments of rest symbol k (tuplets and floating symbols),
// written before its item, and its chord diagrams and texts after.
void RestStartAttachments(GroupBuild& g, int k);
void RestDiagramsAndTexts(GroupBuild& g, int k);
// Short, then long page texts of types 1-4, 17 and 18 into slot 0; false
// when slot 0 cannot grow.
bool WritePageTexts(PageTexts& texts, double toPoint2mm, readscanattr* page);

// Rectangle at index `at`, later ones moving up (the last one falls off a
// full list, so earlier rectangles keep matching their items).
void InsertObjectRect(readscanattr* page, int at, int left, int right, int top, int bottom);

}  // namespace pagebuild

#endif
