// The pointer shapes: the program's 16 colour cursors (numbers 128-144,
// ptr_cross being 140 in the Q4 keypad layout), the arrow and a blank one.
//
// A cursor is its number; ptr_default (0) is the system arrow. The display
// shows each from "cursors/crsr-N.png" of the resource folder with its
// hotspot (cursors/hotspots.tsv); headless the shape is only recorded.
#ifndef TALLOWMERE_PLATFORM_POINTER_H
#define TALLOWMERE_PLATFORM_POINTER_H

typedef int CCrsrHandle;

constexpr CCrsrHandle ptr_default = 0;
constexpr CCrsrHandle ptr_blank = -1;
extern CCrsrHandle ptr_dbladjusth, ptr_dbladjustv, ptr_cross, ptr_hand, ptr_rotate, ptr_adjusthv,
    ptr_adjustv, ptr_adjusth, ptr_adjustd1, ptr_adjustd2, ptr_select, ptr_handgrab, ptr_adjust,
    ptr_adjust2, ptr_adjust3, ptr_adjust4;

// Sets the cursor numbers of the layout (ptr_cross 140 in the Q4 layout).
void LoadCursors(bool q4Layout);
void GFX_SetDefaultPtr();
void GFX_SetPtr(CCrsrHandle cursor);
// The shape shown now (ptr_default, ptr_blank or a cursor number).
CCrsrHandle CurrentPtr();

#endif
