// A 1-bit page image for the engine's subcommands: loading it from a BMP or
// TIFF file, running engine steps on it the way the program does (failed
// checks and lack of memory unwind to here and the engine is tidied), and
// writing the engine's page back out as TIFF.
#ifndef TALLOWMERE_TOOLS_TOOLPAGE_H
#define TALLOWMERE_TOOLS_TOOLPAGE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool {

struct OneBitPage {
  std::vector<uint8_t> block;  // the sprite area
  int width = 0, height = 0, dpi = 0;
  const unsigned char* bits() const;  // rows of 32-bit words, 1 black
};

// False with a message when the file is no 1-bit page image.
bool LoadOneBitPage(const std::string& file, OneBitPage* page, std::string* error);
// A 1-, 4- or 8-bit page image, cleaned up to a 1-bit page as the program
// does on opening when `preprocess` is set; without it a grey page is
// refused with `notOneBit` and the file's name. False with a message.
bool LoadPage(const std::string& file, bool preprocess, const std::string& notOneBit, OneBitPage* page,
              std::string* error);
// Writes the engine's page image over the page's pixels, then the page as
// TIFF. False with a message.
bool SaveEnginePageAsTiff(OneBitPage* page, const std::string& file, std::string* error);

// Tidies every engine module a page subcommand uses.
void TidyEnginePage();
// Runs `step` inside the engine's protection; an empty string when it
// finished, else the tag it unwound with.
std::string RunEngineStep(const std::function<void()>& step);
// The stave finder's stages for five- and six-line staves, then the choice
// of staves: null or the finder's error tag.
const char* FindFiveAndSixLineStaves();

}  // namespace tool

#endif
