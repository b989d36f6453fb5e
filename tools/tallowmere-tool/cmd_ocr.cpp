// ocr IMAGE L,T,R,B [--priority] [--only-x] [--templates FILE]
// ocr --truth GLYPHS.tsv [--priority] [--templates FILE]
//
// Reads one glyph, the box left ≤ x < right, top ≤ y < bottom of a 1-bit
// image, with the template character reader against the program's
// "TextChrs" (or FILE). Prints {"ok":true,"char":C,"score":S}; "char" is ""
// when no template won.
//
// With --truth it reads every glyph of a truth list (as scripts/render-glyphs
// writes it: image file relative to the list, box, true character or "" for
// a look-alike, face, cap height, variant; tab-separated) and prints the
// tallies as one line: characters, read right above 89, accepted as another
// character, look-alikes accepted, accuracy, clean digits of 14 px and up
// above 99, and the confusion matrix.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GlyphEval.h"
#include "ToolBox.h"
#include "ToolCommand.h"
#include "ToolPage.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "text/TemplateReader.h"
#include "text/TextTemplates.h"

namespace tool {
namespace {

const char kUsage[] =
    "ocr IMAGE L,T,R,B [--priority] [--only-x] [--templates FILE] | ocr --truth GLYPHS.tsv [--priority] "
    "[--templates FILE]";
const char kHelp[] =
    "Reads the glyph in a box of a 1-bit image against the character\n"
    "templates: priority templates first with --priority, only \"x\" with\n"
    "--only-x. With --truth, reads a list of glyphs with their truth and\n"
    "prints the accuracy and the confusion matrix.";

// Each glyph of the truth list, read; false with a message.
bool ReadTruthList(const std::string& list, bool priority, glyphrender::Tally* tally, std::string* error) {
  std::vector<glyphrender::GlyphLine> glyphs;
  if (!glyphrender::ReadGlyphList(list, &glyphs, error)) return false;
  for (const glyphrender::GlyphLine& g : glyphs) {
    OneBitPage page;
    if (!LoadOneBitPage(g.image, &page, error)) return false;
    char out[2] = {0, 0};
    const int score = ocrBlockNew(page.bits(), (page.width + 31) / 32 - 1, page.height, g.left, g.top, g.right,
                                  g.bottom, out, priority, false);
    tally->Add(g.truth, out, score, g.BigCleanDigit());
  }
  return true;
}

int OcrCommand(const Args& args) {
  std::vector<std::string> words;
  bool priority = false, onlyX = false;
  std::string templates;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--priority") priority = true;
    else if (args[i] == "--only-x") onlyX = true;
    else if (args[i] == "--templates" && i + 1 < args.size()) templates = args[++i];
    else words.push_back(args[i]);
  }
  std::string truth;
  if (words.size() == 2 && words[0] == "--truth") truth = words[1];
  PageBox b;
  if (truth.empty() && (words.size() != 2 || !ParseBox(words[1], &b))) return ToolUsage(std::string("usage: ") + kUsage);
  if (truth.empty() && (b.right <= b.left || b.bottom <= b.top)) return ToolFail("the box is empty: " + words[1]);

  OneBitPage page;
  std::string error;
  if (truth.empty() && !LoadOneBitPage(words[0], &page, &error)) return ToolFail(error);

  std::vector<std::string> messages;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { messages.push_back(r.text); });
  bool loaded;
  if (templates.empty()) {
    loadNewTextDataFile();
    loaded = messages.empty();
  } else {
    char16_t path[kMaxPathUnits + 1];
    std::error_code ec;
    loaded = File_ProgramPath(std::filesystem::absolute(templates, ec).string(), path, kMaxPathUnits + 1) &&
             loadNewTextDataFileFrom(path);
  }
  host::SetAlertObserver(nullptr);
  if (!loaded) {
    std::error_code ec;
    return ToolFail(messages.empty() ? "the templates could not be read"
                                     : NormalPaths(messages.back(), {std::filesystem::absolute(templates, ec).string()}));
  }

  if (!truth.empty()) {
    glyphrender::Tally tally;
    if (!ReadTruthList(truth, priority, &tally, &error)) return ToolFail(error);
    std::printf("{\"ok\":true,%s\n", tally.Json().c_str() + 1);
    return 0;
  }

  const int words32 = (page.width + 31) / 32;
  char out[2] = {0, 0};
  const int score = ocrBlockNew(page.bits(), words32 - 1, page.height, b.left, b.top, b.right, b.bottom, out,
                                priority, onlyX);
  Json().Bool("ok", true).Str("char", out).Int("score", score).Print();
  return 0;
}

}  // namespace
}  // namespace tool

TM_TOOL_COMMAND_HELP("ocr", tool::kUsage, tool::kHelp, tool::OcrCommand);
