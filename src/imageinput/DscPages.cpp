// A small reader of DSC page comments.
#include "imageinput/DscPages.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its end, cut to 255 bytes; false at the end.
  virtual bool Next(std::string* line) = 0;
};

class FileLines : public LineSource {
 public:
  explicit FileLines(FILE* f) : m_f(f) {}
  bool Next(std::string* line) override {
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(m_f)) != EOF) {
      any = true;
      if (c == '\n' || c == '\r') break;
      if (line->size() < 255) line->push_back(char(c));
    }
    return any;
  }

 private:
  FILE* m_f;
};

class TextLines : public LineSource {
 public:
  explicit TextLines(const std::string& t) : m_t(t) {}
  bool Next(std::string* line) override {
    line->clear();
    if (m_pos >= m_t.size()) return false;
    while (m_pos < m_t.size()) {
      const char c = m_t[m_pos++];
      if (c == '\n' || c == '\r') break;
      if (line->size() < 255) line->push_back(c);
    }
    return true;
  }

 private:
  const std::string& m_t;
  size_t m_pos = 0;
};

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// A count of decimal digits after optional blanks; -1 when there is none
// or it is too large.
long ReadCount(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
  long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    v = v * 10 + (*p - '0');
    if (v > kMaxDscPages) return -1;
  }
  return v;
}

// A size: the magnitude of the number there, since a media box given
// corner to corner the other way round reads negative but is rendered at
// its full size; false unless a number is there.
bool ReadNumber(const char** p, double* out) {
  char* end = nullptr;
  const double v = std::fabs(std::strtod(*p, &end));
  if (end == *p || !(v <= 1e9)) return false;
  *p = end;
  *out = v;
  return true;
}

DscPages Read(LineSource& in) {
  DscPages result;
  long count = -1;
  bool deferred = false, counted = false;
  std::string line;
  int page = 0;
  while (in.Next(&line)) {
    if (StartsWith(line, "%%Pages:")) {
      const char* p = line.c_str() + 8;
      while (*p == ' ' || *p == '\t') ++p;
      if (std::strncmp(p, "(atend)", 7) == 0) {
        deferred = true;
      } else if (!counted || deferred) {
        count = ReadCount(p);
        counted = true;
        deferred = false;
      }
    } else if (StartsWith(line, "%%Page:")) {
      ++page;
      if (page <= kMaxDscPages) result.media.push_back(DscPageSize());
    } else if (StartsWith(line, "%%PageMedia:") && page > 0 && page <= kMaxDscPages) {
      const char* p = line.c_str() + 12;
      while (*p == ' ') ++p;
      double h = 0, w = 0;
      if (*p == 'y' && (++p, ReadNumber(&p, &h)) && *p == 'x' && (++p, ReadNumber(&p, &w))) {
        result.media[size_t(page) - 1] = DscPageSize{w, h};
      }
    }
  }
  result.count = (count < 0 || deferred) ? 0 : int(count);
  return result;
}

}  // namespace

DscPages ReadDscPages(FILE* file) {
  if (!file) return DscPages();
  FileLines lines(file);
  return Read(lines);
}

DscPages ReadDscPagesFromText(const std::string& text) {
  TextLines lines(text);
  return Read(lines);
}
