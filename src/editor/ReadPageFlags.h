// A page a read has just copied into the score: its bar order is put right
// from its rectangles and its page data stored, once, on the main thread
// (never by the drawing). Its same-time flags and anchors are the read's
// own: the read knows how the voices of a bar line up and that engraved
// lyrics are centred under their notes, where the rectangles of a thick or
// tight print would join a voice's neighbouring notes and hang a wide
// syllable on the note before its own.
#ifndef TALLOWMERE_EDITOR_READPAGEFLAGS_H
#define TALLOWMERE_EDITOR_READPAGEFLAGS_H

// Lays score page `page` (1-based) out without drawing it, with its page
// data, runs updateSameTimeFlagsInPage(false) on it (which stores its page data)
// and puts the shown page, its page data, its layout and the selection
// back. False when the page does not exist or nothing moved.
bool UpdateSameTimeFlagsOfPage(int page);

#endif
