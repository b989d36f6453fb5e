// readline IMAGE [--mode 0-3]
//
// Reads a 1-bit image of one line of text the way the engine reads a lyric
// line or a stave text, with the shipped learned text references and the
// language data of the lyric language. Prints
//   {"ok":true,"capheight":H,"enwidth":E,"words":[{"text","box":[l,t,r,b],
//    "baseline","cost","styles":[12 costs]}...]}
// in pixels of the image (right and bottom excluded). A line without ink
// reads as no words.
#include <string>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Varden/Config.h"
#include "Code/Varden/Edgefeat.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Ocrtext.h"
#include "Code/Varden/Userdict.h"
#include "ToolCommand.h"
#include "ToolPage.h"
#include "platform/EngineUserData.h"

namespace tool {
namespace {

// Turns one line image into JSON words in a single pass. ReadLine checks the arguments, loads the
// page, points the engine at its data folder and user dictionary, then sets up and reads inside
// one RunEngineStep. That step leaves its results in locals captured by reference, which are
// printed only after TidyReader has run and both failure signals, the unwound text and the tag,
// have proved empty.
const char kUsage[] = "readline IMAGE [--mode 0-3]  (0 lyrics, 1 stave text, 2 chord names, 3 neutral)";
const char kHelp[] =
    "Reads a 1-bit image of one line of text into words: each word's text,\n"
    "box, baseline row, cost and twelve style costs, with the line's capital\n"
    "height and en width, as one JSON line.";

// Four codes are handled before decoding, because Windows Latin-1 gives them other characters: 135
// becomes the sharp sign, 136 the flat sign, and 158 and 159 are spelled out as two letters. The
// text must end in a zero byte.
std::string WordText(const char* codes) {
  std::string out;
  // Read as unsigned: where char is signed, code 135 would arrive as -121 and match no case.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(codes); *p; ++p) {
    switch (*p) {
      case 135: out += "\xE2\x99\xAF"; continue;
      case 136: out += "\xE2\x99\xAD"; continue;
      case 158: out += "fi"; continue;
      case 159: out += "fl"; continue;
      default: break;
    }
    const char one[1] = {static_cast<char>(*p)};
    std::u16string u = codepage::Decode(one, 1, kTextEncodingWindowsLatin1, nullptr);
    out += codepage::Encode(u.data(), u.size(), kTextEncodingUTF8, '?', nullptr);
  }
  return out;
}

void TidyReader() {
  ocrtext_tidyup();
  userdict_tidyup();
}

int ReadLine(const Args& args) {
  std::string image;
  int mode = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A "--mode" with no word after it fails this test and the image test below, so it ends in the
    // usage error.
    if (a == "--mode" && i + 1 < args.size()) {
      const std::string& m = args[++i];
      // The length check keeps "12" from passing as mode 1.
      if (m.size() != 1 || m[0] < '0' || m[0] > '3') return ToolUsage("--mode takes 0 to 3");
      mode = m[0] - '0';
    } else if (image.empty() && a.rfind("--", 0) != 0) {
      image = a;
    } else {
      return ToolUsage("one line image is read");
    }
  }
  if (image.empty()) return ToolUsage("the line image is missing");
  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(image, &page, &error)) return ToolFail(error);

  const std::string folder = getfpath_resourcesdatafolder();
  if (folder.empty() || !environ_init(folder.c_str())) return ToolFail("no engine data folder");
  const std::string usercopy = EngineUserDictPath();
  userdict_setusercopy(usercopy.c_str(), SaveEngineUserFile);
  const char* tag = nullptr;
  std::string words = "[";
  int capheight = 0, enwidth = 0;
  // A return inside the lambda leaves only the lambda, so a failed set-up still reaches
  // TidyReader.
  const std::string unwound = RunEngineStep([&] {
    intmath_init();
    if ((tag = edgefeat_init()) != nullptr) return;
    if ((tag = ocrtext_init(config_lyriclanguage())) != nullptr) return;
    // Rounds up to whole 32-bit words: a width of 32 gives 1, a width of 33 gives 2.
    const int wordsperrow = (page.width + 31) / 32;
    const readlinerec line = ocrtext_readbits(reinterpret_cast<const uint32_t*>(page.bits()), wordsperrow,
                                              page.width, page.height, mode);
    capheight = line.capheight;
    // The en width is asked for only when the line gave words; otherwise it stays 0.
    enwidth = line.nofwords > 0 ? readline_enwidth() : 0;
    for (int w = 0; w < line.nofwords; ++w) {
      const readwordrec& r = line.words[w];
      std::string styles = "[";
      for (int k = 0; k < 12; ++k) styles += (k ? "," : "") + std::to_string(r.stylecosts[k]);
      styles += "]";
      const std::string box = "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                              std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
      words += std::string(w ? "," : "") + Json()
                                               .Str("text", WordText(r.text))
                                               .Raw("box", box)
                                               .Int("baseline", r.baseline)
                                               .Int("cost", r.cost)
                                               .Raw("styles", styles)
                                               .Text();
    }
  });
  words += "]";
  TidyReader();
  // Tested before the tag, since a stop during reading leaves the tag null and the word list
  // possibly cut short.
  if (!unwound.empty()) return ToolFail("the engine stopped: " + unwound);
  if (tag != nullptr) return ToolFail(std::string("the text reader's data will not load (") + tag + ")");
  Json().Bool("ok", true).Int("capheight", capheight).Int("enwidth", enwidth).Raw("words", words).Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("readline", kUsage, kHelp, ReadLine);

}  // namespace
}  // namespace tool
