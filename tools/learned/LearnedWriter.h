// Writing the learned reference files of music symbols and noteheads.
//
// The layouts are the engine's own (Code/Varden/Muslref.h); this writes them
// field by field, little-endian, so that what the engine loads is exactly
// what was meant. A reference is made from feature samples of one class:
// mean = the rounded sample mean, spread class = clamp(round(2 sqrt(max(0,
// alpha x variance - 9))), 0, 255), which makes the distance table's sigma
// sqrt(alpha x variance) (with its floor of 3).
#ifndef TALLOWMERE_TOOLS_LEARNED_LEARNEDWRITER_H
#define TALLOWMERE_TOOLS_LEARNED_LEARNEDWRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Code/Varden/Musfeat.h"

namespace learned {

struct FssReference {
  int32_t refclass = 0;
  int32_t unused = 0;
  std::string name;  // at most 32 bytes are written
  int32_t type = 0;  // written whole; the engine keeps the low 16 bits
  uint8_t mean[MUSFEAT_NFEATURES] = {};
  uint8_t spread[MUSFEAT_NFEATURES] = {};
  int32_t minwidth = 0, maxwidth = 0, minheight = 0, maxheight = 0;  // percent of the spacing
};

struct NheadReference {
  int32_t headtype = 0;  // only the low byte is read
  int32_t unused = 0;
  int32_t category = 0;
  int32_t spare[3] = {0, 0, 0};
  uint8_t mean[90] = {};
  uint8_t spread[90] = {};
};

std::vector<uint8_t> EncodeFss(const std::vector<FssReference>& refs);
std::vector<uint8_t> EncodeNh(const std::vector<NheadReference>& refs);

// Through the program's safe writer; false (and the old file untouched)
// when the file cannot be written.
bool WriteLearnedFile(const std::string& posixPath, const std::vector<uint8_t>& bytes);

using FeatureSample = std::array<uint8_t, MUSFEAT_NFEATURES>;
// Mean and spread class of the first n features over the samples (at least
// one).
void MakeReference(const std::vector<FeatureSample>& samples, double alpha, int n, uint8_t* mean, uint8_t* spread);

}  // namespace learned

#endif
