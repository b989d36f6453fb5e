// textchrs compile IN.txt OUT
// textchrs measure IN.txt GLYPHS.tsv
//
// Makes a character template file from a training text: the program's own
// import reads IN.txt and its own writer writes OUT (through a temporary
// file renamed into place). Prints {"ok":true,"templates":N,"bytes":B}, with
// "messages" when the import dropped a template or stopped at the table's
// size. A missing training text or a failed write is reported and answers 1.
//
// measure reads every character of a glyph list (scripts/render-glyphs)
// against each template of its own character from IN.txt and prints, per
// template and stroke, how often it was found and failed, which tests
// failed, and the spread (lowest, 5th, 50th and 95th percentile, highest) of
// its measures: extent and centre in sixteenths of the box, and per side
// (top, bottom, left, right) the angle, closed share and open position
// (sixteenths). Per character it gives the glyphs and how many were read
// right above 89, so tolerances can be set from what the glyphs measure.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GlyphEval.h"
#include "ToolCommand.h"
#include "ToolPage.h"
#include "host/Alert.h"
#include "platform/File.h"
#include "text/TemplateReader.h"
#include "text/TextTemplates.h"

namespace tool {
namespace {

const char kUsage[] = "textchrs compile IN.txt OUT | textchrs measure IN.txt GLYPHS.tsv";
const char kHelp[] =
    "Reads the character templates of a training text (numbers, quoted\n"
    "characters and /comments/) and writes them as a template file, or\n"
    "measures each template stroke on a list of rendered glyphs.";

// The spread of one measure.
struct Spread {
  std::vector<double> v;
  std::string Json() const {
    if (v.empty()) return "[]";
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    auto at = [&](double q) { return s[std::min(s.size() - 1, static_cast<size_t>(q * double(s.size() - 1) + 0.5))]; };
    char b[160];
    std::snprintf(b, sizeof b, "[%.1f,%.1f,%.1f,%.1f,%.1f]", s.front(), at(0.05), at(0.5), at(0.95), s.back());
    return b;
  }
};

struct StrokeStats {
  int compared = 0, found = 0, failed = 0;
  std::map<std::string, int> fails;
  Spread width, height, cx, cy, angle[4], closed[4], open[4];
};

struct Measuring {
  int w = 1, h = 1;
  std::vector<StrokeStats>* stats = nullptr;
};

const char* const kSideNames[4] = {"top", "bottom", "left", "right"};

void Observe(const StrokeMeasure& m, void* context) {
  Measuring& ms = *static_cast<Measuring*>(context);
  if (m.stroke < 0 || static_cast<size_t>(m.stroke) >= ms.stats->size()) return;
  StrokeStats& st = (*ms.stats)[static_cast<size_t>(m.stroke)];
  ++st.compared;
  if (!m.found) {
    ++st.fails["missing"];
    return;
  }
  ++st.found;
  if (m.failed) ++st.failed;
  if (m.failed & kFailWidth) ++st.fails["width"];
  if (m.failed & kFailHeight) ++st.fails["height"];
  if (m.failed & kFailCentre) ++st.fails["centre"];
  if (m.failed & kFailShared) ++st.fails["shared"];
  for (int side = 0; side < 4; ++side) {
    if (m.failed & (1u << (3 + 3 * side))) ++st.fails[std::string(kSideNames[side]) + "_angle"];
    if (m.failed & (1u << (4 + 3 * side))) ++st.fails[std::string(kSideNames[side]) + "_closed"];
    if (m.failed & (1u << (5 + 3 * side))) ++st.fails[std::string(kSideNames[side]) + "_open"];
    st.angle[side].v.push_back(m.angle[side]);
    st.closed[side].v.push_back(m.closed[side]);
    st.open[side].v.push_back(16.0 * m.openAt[side] / (side < 2 ? ms.w : ms.h));
  }
  st.width.v.push_back(16.0 * (m.right - m.left) / ms.w);
  st.height.v.push_back(16.0 * (m.bottom - m.top) / ms.h);
  st.cx.v.push_back(16.0 * ((m.left + m.right) / 2) / ms.w);
  st.cy.v.push_back(16.0 * ((m.top + m.bottom) / 2) / ms.h);
}

int Measure(const std::u16string& in, const std::string& list) {
  std::vector<std::string> messages;
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { messages.push_back(r.text); });
  const bool read = createNewTextData(in.c_str());
  host::SetAlertObserver(nullptr);
  if (!read) return ToolFail(messages.empty() ? "the training text could not be read" : messages.back());
  std::vector<glyphrender::GlyphLine> glyphs;
  std::string error;
  if (!glyphrender::ReadGlyphList(list, &glyphs, &error)) return ToolFail(error);

