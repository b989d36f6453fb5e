// The notation network ("Notation"), read and checked as start-up does; an
// accepted network is written back byte for byte, and every block of it is
// compared with a sampled head as the note reader compares one.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "host/ByteIO.h"
#include "recognition/LineTemplates.h"
#include "recognition/ShapeSampling.h"
#include "recognition/SymbolTemplates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::vector<uint8_t> bytes(data, data + size);
  NotationNetwork net;
  std::string error;
  if (!ParseNotationNetwork(bytes, &net, &error)) return 0;
  if (WriteNotationNetwork(net) != bytes) std::abort();
  charArea = net.charArea.empty() ? nullptr : net.charArea.data();
  sizeofCharArea = int(net.charArea.size());
  nodeArea = net.nodeArea.empty() ? nullptr : net.nodeArea.data();
  sizeofNodeArea = int(net.nodeArea.size());
  std::unique_ptr<LINEDATA> a(new LINEDATA), b(new LINEDATA), c(new LINEDATA);
  uint8_t grey[64] = {};
  for (int k = 18; k < 46; ++k) grey[k] = 15;
  std::vector<uint8_t> head(ShapeCodeCapacity(8, 8));
  makeNTuples(grey, 8, 8, -1, head.data());
  size_t at = 0;
  for (int i = 0; i < net.nCharBlocks; ++i) {
    const uint8_t* block = net.charArea.data() + at;
    int cls = 0;
    compareChars(int(at), head.data(), &cls, a.get(), b.get(), c.get());
    GetMusicBlock(int(at));
    at += size_t(block[0] | block[1] << 8);
  }
  charArea = nodeArea = nullptr;
  sizeofCharArea = sizeofNodeArea = 0;
  return 0;
}
