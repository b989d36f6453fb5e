// The box arguments of the subcommands: L,T,R,B in page pixels, right and
// bottom excluded, or its four numbers one argument each.
#ifndef TALLOWMERE_TOOLS_TOOLBOX_H
#define TALLOWMERE_TOOLS_TOOLBOX_H

#include <cstdint>
#include <cstdlib>
#include <string>

namespace tool {

struct PageBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// False for anything but four whole numbers separated by commas.
inline bool ParseBox(const std::string& text, PageBox* box) {
  int v[4];
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = text.find(',', at);
    if ((i < 3) != (end != std::string::npos)) return false;
    const std::string part = text.substr(at, i < 3 ? end - at : std::string::npos);
    char* stop = nullptr;
    const long n = std::strtol(part.c_str(), &stop, 10);
    if (part.empty() || *stop != '\0' || n < -1000000 || n > 1000000) return false;
    v[i] = int(n);
    at = end + 1;
  }
  *box = PageBox{v[0], v[1], v[2], v[3]};
  return true;
}

// An empty string when the box is a non-empty part of a w x h page below
// `most` pixels each way; else what is wrong with it.
// False for anything but one whole number that fits an int.
inline bool ParseNumber(const std::string& text, int* out) {
  try {
    size_t used = 0;
    *out = std::stoi(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

inline std::string CheckBox(const PageBox& b, int w, int h, int most) {
  if (b.right <= b.left || b.bottom <= b.top) return "the box is empty";
  if (b.left < 0 || b.top < 0 || b.right > w || b.bottom > h)
    return "the box lies off the page (" + std::to_string(w) + " x " + std::to_string(h) + ")";
  if (b.right - b.left > most || b.bottom - b.top > most)
    return "the box must be at most " + std::to_string(most) + " pixels each way";
  return "";
}

// The bytes as lower-case hex digits, two a byte.
inline std::string Hex(const uint8_t* p, int n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(size_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

}  // namespace tool

#endif
