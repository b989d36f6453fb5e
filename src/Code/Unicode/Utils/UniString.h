// Free functions on the program's UTF-16 text (zero-terminated char16_t
// arrays) and at its borders with 8-bit text.
//
// Conversions answer a pointer into a buffer the function owns: valid until
// the same thread's next call of the same function; the caller copies what it
// keeps. Every such buffer is per thread, so threads never see each other's
// results. The system code page is UTF-8 (see CodePages.h).
//
// Comparisons go through ICU collation and keep nothing between calls.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_UNISTRING_H
#define TALLOWMERE_CODE_UNICODE_UTILS_UNISTRING_H

#include <cstddef>
#include <cstdint>

#include "Code/Unicode/Utils/CodePages.h"

typedef char16_t TCHAR;

// --- Conversions -----------------------------------------------------------

// 8-bit text in the system code page (Windows-1252 when windowsLatin1 is not
// 0) to UTF-16. Null gives an empty string, never null.
TCHAR* AnsiToUnicode(const char* text, unsigned int windowsLatin1 = 0);
// UTF-16 to the system code page. Null gives an empty string, never null.
char* UnicodeToAnsi(const TCHAR* text);
// As UnicodeToAnsi / AnsiToUnicode, but null in gives null out.
char* UnicodeToLocale(const TCHAR* text);
char* UnicodeToAnsiAlways(const TCHAR* text);
TCHAR* AnsiToUnicodeAlways(const char* text);

// Length-prefixed string (system code page) to UTF-16, at most 255 units.
TCHAR* p2cstrnew(const unsigned char* pstr);
// UTF-16 to a length-prefixed string in the system code page, cut to 255
// bytes (never inside a multi-byte character).
unsigned char* c2pstrnew(const TCHAR* text);

// A new platform string object holding the text's units; release it.
CFStringRef TCHAR2CFnew(const TCHAR* text);
// The object's first 511 units, terminated.
TCHAR* CF2TCHARnew(CFStringRef object);

// Repairs text whose units are UTF-8 bytes taken one by one as characters,
// in place, composed (NFC); at most capacity - 1 units and a terminator.
// Answers 0 on success.
int ConvertUTFUnicodeToStandardUnicode(TCHAR* text, int capacity);

// Windows-1252 upper half (0xC0-0xFF) to Mac Roman, in place.
void ConvertPCCharsToMac(unsigned char* bytes, long count);

// --- Comparisons (ICU collation; < 0, 0, > 0) --------------------------------

int _Uni_stricmp(const TCHAR* a, const TCHAR* b);   // ignores case, width, composition
int _Uni_stricoll(const TCHAR* a, const TCHAR* b);  // the same as _Uni_stricmp
int _Uni_strcoll(const TCHAR* a, const TCHAR* b);   // case counts
int _Uni_strnicmp(const TCHAR* a, const TCHAR* b, size_t n);  // first min(n, length) units
int _stricmp(const char* a, const char* b);          // 8-bit, system code page
int _strnicmp(const char* a, const char* b, size_t n);

// --- Tests and searches ------------------------------------------------------

int Uni_isCJKalpha(TCHAR c);
int Uni_isCJKalnum(TCHAR c);
int Uni_containsCJKalnum(const TCHAR* text);
int Uni_isvowel(TCHAR c);
// 1 when `part` occurs in `text`, ignoring case; an empty part is found.
int stringContains(const TCHAR* text, const TCHAR* part);
// Runs of ASCII digits as integers into values[], at most maxCount; the count.
int integersInString(const TCHAR* text, int* values, int maxCount);
// The leaf of a ':' path (after the last ':'), or the path itself.
const TCHAR* Str_LeafName(const TCHAR* path);
TCHAR* Str_LeafName(TCHAR* path);
// The system code page as a text-encoding number (kTextEncodingUTF8).
uint32_t CurrentCodePage();
// Rewrites "%s"/"%c" as "%ls"/"%lc" in place for the C library's wide printf.
void ConvertToLongStringArgument(TCHAR* format, int capacity);
// Our files hold UTF-16 little-endian, the host's order: nothing to do.
void correctUnicodeByteOrder(TCHAR* text, long count);

// --- Small helpers on zero-terminated UTF-16 ---------------------------------

// Units before the terminator; 0 for null.
size_t Uni_strlen(const TCHAR* text);
// Copies into dest (capacity units, always terminated when capacity > 0).
void Uni_strlcpy(TCHAR* dest, const TCHAR* src, size_t capacity);
// A copy in new[] storage that the caller deletes with delete[]; null for null.
TCHAR* Uni_strdupNew(const TCHAR* text);

#endif
