// ocr IMAGE L,T,R,B [--priority] [--only-x] [--templates FILE]
//
// Reads one glyph, the box left ≤ x < right, top ≤ y < bottom of a 1-bit
// image, with the template character reader against the program's
// "TextChrs" (or FILE). Prints {"ok":true,"char":C,"score":S}; "char" is ""
// when no template won.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "ToolPage.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "text/TemplateReader.h"
#include "text/TextTemplates.h"

namespace tool {
namespace {

const char kUsage[] = "ocr IMAGE L,T,R,B [--priority] [--only-x] [--templates FILE]";
const char kHelp[] =
    "Reads the glyph in a box of a 1-bit image against the character\n"
    "templates: priority templates first with --priority, only \"x\" with\n"
    "--only-x.";

bool ParseBox(const std::string& text, int box[4]) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = text.find(',', at);
    if ((i < 3) != (end != std::string::npos)) return false;
    const std::string part = text.substr(at, i < 3 ? end - at : std::string::npos);
    char* stop = nullptr;
    const long v = std::strtol(part.c_str(), &stop, 10);
    if (part.empty() || *stop != '\0' || v < -1000000 || v > 1000000) return false;
    box[i] = static_cast<int>(v);
    at = end + 1;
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
  int box[4];
  if (words.size() != 2 || !ParseBox(words[1], box)) return ToolUsage(std::string("usage: ") + kUsage);
  if (box[2] <= box[0] || box[3] <= box[1]) return ToolFail("the box is empty: " + words[1]);

  OneBitPage page;
  std::string error;
  if (!LoadOneBitPage(words[0], &page, &error)) return ToolFail(error);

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

  const int words32 = (page.width + 31) / 32;
  char out[2] = {0, 0};
  const int score = ocrBlockNew(page.bits(), words32 - 1, page.height, box[0], box[1], box[2], box[3], out,
                                priority, onlyX);
  Json().Bool("ok", true).Str("char", out).Int("score", score).Print();
  return 0;
}

}  // namespace
}  // namespace tool

TM_TOOL_COMMAND_HELP("ocr", tool::kUsage, tool::kHelp, tool::OcrCommand);
