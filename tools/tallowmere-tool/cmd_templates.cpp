// templates [XXXDATA [NOTATION]]
//
// Checks a symbol template file and a notation network the way start-up
// loads them (by default "XxXData" and "Notation" in the resource folder)
// and prints one line:
//   {"ok":true,"valid":true,"sections":[{"cols","rows","records","codes"}...],
//    "nleft","nright","charBlocks","nodes","intensity1"}
// or "valid":false with the reason the file is refused.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ToolCommand.h"
#include "host/ResourceFolder.h"
#include "recognition/SymbolTemplates.h"

namespace tool {
namespace {

// A data file in the resource folder ("" names none there).
std::string DefaultFile(const char* leaf) {
  // An empty folder has to stay an empty path: joining it anyway would give "/" plus the leaf, a
  // path at the file system's root, and the caller's test for a missing default would not fire.
  const std::string folder = host::ResourceFolder(leaf);
  return folder.empty() ? std::string() : folder + "/" + leaf;
}

const char kUsage[] = "templates [XXXDATA [NOTATION]]";
const char kHelp[] =
    "Checks the symbol template file and the notation network and lists their\n"
    "sections, neighbour tables and notehead blocks.";

// Replaces the contents of out only once the file has opened; on failure out keeps what it held,
// so callers must go by the return value.
bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Templates(const Args& args) {
  if (args.size() > 2) return ToolFail(std::string("usage: ") + kUsage);
  const std::string data = args.size() > 0 ? args[0] : DefaultFile("XxXData");
  const std::string network = args.size() > 1 ? args[1] : DefaultFile("Notation");
  if (data.empty()) return ToolFail("no template file XxXData in the resource folder; name one");
  std::vector<uint8_t> bytes;
  if (!ReadAll(data, &bytes)) return ToolFail("cannot read the template file: " + data);
  SymbolTemplateData d;
  std::string error;
  if (!ParseSymbolTemplates(bytes, &d, &error)) {
    // A refused file is still a completed check, so it prints "ok" true with "valid" false and
    // returns 0; ToolFail is kept for bad usage and a template file that cannot be found or read.
    Json().Bool("ok", true).Bool("valid", false).Str("file", data).Str("error", error).Print();
    return 0;
  }
  std::string sections = "[";
  for (const TemplateSection& s : d.sections) {
    std::set<int> codes;
    // Records lie back to back and the code is the first element of each: with a record size of
    // 10, record 2 has its code at index 20. The set drops repeats and lists the codes in
    // ascending order.
    for (int i = 0; i < s.count; ++i) codes.insert(s.records[size_t(i) * size_t(s.RecordSize())]);
    std::string list = "[";
    for (int c : codes) list += (list.size() > 1 ? "," : "") + std::to_string(c);
    sections += (sections.size() > 1 ? "," : "") + Json()
                                                        .Int("cols", s.columns)
                                                        .Int("rows", s.rows)
                                                        .Int("records", s.count)
                                                        .Raw("codes", list + "]")
                                                        .Text();
  }
  Json out;
  // Filled in before the network is looked at, so a refused network still reports the template
  // figures.
  out.Bool("ok", true).Raw("sections", sections + "]").Int("nleft", d.left.rows).Int("nright", d.right.rows);
  NotationNetwork net;
  // A network that cannot be opened, or has no default path, is not a refusal: its three figures
  // are 0 and the result stays valid. Only one that opens and fails to parse gives "valid" false.
  if (ReadAll(network, &bytes)) {
    if (!ParseNotationNetwork(bytes, &net, &error)) {
      out.Bool("valid", false).Str("file", network).Str("error", error).Print();
      return 0;
    }
    out.Int("charBlocks", net.nCharBlocks).Int("nodes", net.nNodeBlocks).Int("intensity1", net.intensity[1]);
  } else {
    out.Int("charBlocks", 0).Int("nodes", 0).Int("intensity1", 0);
  }
  out.Bool("valid", true).Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("templates", kUsage, kHelp, Templates);

}  // namespace
}  // namespace tool
