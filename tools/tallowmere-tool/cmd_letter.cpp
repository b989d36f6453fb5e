// letter IMAGE [--learned FILE] [--levels BASELINE,XLINE,CAPLINE] [--en WIDTH]
//
// Reads one letter the way the text reader does: the ink of a 1-bit image
// (cropped to its ink) is classified against the learned text references
// (the Resources folder's "Varden/Learned/Text", or FILE), with the
// reader's raw-to-relative factor of 9. Prints
//   {"ok":true,"candidates":[{"char","raw","min","rel","cost"}...],"bold":B,
//    "measures":[[ratio,angle] x 5]}
// The five measures (bottom against the baseline, top against the x-height
// line, top against the capital line, capital height against the letter's
// height, en width against its width) take the line's levels in rows of the
// image as given; without them the image's own frame is the capital box:
// baseline at its foot, capital line at its head, x-height line two thirds
// of the way up, en width half the capital height. An image with no ink,
// one larger than a letter may be, and a missing or bad learned file are
// reported and answer non-zero.
#include <cstdlib>
#include <string>
#include <vector>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textfeat.h"
#include "Code/Varden/Textlref.h"
#include "ToolCommand.h"
#include "ToolPage.h"

namespace tool {
namespace {

const char kUsage[] = "letter IMAGE [--learned FILE] [--levels BASELINE,XLINE,CAPLINE] [--en WIDTH]";
const char kHelp[] =
    "Reads the ink of a 1-bit image as one letter against the learned text\n"
    "references (Varden/Learned/Text, or FILE): its candidates with their raw,\n"
    "smallest and relative distances and costs, its boldness and its five size\n"
    "and position measures against the line's levels (rows of the image; by\n"
    "default the image's frame is the capital box).";

bool ParseInts(const std::string& text, int n, int* out) {
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    const size_t end = text.find(',', at);
    if ((i < n - 1) != (end != std::string::npos)) return false;
    const std::string part = text.substr(at, i < n - 1 ? end - at : std::string::npos);
    char* stop = nullptr;
    const long v = std::strtol(part.c_str(), &stop, 10);
    if (part.empty() || *stop != '\0' || v < -100000 || v > 100000) return false;
    out[i] = int(v);
    at = end + 1;
  }
  return true;
}

std::string CharText(int code) {
  // The engine's extra codes by what they stand for.
  switch (code) {
    case 135: return "\xE2\x99\xAF";  // sharp
    case 136: return "\xE2\x99\xAD";  // flat
    case 144: return "\xE2\x80\x98";
    case 145: return "\xE2\x80\x99";
    case 148: return "\xE2\x80\x9C";
    case 149: return "\xE2\x80\x9D";
    case 150: return "\xE2\x80\x93";
    case 158: return "fi";
    case 159: return "fl";
    default: break;
  }
  if (code >= 32 && code < 127) return std::string(1, char(code));
  return "\\u" + std::to_string(code);
}

int Letter(const Args& args) {
  std::string image, learned;
  int levels[3] = {0, 0, 0}, en = 0;
  bool haveLevels = false, haveEn = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--learned" && i + 1 < args.size()) {
      learned = args[++i];
    } else if (a == "--levels" && i + 1 < args.size()) {
      if (!ParseInts(args[++i], 3, levels)) return ToolUsage("--levels takes BASELINE,XLINE,CAPLINE, three rows");
      haveLevels = true;
    } else if (a == "--en" && i + 1 < args.size()) {
      if (!ParseInts(args[++i], 1, &en) || en < 1) return ToolUsage("--en takes the en width in pixels");
      haveEn = true;
    } else if (image.empty() && a.rfind("--", 0) != 0) {
      image = a;
    } else {
      return ToolUsage("one letter image is read");
    }
  }
  if (image.empty()) return ToolUsage("the letter image is missing");

  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(image, &page, &error)) return ToolFail(error);
  const int words = (page.width + 31) / 32;
  const uint32_t* bits = reinterpret_cast<const uint32_t*>(page.bits());
  auto ink = [&](int r, int c) { return (bits[size_t(r) * words + c / 32] >> (c % 32)) & 1u; };
  int top = page.height, bottom = -1, left = page.width, right = -1;
  for (int r = 0; r < page.height; ++r)
    for (int c = 0; c < page.width; ++c)
      if (ink(r, c)) {
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
      }
  if (bottom < 0) return ToolFail("the image has no ink");
  const int w = right - left + 1, h = bottom - top + 1;
  if (w > LETTERIM_MAXW || h > LETTERIM_MAXH)
    return ToolFail("the letter is " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels; a letter is read up to 100 x 80");
  std::vector<unsigned char> letter(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) letter[size_t(y) * w + x] = static_cast<unsigned char>(ink(top + y, left + x));

  if (learned.empty()) {
    getfpath_init(getfpath_resourcesdatafolder().c_str());
    learned = getfpath_textlearned();
    getfpath_tidyup();
  }
  const char* tag = textlref_setupfile(learned.c_str());
  if (tag != nullptr) {
    textlref_tidyup();
    return ToolFail("cannot load the learned text references " + learned + " (" + tag + ")");
  }
  candlistrec list{};
  const std::string unwound = RunEngineStep([&] {
    edgefeat_init();
    candlist_setrawtorelmap(9);
    tclassif_shape(letter.data(), w, h, &list);
  });
  if (!unwound.empty()) {
    textlref_tidyup();
    candlist_tidyup();
    return ToolFail("the engine stopped: " + unwound);
  }
  std::string cands = "[";
  for (int i = 0; i < list.count; ++i) {
    const int rel = candlist_getrel(&list, i);
    cands += std::string(i ? "," : "") + Json()
                                             .Str("char", CharText(list.letter[i]))
                                             .Int("raw", list.rawdist[i])
                                             .Int("min", list.mindist[i])
                                             .Int("rel", rel)
                                             .Int("cost", candlist_costfromdist(rel))
                                             .Text();
  }
  cands += "]";

  const int baseline = haveLevels ? levels[0] : page.height;
  const int capline = haveLevels ? levels[2] : 0;
  const int xline = haveLevels ? levels[1] : baseline - (baseline - capline) * 2 / 3;
  const int capheight = baseline - capline;
  const int enwidth = haveEn ? en : std::max(1, capheight / 2);
  const int foot = bottom + 1;
  const int m[5][2] = {
      {textfeat_bot_abot(foot, baseline, h), textfeat_atnbot_abot(foot, baseline, h)},
      {textfeat_top_atop(top, xline, h), textfeat_atntop_atop(top, xline, h)},
      {textfeat_top_Btop(top, capline, h), textfeat_atntop_Btop(top, capline, h)},
      {textfeat_aBhtDIVht(h, capheight), textfeat_atnaBhtDIVht(h, capheight)},
      {textfeat_enwdDIVwd(w, enwidth), textfeat_atnenwdDIVwd(w, enwidth)},
  };
  std::string measures = "[";
  for (int k = 0; k < 5; ++k)
    measures += std::string(k ? "," : "") + "[" + std::to_string(m[k][0]) + "," + std::to_string(m[k][1]) + "]";
  measures += "]";
  Json().Bool("ok", true).Raw("candidates", cands).Int("bold", list.bold).Raw("measures", measures).Print();
  textlref_tidyup();
  candlist_tidyup();
  return 0;
}

TM_TOOL_COMMAND_HELP("letter", kUsage, kHelp, Letter);

}  // namespace
}  // namespace tool
