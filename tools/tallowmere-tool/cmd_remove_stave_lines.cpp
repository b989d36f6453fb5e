// remove-stave-lines IMAGE OUT.tif [--raw] [--handwritten [--dotted]]: finds
// the staves of a page image as a read does, erases their lines from a copy
// of the page stave by stave, writes the copy as a 1-bit TIFF and prints
//   {"ok","staves","erased" (pixels cleared)}
// --raw skips pre-processing, so that a generated page keeps its truth.
// --handwritten takes the remover for handwritten music, which keeps what
// pen strokes leave at an angle; --dotted says the lines are printed dotted
// (for the stave finder and that remover).
#include <string>
#include <vector>

#include "FoundStaves.h"
#include "ToolCommand.h"
#include "platform/Sprite.h"
#include "reading/HandwrittenLines.h"
#include "reading/StaveFinding.h"
#include "reading/StaveLineRemoval.h"

namespace tool {
namespace {

const char kUsage[] = "remove-stave-lines IMAGE OUT.tif [--raw] [--handwritten] [--dotted]";

int RemoveStaveLinesCommand(const Args& args) {
  std::vector<std::string> files;
  bool raw = false, handwritten = false, dotted = false;
  for (const std::string& a : args) {
    if (a == "--raw") raw = true;
    else if (a == "--handwritten") handwritten = true;
    else if (a == "--dotted") dotted = true;
    else files.push_back(a);
  }
  if (files.size() != 2) return ToolUsage("an image and an output file are needed");
  if (dotted && !handwritten) return ToolUsage("--dotted goes with --handwritten");
  // The preference holds for this one run: the finder and the remover read it.
  struct Dotted {
    bool was = g_ReadingDottedStavelinePaper;
    ~Dotted() { g_ReadingDottedStavelinePaper = was; }
  } keep;
  g_ReadingDottedStavelinePaper = dotted;
  FoundPage found;
  std::string error;
  if (!FindPageStaves(files[0], raw, &found, &error)) return ToolFail(error);

  auto* area = reinterpret_cast<sprite_areainfo*>(found.page.block.data());
  const sprite_header* h = Sprite_Header(area);
  const size_t bytes = size_t(h->width + 1) * 4 * size_t(h->height + 1);
  const std::vector<uint8_t> source(Sprite_Image(area), Sprite_Image(area) + bytes);
  for (int s = 0; s < found.count; ++s) {
    unsigned rows = 0;
    (handwritten ? HNP_RemoveStaveLines : RemoveStaveLines)(reinterpret_cast<const char*>(source.data()), reinterpret_cast<char*>(Sprite_Image(area)),
                     unsigned(h->width), nullptr, found.staves, found.count, unsigned(s), &rows);
  }
  long erased = 0;
  for (size_t i = 0; i < bytes; ++i) erased += __builtin_popcount(unsigned(source[i] & ~Sprite_Image(area)[i]));
  const int count = found.count;
  ReleasePage(&found);
  if (!SaveEnginePageAsTiff(&found.page, files[1], &error)) return ToolFail(error);
  Json().Bool("ok", true).Int("staves", count).Int("erased", erased).Print();
  return 0;
}

TM_TOOL_COMMAND("remove-stave-lines", kUsage, RemoveStaveLinesCommand);

}  // namespace
}  // namespace tool
