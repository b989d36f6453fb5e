// A fixture for engine tests: failed checks unwind without posting, the
// allocators' failures unwind as in the engine, and every test ends with
// the modules tidied and nothing left allocated.
#ifndef TALLOWMERE_TESTS_CODE_VARDEN_VARDENFIXTURE_H
#define TALLOWMERE_TESTS_CODE_VARDEN_VARDENFIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Heapmem.h"

// Tidies every module of the engine frame.
void TidyEngineFrame();

// Failed checks are counted here instead of posting the reader event.
extern int g_failedChecks;

class VardenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Whether `f` ends in a failed check (and unwinds).
bool FailsCheck(const std::function<void()>& f);

// Keeps one level five-line stave model for the page set up: lines
// `spacing` px apart from row `top`, the stave from column left to right,
// its line rows given over columns [from, to); thickness in px (0 leaves it
// unset). The page's dominant and largest spacing become `spacing`.
void KeepLevelStave(int left, int right, int top, int spacing, int thickness, int from, int to);

// A page bitmap in the application's layout: rows of 32-bit words, pixel c
// in bit c mod 32 of word c / 32, 1 black.
struct PageBits {
  int w, h, words;
  std::vector<uint32_t> bits;
  PageBits(int width, int height) : w(width), h(height), words((width + 31) / 32), bits(size_t(words) * height) {}
  void set(int r, int c) { bits[size_t(r) * words + c / 32] |= 1u << (c % 32); }
  void vline(int c, int r0, int r1) {
    for (int r = r0; r < r1; ++r) set(r, c);
  }
  void hline(int r, int c0, int c1) {
    for (int c = c0; c < c1; ++c) set(r, c);
  }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bits.data()); }
};

#endif
