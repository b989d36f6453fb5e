// tallowmere-tool symbols OUT.png [--zoom Z] [--size 0|1|2]: draws the symbol
// sheet (every music-font symbol and variant on a five-line stave with its
// anchor cross and name) at the zoom (default 1.33) and size index (default
// 0, held to 0-2) and writes it as a PNG. Each symbol is also rendered alone
// at zoom 4 and measured: "missing" names the symbols the font has no glyph
// for, "outside_cull" those whose ink reaches beyond the culling margins
// (25 right, 20 left, 42 up, 17 down of the anchor).
#include <cmath>
#include <cstdlib>
#include <string>

#include "ToolCommand.h"
#include "host/Port.h"
#include "rendering/MusicFont.h"
#include "rendering/SymbolSheet.h"

namespace {

const char kUsage[] = "symbols OUT.png [--zoom Z] [--size 0|1|2]";

bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == 0 && std::isfinite(*value);
}

std::string NameOf(const SheetSymbol& s) { return std::string(s.name) + (s.variant ? "+1" : ""); }

int Symbols(const tool::Args& args) {
  std::string out;
  double zoom = 1.33, size = 0;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--zoom" && i + 1 < args.size()) {
      if (!ParseNumber(args[++i], &zoom) || zoom <= 0 || zoom > 8)
        return tool::ToolUsage("--zoom takes a number above 0, at most 8");
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      if (!ParseNumber(args[++i], &size) || size != std::floor(size))
        return tool::ToolUsage("--size takes 0, 1 or 2");
    } else if (out.empty()) {
      out = args[i];
    } else {
      return tool::ToolUsage("one output file");
    }
  }
  if (out.empty()) return tool::ToolUsage("no output file");
  if (!CMusicFont::RegisterFont())
    return tool::ToolFail("the music font \"Tallowmere Extra\" is missing");
  const int index = size < 0 ? 0 : size > 2 ? 2 : int(size);
  std::string missing = "[", outside = "[";
  int symbols = 0, variants = 0;
  for (const SheetSymbol& s : SheetSymbols()) {
    (s.variant ? variants : symbols)++;
    const uint16_t code = uint16_t(CMusicFont::FindSymbol(s.name)->Code() + (s.variant ? 1 : 0));
    if (!CMusicFont::HasGlyph(code)) {
      missing += (missing.size() > 1 ? "," : "") + tool::Json::Quote(NameOf(s));
      continue;
    }
    if (!WithinCulling(MeasureSymbolInk(s, index, 4.0)))
      outside += (outside.size() > 1 ? "," : "") + tool::Json::Quote(NameOf(s));
  }
  std::unique_ptr<host::Port> sheet = DrawSymbolSheet(index, zoom);
  if (!sheet->WritePng(out)) return tool::ToolFail("cannot write " + out);
  tool::Json()
      .Bool("ok", true)
      .Str("family", "Tallowmere Extra")
      .Int("symbols", symbols)
      .Int("variants", variants)
      .Raw("missing", missing + "]")
      .Raw("outside_cull", outside + "]")
      .Print();
  return 0;
}

}  // namespace

TM_TOOL_COMMAND("symbols", kUsage, Symbols);
