// Reading rendered lines with the engine's line reader and scoring them
// against their truth: words exactly right, characters right (edit
// distance over the line's words), word boxes within 2 pixels.
#ifndef TALLOWMERE_TOOLS_TEXTDATA_LINEEVAL_H
#define TALLOWMERE_TOOLS_TEXTDATA_LINEEVAL_H

#include <string>
#include <vector>

#include "LineRender.h"

namespace linerender {

struct ReadWord {
  std::string text;
  int left, top, right, bottom;
};

// Sets the line reader up on the data folder (the shipped resources by
// default); null or the engine's error tag.
const char* StartReader(const std::string& datafolder = "");
void StopReader();
// Reads the line in the mode; false when the engine stopped.
bool ReadLine(const Line& line, int mode, std::vector<ReadWord>* words);

struct Score {
  int words = 0, wordsright = 0;
  int chars = 0, charsright = 0;
  int boxes = 0, boxesright = 0;  // over the words read right
  void add(const Score& o) {
    words += o.words;
    wordsright += o.wordsright;
    chars += o.chars;
    charsright += o.charsright;
    boxes += o.boxes;
    boxesright += o.boxesright;
  }
};
Score ScoreLine(const Line& line, const std::vector<ReadWord>& read);

}  // namespace linerender

#endif
