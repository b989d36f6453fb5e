/*
 * Holds the cursor numbers and passes each shape change or query straight to the host, so no
 * current shape is kept here; only ptr_cross follows the keypad layout, 140 before LoadCursors
 * runs.
 */
#include "platform/Pointer.h"

#include "host/Feedback.h"

CCrsrHandle ptr_dbladjusth = 128, ptr_dbladjustv = 129, ptr_cross = 140, ptr_hand = 131,
            ptr_rotate = 132, ptr_adjusthv = 133, ptr_adjustv = 134, ptr_adjusth = 135,
            ptr_adjustd1 = 136, ptr_adjustd2 = 137, ptr_select = 138, ptr_handgrab = 139,
            ptr_adjust = 141, ptr_adjust2 = 142, ptr_adjust3 = 143, ptr_adjust4 = 144;

void LoadCursors(bool q4Layout) { ptr_cross = q4Layout ? 140 : 130; }

void GFX_SetDefaultPtr() { host::SetPointerShape(ptr_default); }
void GFX_SetPtr(CCrsrHandle cursor) { host::SetPointerShape(cursor); }
CCrsrHandle CurrentPtr() { return host::PointerShape(); }
