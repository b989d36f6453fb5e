// The page drawing pass's state as a test of one small score starts it:
// five-line staves with no instruments, no scan rectangles, stave size 40
// at 1:1 zoom and an output image tall enough never to clip.
#ifndef TALLOWMERE_TESTS_RENDERING_PAGEPASSTESTSUPPORT_H
#define TALLOWMERE_TESTS_RENDERING_PAGEPASSTESTSUPPORT_H

#include <cstring>

#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/ScanIndex.h"
#include "document/StaveChannels.h"
#include "rendering/EditorState.h"
#include "rendering/PagePass.h"
#include "rendering/PassDrawing.h"

namespace passtest {

inline void ResetPassState() {
  ResetPagePass();
  ResetEditorState();
  for (int k = 0; k < kPageSlots; ++k) {
    std::memset(StaveInstrument[k], 0, sizeof StaveInstrument[k]);
    StaveNumLines[k] = 5;
    TabStave[k] = SmallStave[k] = InvisibleStave[k] = 0;
  }
  openScan.nObjRects = 0;
  pagenstaves = 0;
  ShownPage().outimageZoom = 100;
  StaveSize = 40;
  SetUnitFactors();
  passdraw::SetZoomFactor(1.0);
  passdraw::SetOutImageHeight(65536);
  Buttons().ninstbutts = 0;
}

}  // namespace passtest

#endif
