// The keypad's edits: a pressed keypad button applied to the edit item or
// to every item of a multi-selection (note value, dots, rest or chord,
// articulations, grace notes, head shape, accidentals, beams, stem, voice,
// the tie that starts at a chord), or, with nothing selected, the keypad's
// placing mode; and the keypad's state kept in step with the edit item.
// The lit flags, pages and voice are rendering/KeypadState.h's.
//
// Keypad button numbers: grid button k (0-17) of the page shown is n = k +
// 10, the voice buttons 1-4 are n = 5 to 8, n = 9 counts as a voice
// button. Codes: those of CavGrids; -1 applies every lit button at once
// (placing clicks), -2 a voice button.
// Main thread only.
#ifndef TALLOWMERE_EDITOR_KEYPAD_H
#define TALLOWMERE_EDITOR_KEYPAD_H

#include "rendering/KeypadState.h"

// What the keypad's state asks of the palette window; each may be null.
struct KeypadHooks {
  // The page shown again from CavButtOn.
  void (*showPage)(int page) = nullptr;
  // The voice buttons drawn again for CavVoice (it was oldVoice).
  void (*voiceShown)(int oldVoice) = nullptr;
  // Every pressed grid button released and drawn again.
  void (*releaseGrid)() = nullptr;
};
extern KeypadHooks g_KeypadWindows;

// Applies keypad button n of page `mode`: to every item of a
// multi-selection (one undo step, toggling only what the code names), to
// the edit item (one undo step), or with nothing selected starts the
// keypad's placing mode. Buttons up to 4 and button 10 do nothing here.
void DoCavEdit(int mode, int n);
// Edits the edit item (a chord, rest or group; anything else: nothing)
// from the lit buttons or the one code, and stores it: amend replaces the
// edit item (else the result is a new item); voiceChange gives it the
// keypad voice, splitting and joining chords as the voices ask; toggle
// flips only what the code names.
void applyEditing(bool amend, bool voiceChange, int code, bool toggle);

// Lights the codes of the edit item (or what every item of a
// multi-selection shares): value, dots, accidentals of the chosen notes,
// articulations, grace and head, beam, the tie; the keypad voice follows
// a chord, rest or group.
void setCavKeypad();
// Releases every pressed grid button of the palette.
void ClearCavButts();
// The keypad voice becomes v (0-3; other values change nothing).
void SetCavPalVoice(int v);
// The keypad's Escape: stops placing (the pointer reset), or else drops the
// selection and redraws the score; then lights the keypad again.
void KeypadEscape();
// Starts placing from the keypad: page `page` as the keypad mode.
void KeypadStartPlacing(int page);
// Stops placing and resets the score window's pointer.
void KeypadStopPlacing();
// 0 nothing selected, 1 one object, 2 several.
int KeypadSelection();

#endif
