// Moving one item inside its stave stream while the drawn-object table,
// the open page's rectangles and confidences and the held selection stay
// in step: what the bar ordering, the anchors and the voice changes share.
//
// The geometry these read is the page-image rectangle of each drawn object
// (openScan.objRects, parallel to drawndata); an object past the page's
// rectangles has none. Main thread only.
#ifndef TALLOWMERE_EDITOR_ITEMMOVES_H
#define TALLOWMERE_EDITOR_ITEMMOVES_H

#include <cstdint>
#include <vector>

#include "document/PageRecord.h"

namespace itemmoves {

// The item of drawn object n, null when n names no item of the page's
// streams.
uint8_t* ItemOf(int n);
// Its length in bytes (0 for none).
int LengthOf(int n);
// The page-image rectangle of object n; false when it has none.
bool RectOf(int n, ObjRect* r);

// Moves the item of drawn object g so that its bytes start at `at` (an
// offset of the stream before the move, outside the item), and its entry,
// rectangle and confidence to index `to`; the objects between shift by
// one. Every held index (editrectn, selrectn, editmultn and `tracked` when
// given) follows. False (nothing moved) when g names no item, `at` lies
// inside it or `to` is outside the table.
bool MoveItem(int g, int to, int32_t at, int* tracked = nullptr);
// The item of object g placed directly before, or directly after, the item
// of object a (same stream); the index g ends up at, g itself when nothing
// moved.
int MoveBefore(int g, int a, int* tracked = nullptr);
int MoveAfter(int g, int a, int* tracked = nullptr);
// The indices of `list` after the object at g moved to `to`.
void FollowMove(std::vector<int>& list, int g, int to);

}  // namespace itemmoves

#endif
