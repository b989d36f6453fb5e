// A page a read has just copied into the score: its bar order is put right
// from its rectangles and its page data stored, once, on the main thread
// (never by the drawing). Its same-time flags and anchors are the read's
// own. The editor's flags go by the voices: where a read has given the
// first note of a beamed group and the long note sounding with it each
// other's voice (as on a thick print), they set the group's other notes
// after the long note, in its voice, and the bar overflows; the read's own
// flags start them with it, and every note is kept. The editor's anchors
// would hang a wide lyric syllable, centred under its note, on the note
// before.
#ifndef TALLOWMERE_EDITOR_READPAGEFLAGS_H
#define TALLOWMERE_EDITOR_READPAGEFLAGS_H

// Lays score page `page` (1-based) out without drawing it, with its page
// data, runs updateSameTimeFlagsInPage(false) on it (which stores its page data)
// and puts the shown page, its page data, its layout and the selection
// back. False when the page does not exist or nothing moved.
bool UpdateSameTimeFlagsOfPage(int page);

#endif
