/*
 * Runs the editor's same-time pass on a chosen page by making it the current page for a moment.
 * The pass works through the editor's globals, so the shown page's record, staves and selection
 * are copied aside first, then the page is loaded, laid out and passed. The old state goes back
 * afterwards, the layout before the selection.
 */
#include "editor/ReadPageFlags.h"

#include <algorithm>
#include <memory>

#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "editor/EditChain.h"
#include "editor/Editor.h"
#include "rendering/DrawnObjects.h"
#include "rendering/EditorState.h"

bool UpdateSameTimeFlagsOfPage(int page) {
  if (page < 1 || page > NumPages || page > kMaxPages) return false;
  // The shown page's record and the selection, which name its objects.
  auto shown = std::make_unique<readscanattr>(openScan);
  const int shownPage = CurrentPage;
  const int edit = editrectn, sel = selrectn, multis = nedmults;
  auto multi = std::make_unique<int16_t[]>(kMaxMultiSelect);
  std::copy(editmultn, editmultn + kMaxMultiSelect, multi.get());
  const int staves = pagenstaves;
  auto pageStaves = std::make_unique<StaveData[]>(kPageRecordStaves);
  std::copy(pagestaves, pagestaves + kPageRecordStaves, pageStaves.get());

  CurrentPage = page;
  openScan.nObjRects = 0;
  openScan.nStaves = 0;
  pagenstaves = 0;
  loadPageData(false, false);
  // The selection's indices name objects of the shown page, so they are cleared before another
  // page is laid out.
  editrectn = selrectn = -1;
  nedmults = 0;
  LayOutShownPage();
  const bool moved = updateSameTimeFlagsInPage(false);

  CurrentPage = shownPage;
  // When `page` is the shown page, the old copies are dropped, as restoring them would bring back
  // the record from before the pass.
  if (shownPage != page) {
    // The shown page keeps its own record; the read page's is stored.
    openScan = *shown;
    pagenstaves = staves;
    std::copy(pageStaves.get(), pageStaves.get() + kPageRecordStaves, pagestaves);
  }
  if (CurrentPage >= 1 && CurrentPage <= NumPages) LayOutShownPage();
  editrectn = edit;
  selrectn = sel;
  nedmults = int16_t(multis);
  std::copy(multi.get(), multi.get() + kMaxMultiSelect, editmultn);
  return moved;
}
