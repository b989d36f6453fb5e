// What the pane's own files share: the tests of a scan entry and the
// geometry the drawing and the clicks both use.
#ifndef TALLOWMERE_UI_VIEWPAGESSHARED_H
#define TALLOWMERE_UI_VIEWPAGESSHARED_H

#include <initializer_list>
#include <string>

namespace vp {

bool IsRead(int i);
bool Hidden(int i);
bool Selected(int i);
bool Warning(int i);  // accuracy warning or deferred message pending
bool BeingRead(int i);
std::u16string PathOf(int i);
bool SamePath(int a, int b);  // exact comparison: paths differing in case are two files
int VisibleUpper();
int VisibleLower();
int LowerRowsTop();
int RowsRight();
bool PaneOpen();
std::u16string CurrentDocumentPath();
void MoveEntry(int from, int to, std::initializer_list<int*> follow);
void String(unsigned id, char16_t* out, int capacity);
// Lays out every row's top for the redraw under way (GetViewPagesItemRect
// then answers at once), and forgets it after.
void LayOutRows();
void ForgetRowLayout();

}  // namespace vp

#endif
