// ioutils: tokens and lines.
#include "Code/Varden/Ioutils.h"

#include "Code/Varden/Environ.h"

namespace {

// Both readers share one loop, differing only in which characters separate: it skips leading
// separators, stores characters until the next one and pushes that one back.
bool iswhite(int c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
bool isseparator(int c) { return c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int readuntil(FILE* f, char* buf, int n, bool (*sep)(int)) {
  tm_insist(f != nullptr && buf != nullptr && n >= 1);
  int c;
  // Leading separators are skipped as a run, so ioutils_getline passes over blank lines rather
  // than answering an empty one.
  do c = std::fgetc(f);
  while (c != EOF && sep(c));
  int len = 0;
  while (c != EOF) {
    if (sep(c)) {
      std::ungetc(c, f);
      break;
    }
    if (len >= n - 1) break;  // the character that does not fit is dropped
    buf[len++] = static_cast<char>(c);
    c = std::fgetc(f);
  }
  buf[len] = '\0';
  return len;
}

}  // namespace

int ioutils_scan(FILE* f, char* buf, int n) { return readuntil(f, buf, n, iswhite); }

int ioutils_getline(FILE* f, char* buf, int n) { return readuntil(f, buf, n, isseparator); }
