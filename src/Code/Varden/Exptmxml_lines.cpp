// The MusicXML writers' lines and text conversion; see Exptmxml.h.
//
// Every line is written whole from a local buffer, after as many tab
// characters as the indentation level; after the first failed write
// nothing more is written and every operation answers 0.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Code/Varden/Exptmxml.h"
#include "Code/Varden/Exptmxmli.h"

namespace {

// Builds each indented line in memory, sends it to the open file and keeps the indentation level
// and the failure flag in mx. Opening lines raise the level after they are written and closing
// lines lower it before, so the calls must come in pairs for the tags to line up. Model texts are
// converted and escaped separately, before they are handed to a line writer.
enum { LINESIZE = 1024 };

// Conversion stops adding once MXML_CONVERTEDLIMIT is reached, but the last character may still
// add a six-byte entity and then the zero, so the buffer needs at least that limit plus 6 bytes.
char convertedtext[MXML_CONVERTED];

int writeraw(const char* text) {
  if (mx->failed || mx->fp == nullptr) return 0;
  // The flag is sticky, which lets callers write many lines unchecked and ask mxmlok once at the
  // end.
  if (std::fputs(text, mx->fp) < 0 || std::ferror(mx->fp)) mx->failed = 1;
  return !mx->failed;
}

int writeindented(const char* text) {
  if (mx->failed) return 0;
  char line[LINESIZE];
  int n = 0;
  // Tabs may fill at most half the buffer, so deep nesting still leaves room for text.
  for (int k = 0; k < mx->indentationlevel && n < LINESIZE / 2; ++k) line[n++] = '\t';
  std::snprintf(line + n, size_t(LINESIZE - n), "%s\n", text);
  return writeraw(line);
}

int vwrite(int deeper, const char* format, va_list args) {
  if (mx->failed) return 0;
  char text[LINESIZE];
  std::vsnprintf(text, sizeof text, format, args);
  if (deeper < 0) --mx->indentationlevel;
  const int ok = writeindented(text);
  if (deeper > 0) ++mx->indentationlevel;
  return ok;
}

}  // namespace

int mxmlok() { return !mx->failed; }

// The text is not a format, so a percent sign in it is written as it stands.
int writeindentedstring(const char* text) { return writeindented(text); }

int writeindentedstringdeeper(const char* text) {
  if (!writeindented(text)) return 0;
  ++mx->indentationlevel;
  return 1;
}

int writeindentedstringhigher(const char* text) {
  if (mx->failed) return 0;
  --mx->indentationlevel;
  return writeindented(text);
}

// The value is not escaped here; text from the model has to pass through textISOtoUTF8 first.
int writeindentedstringelement(const char* name, const char* value) {
  return writeline("<%s>%s</%s>", name, value, name);
}

int writeindentedintelement(const char* name, int value) { return writeline("<%s>%d</%s>", name, value, name); }

int writeline(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int ok = vwrite(0, format, args);
  va_end(args);
  return ok;
}

int writelinedeeper(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int ok = vwrite(1, format, args);
  va_end(args);
  return ok;
}

int writelinehigher(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int ok = vwrite(-1, format, args);
  va_end(args);
  return ok;
}

int writeemptyline() { return writeraw("\n"); }

int writeseparatorcommentline() {
  return writeraw("<!--===================================================-->\n");
}

const char* textISOtoUTF8(const char* text) {
  int n = 0;
  // Read as unsigned, since a plain char may be negative from 128 up and would then miss the range
  // tests.
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s && n < MXML_CONVERTEDLIMIT; ++s) {
    const unsigned c = *s;
    const char* entity = c == '"'    ? "&quot;"
                         : c == '&'  ? "&amp;"
                         : c == '\'' ? "&apos;"
                         : c == '<'  ? "&lt;"
                         : c == '>'  ? "&gt;"
                                     : nullptr;
    if (entity != nullptr) {
      const int k = int(std::strlen(entity));
      std::memcpy(convertedtext + n, entity, size_t(k));
      n += k;
    } else if (c >= ' ' && c <= '~') {
      convertedtext[n++] = char(c);
    } else if (c >= 160) {
      // Two UTF-8 bytes carry the upper 2 and lower 6 bits: 0xE9 becomes 0xC3 0xA9.
      convertedtext[n++] = char(0xC0 | (c >> 6));
      convertedtext[n++] = char(0x80 | (c & 0x3F));
    }
  }
  convertedtext[n] = '\0';
  return convertedtext;
}

const char* exptmxml_textISOtoUTF8(const char* text) { return textISOtoUTF8(text); }
