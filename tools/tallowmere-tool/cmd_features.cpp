// features IMAGE --box L,T,R,B [--spacing PX]
//
// The feature vector of the ink of a 1-bit page inside a box (right and
// bottom excluded): its 90 edge features, or with a stave spacing in pixels
// its 94 music-symbol features at that spacing. Prints
//   {"ok":true,"features":[...]}
#include <cmath>
#include <string>
#include <vector>

#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Musfeat.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolPage.h"

namespace tool {
namespace {

// Turns the command's words into a box and an optional spacing, copies that part of the packed
// page into one byte per pixel, and has the engine compute the feature bytes that are printed. A
// spacing of 0 means none was given, and this one value picks both the result's length and the
// engine call. Bad input ends in ToolFail before any pixel is read.
const char kUsage[] = "features IMAGE --box L,T,R,B [--spacing PX]";
const char kHelp[] =
    "Prints the 90 edge features of the ink of a 1-bit page inside the box\n"
    "(right and bottom excluded, at most 499 pixels each way), or with the stave\n"
    "spacing in pixels its 94 music-symbol features at that spacing.";

int Features(const Args& args) {
  std::string image;
  PageBox box;
  bool haveBox = false;
  double spacing = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--box" && i + 1 < args.size()) {
      if (!ParseBox(args[++i], &box)) return ToolFail("--box takes L,T,R,B, four whole numbers");
      haveBox = true;
    } else if (a == "--spacing" && i + 1 < args.size()) {
      char* stop = nullptr;
      spacing = std::strtod(args[++i].c_str(), &stop);
      // Empty text parses as 0 and fails the range; the negated test also refuses NaN, which no
      // comparison accepts.
      if (*stop != '\0' || !(spacing >= 1 && spacing <= 1000))
        return ToolFail("--spacing takes the stave spacing in pixels, 1 to 1000");
    } else if (image.empty() && a.rfind("--", 0) != 0) {
      image = a;
    } else {
      // A second image name lands here, and so does --box or --spacing as the last word, with no
      // value after it.
      return ToolFail(std::string("usage: ") + kUsage);
    }
  }
  if (image.empty() || !haveBox) return ToolFail(std::string("usage: ") + kUsage);
  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(image, &page, &error)) return ToolFail(error);
  // Must precede the copy below, which indexes the page without bounds checks of its own.
  error = CheckBox(box, page.width, page.height, EDGEFEAT_MAXSIZE);
  if (!error.empty()) return ToolFail(error);

  const int w = box.right - box.left, h = box.bottom - box.top;
  // Rows fill whole 32-bit words: a page 33 pixels wide takes 2 words a row.
  const int words = (page.width + 31) / 32;
  const uint32_t* bits = reinterpret_cast<const uint32_t*>(page.bits());
  std::vector<unsigned char> ink(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = box.top + y, c = box.left + x;
      // The lowest bit is the leftmost pixel: column 37 is bit 5 of the row's word 1.
      ink[size_t(y) * w + x] = (bits[size_t(r) * words + c / 32] >> (c % 32)) & 1u;
    }
  std::vector<unsigned char> out(spacing > 0 ? int(MUSFEAT_NFEATURES) : int(EDGEFEAT_NMAIN));
  const std::string unwound = RunEngineStep([&] {
    if (spacing > 0)
      musfeat_features(out.data(), ink.data(), w, h, int(std::lround(spacing * 1024)));
    else
      edgefeat_features(out.data(), nullptr, nullptr, ink.data(), w, h);
  });
  if (!unwound.empty()) return ToolFail("the engine stopped: " + unwound);
  std::string list = "[";
  for (size_t i = 0; i < out.size(); ++i) list += (i ? "," : "") + std::to_string(out[i]);
  Json().Bool("ok", true).Raw("features", list + "]").Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("features", kUsage, kHelp, Features);

}  // namespace
}  // namespace tool
