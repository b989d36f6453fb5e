// The same-time flags, bar order and anchors of a page a read has just
// copied into the score, computed once from its rectangles on the main
// thread (never by the drawing).
#ifndef TALLOWMERE_EDITOR_READPAGEFLAGS_H
#define TALLOWMERE_EDITOR_READPAGEFLAGS_H

// Lays score page `page` (1-based) out without drawing it, with its page
// data, runs updateSameTimeFlagsInPage on it (which stores its page data)
// and puts the shown page, its page data, its layout and the selection
// back. False when the page does not exist or nothing moved.
bool UpdateSameTimeFlagsOfPage(int page);

#endif
