/*
 * Keeps one registered pair of start and stop functions; until a pair is registered, starting
 * fails with a reason and stopping does nothing.
 */
#include "host/DisplayLayer.h"

namespace host {
namespace {
DisplayLayer g_layer{nullptr, nullptr};
}

void RegisterDisplayLayer(const DisplayLayer& layer) { g_layer = layer; }

bool StartDisplayLayer(std::string* error) {
  if (!g_layer.start) {
    if (error) *error = "this build has no display layer";
    return false;
  }
  return g_layer.start(error);
}

void StopDisplayLayer() {
  if (g_layer.stop) g_layer.stop();
}

}  // namespace host
