/*
 * Keeps which keys are down as 128 bits in atomic bytes, so readers need no lock, and merges in a
 * polled source on reading.
 */
#include "host/Keys.h"

#include <atomic>

namespace host {
namespace {
std::atomic<uint8_t> g_keys[16];
std::atomic<bool> g_front{true};
std::atomic<KeyMap (*)()> g_source{nullptr};
}  // namespace

KeyMap CurrentKeyMap() {
  KeyMap map{};
  // Bytes are loaded one by one, so a concurrent change may show in one and not yet in another.
  for (int i = 0; i < 16; ++i) map[i] = g_keys[i].load(std::memory_order_relaxed);
  if (KeyMap (*source)() = g_source.load()) {
    KeyMap read = source();
    for (int i = 0; i < 16; ++i) map[i] |= read[i];
  }
  return map;
}

void SetKeyDown(int code, bool down) {
  if (code < 0 || code > 127) return;
  // Key 55 is bit 7 of byte 6.
  uint8_t bit = uint8_t(1u << (code % 8));
  if (down)
    g_keys[code / 8].fetch_or(bit);
  else
    g_keys[code / 8].fetch_and(uint8_t(~bit));
}

void ReleaseAllKeys() {
  for (auto& k : g_keys) k.store(0);
}

void SetKeyMapSource(KeyMap (*source)()) { g_source.store(source); }

bool IsFrontProcess() { return g_front.load(); }
void SetFrontProcess(bool front) { g_front.store(front); }

}  // namespace host
