// classify IMAGE --box L,T,R,B [--data RESOURCES]
//
// Reads what fixed-size symbol lies in a box of a 1-bit page, the way the
// recogniser does: the staves are found and their lines erased, the page is
// cut into its shapes, the shapes lying wholly inside the box are painted
// into one image over their joint box, and that image is classified
// against the learned symbol references of the Resources folder (its
// "Varden/Learned/fssOLD" or "fssSTD" as configured). Prints
//   {"ok":true,"stave":S,"candidates":[{"code","name","cost"}...],"hotspot":ROW}
// A page without staves, a box off the page, with no shape inside or far
// from every stave, and a missing or bad learned file are reported and
// answer non-zero.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Code/Varden/Bitstrea.h"
#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Findstav.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Mclassif.h"
#include "Code/Varden/Muslref.h"
#include "Code/Varden/Onebpp.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolPage.h"

namespace tool {
namespace {

const char kUsage[] = "classify IMAGE --box L,T,R,B [--data RESOURCES]";
const char kHelp[] =
    "Finds the staves of a 1-bit page, erases their lines, paints the shapes lying\n"
    "wholly in the box and says what fixed-size symbol they are: up to five codes\n"
    "with their short names and costs (1024 = as likely false as true), best first,\n"
    "and the hot spot row of an accidental. The learned references are read from\n"
    "RESOURCES/Varden/Learned (the program's Resources folder by default).";

// How far from its nearest stave (in spacings beyond the outer lines) a box
// may lie and still be read against it.
constexpr int kStaveReachPercent = 600;

int Classify(const Args& args) {
  std::string image, resources;
  PageBox box;
  bool haveBox = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--box" && i + 1 < args.size()) {
      if (!ParseBox(args[++i], &box)) return ToolFail("--box takes L,T,R,B, four whole numbers");
      haveBox = true;
    } else if (a == "--data" && i + 1 < args.size()) {
      resources = args[++i];
    } else if (image.empty() && a.rfind("--", 0) != 0) {
      image = a;
    } else {
      return ToolFail(std::string("usage: ") + kUsage);
    }
  }
  if (image.empty() || !haveBox) return ToolFail(std::string("usage: ") + kUsage);

  const std::string datafolder = resources.empty() ? getfpath_resourcesdatafolder() : resources + "/Varden";
  const std::string learned =
      datafolder + "/Learned/" + (config_recogoldesymbols() ? "fssOLD" : "fssSTD");
  getfpath_init(datafolder.c_str());
  const char* tag = muslref_loadfssfile(getfpath_fsslearned(config_recogoldesymbols()));
  getfpath_tidyup();
  if (tag != nullptr) {
    muslref_tidyup();
    return ToolFail("cannot load the learned symbol references " + learned + " (" + tag + ")");
  }

  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(image, &page, &error)) {
    muslref_tidyup();
    return ToolFail(error);
  }
  error = CheckBox(box, page.width, page.height, INT_MAX);
  if (!error.empty()) {
    muslref_tidyup();
    return ToolFail(error);
  }

  std::string refusal;
  int stave = -1, hotspot = 0;
  symbolclist list{};
  TidyEnginePage();
  const std::string unwound = RunEngineStep([&] {
    if (onebpp_tallowmerebmpsetup(page.bits(), page.width, page.height, 0) != nullptr ||
        FindFiveAndSixLineStaves() != nullptr || findstav_nofstaves() == 0) {
      refusal = "no staves found on the page";
      return;
    }
    findstav_erasestaves();
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    // The joint box of the shapes lying wholly in the box.
    geometry_box joint = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    std::vector<int> inside;
    for (int i = 0; i < concmpts_nofshapes(); ++i) {
      const geometry_box b = concmpts_getbbox(i);
      if (b.left < box.left || b.top < box.top || b.right > box.right || b.bottom > box.bottom) continue;
      inside.push_back(i);
      joint.left = std::min(joint.left, b.left);
      joint.top = std::min(joint.top, b.top);
      joint.right = std::max(joint.right, b.right);
      joint.bottom = std::max(joint.bottom, b.bottom);
    }
    if (inside.empty()) {
      refusal = "no shape lies wholly inside the box";
      return;
    }
    const int w = joint.right - joint.left, h = joint.bottom - joint.top;
    if (w > EDGEFEAT_MAXSIZE || h > EDGEFEAT_MAXSIZE) {
      refusal = "the shapes in the box are larger than a symbol (" + std::to_string(w) + " x " + std::to_string(h) + ")";
      return;
    }
    stave = findstav_neareststave((joint.top + joint.bottom) / 2, (joint.left + joint.right) / 2);
    const int x = (joint.left + joint.right) / 2, reach = findscal_forstavepercent(stave, kStaveReachPercent);
    if (joint.bottom < findstav_toplineposn(stave, x) - reach || joint.top > findstav_botlineposn(stave, x) + reach ||
        joint.right < findstav_leftposn(stave) - reach || joint.left > findstav_rightposn(stave) + reach) {
      refusal = "the box is far from every stave";
      return;
    }
    std::vector<unsigned char> painted(size_t(w) * h, 0);
    for (int i : inside) {
      const shaperecord s = concmpts_getshape(i);
      for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c)
          if (bitstrea_readpixel(&s, r, c)) painted[size_t(s.top - joint.top + r) * w + (s.left - joint.left + c)] = 1;
    }
    list = mclassif_image(painted.data(), joint.left, joint.top, joint.right, joint.bottom, &hotspot);
  });
  // Names come from the references, so they are taken before the tidy-up.
  std::string candidates = "[";
  for (int i = 0; i < list.count; ++i)
    candidates += std::string(i ? "," : "") +
                  Json()
                      .Int("code", list.c[i].code)
                      .Str("name", muslref_shortnamefromfsstype(list.c[i].code))
                      .Int("cost", list.c[i].cost)
                      .Text();
  candidates += "]";
  TidyEnginePage();
  mclassif_tidyup();
  muslref_tidyup();
  if (!unwound.empty()) return ToolFail("the engine stopped: " + unwound);
  if (!refusal.empty()) return ToolFail(refusal);
  Json().Bool("ok", true).Int("stave", stave).Raw("candidates", candidates).Int("hotspot", hotspot).Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("classify", kUsage, kHelp, Classify);

}  // namespace
}  // namespace tool
