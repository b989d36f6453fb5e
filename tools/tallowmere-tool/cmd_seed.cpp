// tallowmere-tool seed-index OUT: writes the empty scan index that the seed
// folder "Default ZodedUrura" holds, through the page store's own encoder,
// so the seed always matches what the program itself writes.
#include <cstdio>
#include <vector>

#include "ToolCommand.h"
#include "document/ScanIndex.h"

namespace {

int SeedIndex(const tool::Args& args) {
  if (args.size() != 1) return tool::ToolFail("usage: tallowmere-tool seed-index OUT");
  std::vector<uint8_t> bytes = EncodeScanIndex(nullptr, 0, 0);
  FILE* out = std::fopen(args[0].c_str(), "wb");
  if (!out) return tool::ToolFail("cannot create " + args[0]);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) return tool::ToolFail("cannot write " + args[0]);
  tool::Json().Bool("ok", true).Str("file", args[0]).Int("bytes", long(bytes.size())).Print();
  return 0;
}

TM_TOOL_COMMAND("seed-index", "seed-index OUT   (the empty scan index of the seed folder)", SeedIndex);

}  // namespace