  std::vector<std::vector<StrokeStats>> stats(nNewChars);
  for (uint32_t t = 0; t < nNewChars; ++t) stats[t].resize(std::min<uint32_t>(NewChars[t].strokeCount, 10));
  std::map<std::string, std::pair<int, int>> perChar;  // glyphs, read right
  Measuring ms;
  for (const glyphrender::GlyphLine& g : glyphs) {
    if (g.truth.empty()) continue;
    OneBitPage page;
    if (!LoadOneBitPage(g.image, &page, &error)) return ToolFail(error);
    const int words = (page.width + 31) / 32 - 1;
    char out[2] = {0, 0};
    const int score = ocrBlockNew(page.bits(), words, page.height, g.left, g.top, g.right, g.bottom, out, true, false);
    ++perChar[g.truth].first;
    if (score > 89 && g.truth == out) ++perChar[g.truth].second;
    ms.w = g.right - g.left;
    ms.h = g.bottom - g.top;
    for (uint32_t t = 0; t < nNewChars; ++t) {
      if (NewChars[t].character != static_cast<uint8_t>(g.truth[0])) continue;
      ms.stats = &stats[t];
      TemplateReader_SetObserver(Observe, &ms);
      comparetextNew(page.bits(), words, page.height, g.left, g.top, g.right, g.bottom, static_cast<int>(t), 0, true,
                     false);
      TemplateReader_SetObserver(nullptr, nullptr);
    }
  }
  std::string chars = "{", temps = "[";
  for (const auto& c : perChar)
    chars += (chars.size() > 1 ? "," : "") + Json::Quote(c.first) + ":{\"glyphs\":" + std::to_string(c.second.first) +
             ",\"read\":" + std::to_string(c.second.second) + "}";
  for (uint32_t t = 0; t < nNewChars; ++t) {
    std::string strokes = "[";
    for (const StrokeStats& st : stats[t]) {
      std::string fails = "{";
      for (const auto& f : st.fails) fails += (fails.size() > 1 ? "," : "") + Json::Quote(f.first) + ":" + std::to_string(f.second);
      std::string sides;
      for (int side = 0; side < 4; ++side)
        sides += std::string(",\"") + kSideNames[side] + "\":{\"angle\":" + st.angle[side].Json() +
                 ",\"closed\":" + st.closed[side].Json() + ",\"open\":" + st.open[side].Json() + "}";
      strokes += (strokes.size() > 1 ? "," : "") + std::string("{\"compared\":") + std::to_string(st.compared) +
                 ",\"found\":" + std::to_string(st.found) + ",\"failed\":" + std::to_string(st.failed) +
                 ",\"fails\":" + fails + "},\"width\":" + st.width.Json() + ",\"height\":" + st.height.Json() +
                 ",\"cx\":" + st.cx.Json() + ",\"cy\":" + st.cy.Json() + sides + "}";
    }
    const char c[2] = {static_cast<char>(NewChars[t].character), 0};
    temps += (temps.size() > 1 ? "," : "") + std::string("{\"index\":") + std::to_string(t) +
             ",\"char\":" + Json::Quote(c) + ",\"priority\":" + (NewChars[t].priority ? "true" : "false") +
             ",\"strokes\":" + strokes + "]}";
  }
  Json().Bool("ok", true).Raw("characters", chars + "}").Raw("templates", temps + "]").Print();
  return 0;
}

std::u16string ProgramForm(const std::string& posix) {
  std::error_code ec;
  const std::string full = std::filesystem::absolute(posix, ec).string();
  char16_t out[kMaxPathUnits + 1];
  return File_ProgramPath(full, out, kMaxPathUnits + 1) ? std::u16string(out) : std::u16string();
}

int TextChrsCommand(const Args& args) {
  if (args.size() != 3 || (args[0] != "compile" && args[0] != "measure"))
    return ToolUsage(std::string("usage: ") + kUsage);
  if (args[0] == "measure") {
    const std::u16string in = ProgramForm(args[1]);
    if (in.empty()) return ToolFail("the path is too long");
    return Measure(in, args[2]);
  }
  const std::u16string in = ProgramForm(args[1]), out = ProgramForm(args[2]);
  if (in.empty() || out.empty()) return ToolFail("the path is too long");
  std::vector<std::string> messages;
  const std::vector<std::string> paths = {std::filesystem::absolute(args[1]).string(),
                                          std::filesystem::absolute(args[2]).string()};
  host::SetAlertObserver([&](const host::AlertRequest& r, int) { messages.push_back(NormalPaths(r.text, paths)); });
  const bool read = createNewTextData(in.c_str());
  const bool written = read && saveNewTextDataFile(out.c_str());
  host::SetAlertObserver(nullptr);
  if (!read || !written) return ToolFail(messages.empty() ? "failed" : messages.back());
  Json j;
  j.Bool("ok", true).Int("templates", nNewChars).Int("bytes", static_cast<long long>(4 + 780ull * nNewChars));
  if (!messages.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < messages.size(); ++i) list += (i ? "," : "") + Json::Quote(messages[i]);
    j.Raw("messages", list + "]");
  }
  j.Print();
  return 0;
}

}  // namespace
}  // namespace tool

TM_TOOL_COMMAND_HELP("textchrs", tool::kUsage, tool::kHelp, tool::TextChrsCommand);
