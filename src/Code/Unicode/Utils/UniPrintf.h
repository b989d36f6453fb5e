// The program's own printf for UTF-16 text.
//
// "%s" takes a 16-bit string (const char16_t*), "%c" one 16-bit unit (passed
// as int); d i o u x X e E f F g G p are formatted one at a time by the C
// library's wide swprintf. Flags, width and precision apply to numbers only.
// Length modifiers (h, l, L) and other letters are unsupported: reported,
// written unchanged, and one argument slot is passed over.
// Output never goes beyond `size` units and is terminated when size > 0; the
// answer is the position formatting reached (terminator not counted).
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_UNIPRINTF_H
#define TALLOWMERE_CODE_UNICODE_UTILS_UNIPRINTF_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

int fb_vswprintf(char16_t* buffer, unsigned long size, const char16_t* format, va_list args);
int fb_swprintf(char16_t* buffer, unsigned long size, const char16_t* format, ...);
int _Uni_sprintf(char16_t* buffer, unsigned long size, const char16_t* format, ...);
int _Uni_vsprintf(char16_t* buffer, unsigned long size, const char16_t* format, va_list args);
// File forms: write nothing and answer -1.
int fb_vfwprintf(FILE* file, const char16_t* format, va_list args);
int fb_fwprintf(FILE* file, const char16_t* format, ...);

// One argument of the checked form below.
struct UniFormatArg {
  enum Kind { kInt, kUnsigned, kDouble, kPointer, kString, kChar };
  Kind kind;
  union {
    long long i;
    double d;
    const void* p;
    const char16_t* s;
  };
  static UniFormatArg Int(long long v) { UniFormatArg a; a.kind = kInt; a.i = v; return a; }
  static UniFormatArg Unsigned(unsigned long long v) {
    UniFormatArg a; a.kind = kUnsigned; a.i = static_cast<long long>(v); return a; }
  static UniFormatArg Double(double v) { UniFormatArg a; a.kind = kDouble; a.d = v; return a; }
  static UniFormatArg Pointer(const void* v) { UniFormatArg a; a.kind = kPointer; a.p = v; return a; }
  static UniFormatArg Str(const char16_t* v) { UniFormatArg a; a.kind = kString; a.s = v; return a; }
  static UniFormatArg Char(char16_t v) { UniFormatArg a; a.kind = kChar; a.i = v; return a; }
};

// The same formatting over an explicit, counted argument list: for formats
// that come from outside the code (message texts). A conversion with no
// argument left is written as it stands in the format; one whose argument is
// of another kind is written the same way and passes that argument over.
// "%n" stores nothing and takes no argument. Integers of any kind serve
// d i o u x X c.
int _Uni_sprintfArgs(char16_t* buffer, unsigned long size, const char16_t* format,
                     const UniFormatArg* args, size_t count);

// Who hears of an unsupported conversion ("Unsupported Format passed in to
// fb_swprintf"); the application installs its alert here. It may be called
// on any thread. With none installed the text goes to standard error.
typedef void (*UniFormatReporter)(const char16_t* text);
void fb_SetUnsupportedFormatReporter(UniFormatReporter reporter);

#endif
