// Shared fixture of the description and symbol tests: one music stave
// (slot 1) built item by item with the stream builder, installed in the live
// store, and its items found again by the order they were written in.
#ifndef TALLOWMERE_TESTS_EXPORT_NIFFSYMBOLS_SYMBOLFIXTURES_H
#define TALLOWMERE_TESTS_EXPORT_NIFFSYMBOLS_SYMBOLFIXTURES_H

#include <cstdint>
#include <vector>

#include "document/ManuscriptStore.h"
#include "support/score/StreamBuilder.h"

namespace niffsymbols_test {

constexpr int kStave = 1;

class StaveFixture {
 public:
  explicit StaveFixture(int version = 5, int lines = 5, bool tab = false) : score_(2, version) {
    StaveNumLines[kStave] = lines;
    TabStave[kStave] = tab ? 1 : 0;
  }
  ~StaveFixture() {
    StaveNumLines[kStave] = 5;
    TabStave[kStave] = 0;
  }

  testsupport::StreamBuilder& Stave() { return score_.Slot(kStave); }
  // Remembers the item just written; answers its number.
  int Mark() {
    offsets_.push_back(Stave().LastItem());
    return static_cast<int>(offsets_.size()) - 1;
  }
  // Ends the score and puts it in the store; items are readable after this.
  void Install() {
    score_.EndSystem();
    score_.EndPage();
    score_.EndScore();
    score_.Install();
  }
  const uint8_t* Item(int n) const { return manuscriptArea[kStave] + offsets_.at(n); }
  int Count() const { return static_cast<int>(offsets_.size()); }

 private:
  testsupport::ScoreBuilder score_;
  std::vector<int32_t> offsets_;
};

// A chord of the given note positions (12 the bottom line of five).
inline testsupport::ChordFields Chord(std::vector<int> positions, int duration = 5, int voice = 0) {
  testsupport::ChordFields c;
  for (int p : positions) c.notes.push_back(testsupport::NoteByte(p));
  c.duration = duration;
  c.voice = voice;
  return c;
}

}  // namespace niffsymbols_test

#endif
