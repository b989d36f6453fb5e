// Writing the learned reference files, field by field.
#include "learned/LearnedWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Code/Varden/Muslref.h"
#include "platform/File.h"
#include "platform/SafeFile.h"

namespace learned {
namespace {

// Stores v low byte first whatever the machine's byte order: 404 becomes 94 01 00 00 in hex. `out`
// must already reach at + 4, as nothing is grown here.
void put(std::vector<uint8_t>& out, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(u >> (8 * k));
}

// Each 4-byte word holds two features as mean, spread, mean, spread, so both arrays need 2 x
// nwords values.
void putpairs(std::vector<uint8_t>& out, size_t at, const uint8_t* mean, const uint8_t* spread, int nwords) {
  for (int k = 0; k < nwords; ++k) {
    out[at + 4 * k] = mean[2 * k];
    out[at + 4 * k + 1] = spread[2 * k];
    out[at + 4 * k + 2] = mean[2 * k + 1];
    out[at + 4 * k + 3] = spread[2 * k + 1];
  }
}

}  // namespace

std::vector<uint8_t> EncodeFss(const std::vector<FssReference>& refs) {
  // The buffer starts as zeros, which pads short names and leaves unset bytes the same from run to
  // run.
  std::vector<uint8_t> out(MUSLREF_HEADERSIZE + refs.size() * FSSREF_SIZE, 0);
  put(out, 0, static_cast<int32_t>(refs.size()));
  for (size_t i = 0; i < refs.size(); ++i) {
    const FssReference& r = refs[i];
    const size_t at = MUSLREF_HEADERSIZE + i * FSSREF_SIZE;
    put(out, at + FSSREF_CLASS, r.refclass);
    put(out, at + FSSREF_UNUSED, r.unused);
    // A longer name is cut, and one that fills the field has no zero after it.
    std::memcpy(&out[at + FSSREF_NAME], r.name.data(), std::min<size_t>(r.name.size(), FSSREF_NAMESIZE));
    put(out, at + FSSREF_TYPE, r.type);
    putpairs(out, at + FSSREF_FEATURES, r.mean, r.spread, FSSREF_NWORDS);
    put(out, at + FSSREF_MINWIDTH, r.minwidth);
    put(out, at + FSSREF_MAXWIDTH, r.maxwidth);
    put(out, at + FSSREF_MINHEIGHT, r.minheight);
    put(out, at + FSSREF_MAXHEIGHT, r.maxheight);
  }
  return out;
}

std::vector<uint8_t> EncodeNh(const std::vector<NheadReference>& refs) {
  std::vector<uint8_t> out(MUSLREF_HEADERSIZE + refs.size() * NHREF_SIZE, 0);
  put(out, 0, static_cast<int32_t>(refs.size()));
  for (size_t i = 0; i < refs.size(); ++i) {
    const NheadReference& r = refs[i];
    const size_t at = MUSLREF_HEADERSIZE + i * NHREF_SIZE;
    put(out, at + NHREF_TYPE, r.headtype);
    put(out, at + NHREF_UNUSED, r.unused);
    put(out, at + NHREF_CATEGORY, r.category);
    for (int k = 0; k < NHREF_NSPARE; ++k) put(out, at + NHREF_SPARE + 4 * k, r.spare[k]);
    putpairs(out, at + NHREF_FEATURES, r.mean, r.spread, NHREF_NWORDS);
  }
  return out;
}

bool WriteLearnedFile(const std::string& posixPath, const std::vector<uint8_t>& bytes) {
  // One unit more than the longest path, for the closing zero.
  char16_t target[kMaxPathUnits + 1];
  if (!File_ProgramPath(posixPath, target, kMaxPathUnits + 1)) return false;
  // File_SaveWhole gives null on success. A short fwrite makes the callback false.
  return File_SaveWhole(target, [&](FILE* f) { return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); }) ==
         nullptr;
}

// With alpha 1, values 10 and 20 give mean 15, variance 25 and spread 2 x sqrt(25 - 9) = 8.
void MakeReference(const std::vector<FeatureSample>& samples, double alpha, int n, uint8_t* mean, uint8_t* spread) {
  // With no samples the divisor is 1, so mean and spread come out 0 instead of dividing by zero.
  const double count = samples.empty() ? 1.0 : double(samples.size());
  for (int k = 0; k < n; ++k) {
    double sum = 0, sum2 = 0;
    for (const FeatureSample& s : samples) {
      sum += s[k];
      sum2 += double(s[k]) * s[k];
    }
    const double m = sum / count;
    // Floating-point rounding can leave the difference slightly below zero when all values are
    // equal.
    const double var = std::max(0.0, sum2 / count - m * m);
    mean[k] = static_cast<uint8_t>(std::lround(std::clamp(m, 0.0, 255.0)));
    const double sc = 2.0 * std::sqrt(std::max(0.0, alpha * var - 9.0));
    // Clamped before the cast, since a larger value would wrap in a byte.
    spread[k] = static_cast<uint8_t>(std::lround(std::clamp(sc, 0.0, 255.0)));
  }
}

}  // namespace learned
