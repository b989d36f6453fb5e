// Notes moving into another voice. On a normal stave the notes of one
// voice that sound at one time are one chord, and different voices are
// different chords; these two keep it so around a voice change made on the
// keypad and a chord inserted by a click. Tablature staves keep every
// chord as its own item and are left alone.
// Main thread only, inside the edit operations.
#ifndef TALLOWMERE_EDITOR_VOICECHANGE_H
#define TALLOWMERE_EDITOR_VOICECHANGE_H

// Set to -1 by a join that removed entries of the multi-selection: the
// keypad's loop over the multi-selection steps back by it.
extern int MultSelAdjustment;

// Before a voice change of the edited chord is stored: when only some of
// its notes are selected, the others stay behind in a new chord of the old
// voice after it (with its rectangle), and the edit block is cut down to
// the selected notes (all flagged, the stem down for voices 1 and 3), to be
// stored over the edited chord in the new voice. Nothing when every note
// is selected, or editrectn names no chord of a normal stave.
void handleNoteVoiceChange_NoteSplitting();
// After a chord was stored in a voice: in the time slot of editrectn every
// set of chords of one voice becomes one chord at the place of its
// earliest member, the notes sorted lowest first. A pair whose notes would
// be more than 31 stays unmerged. editrectn and the edit block end on the
// chord that carries the edited notes.
void handleNoteVoiceChange_NoteJoining();

#endif
