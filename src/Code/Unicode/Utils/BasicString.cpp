// The reference-counted string classes, their 8-bit borders and character
// classes.
//
// Character classes: the 16-bit tests map the unit to Mac Roman and use the
// classes of the western (Roman) script, so accented letters are letters.
// The 8-bit tests and case mapping are ASCII-only, since our 8-bit text is
// UTF-8 and a byte above 0x7F is only part of a character.
#include "Code/Unicode/Utils/BasicString.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Code/Unicode/Utils/UniCollate.h"
#include "Code/Unicode/Utils/UniString.h"

// Keeps a text in a counted representation that copies share; operations that yield other text
// build a new representation, and several return a string sharing the old one when nothing
// changes. New text passes through one of the Create forms and then Init, which counts the length
// up to the first zero and computes the hash that equality tests first. DeRef gives up a share and
// lets Destroy free the last one in the way it was allocated. Length-prefixed and zero-terminated
// byte forms go through CopyFromBuffer and CopyToBuffer, which are specialised for 8-bit and
// 16-bit text.
const int g_CodePageList[4] = {1252, 10000, 932, 10001};

// The cases follow the order of g_CodePageList, so the two must change together. Index -1 and
// other values outside 0 to 3 reach the default.
uint32_t GetMacEncoding(int codePage) {
  switch (codePage) {
    case 0: return kTextEncodingWindowsLatin1;
    case 1: return kTextEncodingMacRoman;
    case 2: return kTextEncodingShiftJIS_X0213;
    case 3: return kTextEncodingMacJapanese;
    default: return kTextEncodingUTF8;  // the application's own encoding
  }
}

namespace {

// --- Character classes -------------------------------------------------------

bool AsciiSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool AsciiDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool AsciiLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters of Mac Roman's upper half: the accented Roman letters and the
// Roman letters without an ASCII form (ß, Æ, Ø, Œ, ı ...).
bool MacRomanLetter(unsigned char b) {
  // Looks at the upper half only, so Alpha has to test AsciiLetter as well.
  if (b >= 0x80 && b <= 0x9F) return true;
  switch (b) {
    case 0xA7: case 0xAE: case 0xAF: case 0xBE: case 0xBF:
    case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF: case 0xD8: case 0xD9:
      return true;
    default:
      return (b >= 0xE5 && b <= 0xEF) || (b >= 0xF1 && b <= 0xF5);
  }
}

// A unit in Mac Roman, or false when the script cannot hold it.
bool MacRomanByte(char16_t c, unsigned char* b) {
  // The converted byte is stored even when ok comes back false, so a caller must test the result
  // before it uses b.
  bool ok = false;
  *b = codepage::UnicodeToMacRoman(c, &ok);
  return ok;
}

bool IsSymbolUnit(char16_t c) { return c >= 0xF000 && c <= 0xF0FF; }

// --- Encoding with symbol characters ----------------------------------------

// Appends run[0..n) encoded to `encoding` ('?' for what it cannot hold), whole
// characters only, while the bytes fit in `room` (no limit when counting).
void AppendRun(std::string& out, const char16_t* run, size_t n, uint32_t encoding, size_t room,
               bool counting) {
  if (n == 0) return;
  // Encodes the run in one piece first, which is enough when counting or when it all fits. Only a
  // run that overflows room is encoded again, character by character.
  std::string bytes = codepage::Encode(run, n, encoding, '?');
  if (counting || out.size() + bytes.size() <= room) {
    out += bytes;
    return;
  }
  // With 4 bytes of room and "aéé" going to UTF-8, the run needs 5 bytes, so "aé" goes out as 3
  // bytes and the loop stops with one byte unused.
  for (size_t i = 0; i < n;) {
    // A surrogate pair is taken as one character of two units, since its halves cannot be encoded
    // apart; a lone half is taken as one unit.
    size_t len = (run[i] >= 0xD800 && run[i] <= 0xDBFF && i + 1 < n && run[i + 1] >= 0xDC00 &&
                  run[i + 1] <= 0xDFFF) ? 2 : 1;
    std::string one = codepage::Encode(run + i, len, encoding, '?');
    if (out.size() + one.size() > room) return;
    out += one;
    i += len;
  }
}

// Symbol-font characters (U+F000-U+F0FF) go out as their low byte whatever
// the code page; the runs between them are encoded.
std::string ConvertFromUniRespectSymbols(const char16_t* text, size_t n, uint32_t encoding,
                                         size_t room, bool counting) {
  std::string out;
  // Marks the first unit not yet written. For the units a, b, U+F041, c the run "ab" is encoded,
  // the byte 0x41 follows, and the call after the loop encodes "c".
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsSymbolUnit(text[i])) continue;
    AppendRun(out, text + start, i - start, encoding, room, counting);
    if (counting || out.size() < room) out += static_cast<char>(text[i] & 0xFF);
    start = i + 1;
  }
  AppendRun(out, text + start, n - start, encoding, room, counting);
  return out;
}

int CompareTexts(const char* a, const char* b) {
  // A null pointer compares as an empty text. strcmp compares bytes as unsigned, so UTF-8 texts
  // sort in code point order.
  return std::strcmp(a ? a : "", b ? b : "");
}

int CompareTexts(const char16_t* a, const char16_t* b) {
  return unicollate::Compare(unicollate::kPlain, a, Uni_strlen(a), b, Uni_strlen(b));
}

// Declared ahead of the templates because CaseInsensitiveEquals picks one of the two by overload,
// while their bodies come after the per-type members.
bool CaseInsensitive(const BasicString<char16_t>& a, const char16_t* b);
bool CaseInsensitive(const BasicString<char>& a, const char* b);

template <class T>
std::basic_string<T> Widen(const char* s, size_t n) {
  std::basic_string<T> out(n, T(0));
  // The cast through unsigned char keeps a byte above 0x7F from being sign-extended into a 16-bit
  // unit.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<T>(static_cast<unsigned char>(s[i]));
  return out;
}

// An ASCII copy of the text for the number parsers (other units become '?').
template <class T>
std::string Narrow(const T* text, uint32_t n) {
  // A '?' is no digit, sign or space, so the parsers stop there. Plain truncation would be wrong:
  // U+0131 cut to 8 bits is 0x31, which reads as the digit 1.
  std::string s(n, '?');
  for (uint32_t i = 0; i < n; ++i) {
    unsigned c = static_cast<unsigned>(text[i]) & (sizeof(T) == 1 ? 0xFFu : 0xFFFFu);
    if (c < 0x80) s[i] = static_cast<char>(c);
  }
  return s;
}

}  // namespace

// --- Representation ----------------------------------------------------------

template <class T>
T P_BasicString<T>::g_Blank[1] = {0};

template <class T>
P_BasicString<T>* P_BasicString<T>::Create() {
  // The static flag is set because the text is g_Blank, an array that must not be deleted.
  return new P_BasicString{g_Blank, 0, 0, 1, 1, 0};
}

template <class T>
P_BasicString<T>* P_BasicString<T>::Create(unsigned count) {
  // Rounds the header up to a multiple of T's alignment, so that the text can start right behind
  // it in the same block; a 24-byte header stays 24 for 2-byte units.
  size_t head = (sizeof(P_BasicString) + alignof(T) - 1) / alignof(T) * alignof(T);
  void* block = ::operator new(head + (static_cast<size_t>(count) + 1) * sizeof(T));
  T* text = reinterpret_cast<T*>(static_cast<char*>(block) + head);
  // The block is a valid empty text from here on, but length and hash stay 0 until the caller has
  // filled and terminated the text and Init has run.
  text[0] = 0;
  return new (block) P_BasicString{text, 0, 0, 1, 0, 1};
}

template <class T>
P_BasicString<T>* P_BasicString<T>::Create(T* heapArray) {
  // Both flags are 0, so Destroy will delete[] the array. It must end in zero, because Init counts
  // its length.
  P_BasicString* rep = new P_BasicString{heapArray, 0, 0, 1, 0, 0};
  rep->Init();
  return rep;
}

template <class T>
void P_BasicString<T>::Destroy(P_BasicString* rep) {
  if (!rep) return;
  // The text lies inside the block that ::operator new returned, so the destructor is run by hand
  // and the block is freed once; a delete[] of the text would free memory in the middle of it.
  if (rep->oneBlock) {
    rep->~P_BasicString();
    ::operator delete(static_cast<void*>(rep));
    return;
  }
  if (!rep->staticText) delete[] rep->text;
  delete rep;
}

template <class T>
void P_BasicString<T>::Init() {
  length = CalcLength(text);
  hash = 0;
  // XOR ignores order: "ab" and "ba" both give 0x61 ^ 0x62 = 3. An 8-bit unit is sign-extended
  // first, so the byte 0xE9 enters as 0xFFFFFFE9.
  for (uint32_t i = 0; i < length; ++i)
    hash ^= sizeof(T) == 1 ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])))
                           : static_cast<uint32_t>(text[i]);
}

template <class T>
uint32_t P_BasicString<T>::CalcLength(const T* text) {
  // A null text counts as empty, which is what lets operator+ accept a null pointer.
  uint32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// --- Construction ------------------------------------------------------------

// The blank representation is shared by every thread, so it is never
// counted: its static text flag marks it.
template <class T>
P_BasicString<T>* BasicString<T>::BlankRep() {
  // Made on first use, and the language runs this initialisation once even when threads arrive
  // together. It is never destroyed, so strings with static lifetime can still point to it at
  // exit.
  static P_BasicString<T>* const blank = P_BasicString<T>::Create();
  return blank;
}

template <class T>
BasicString<T>::BasicString() : m_Rep(BlankRep()) {}

template <class T>
BasicString<T>::BasicString(const T* text) : m_Rep(BlankRep()) {
  Assign(text, -1);
}

template <class T>
BasicString<T>::BasicString(const T* text, unsigned count) : m_Rep(BlankRep()) {
  // Reading stops at count or at the first zero, so the text needs no terminator when it has count
  // units. With "ab" and a count of 5, n ends at 2.
  if (!text || count == 0) return;
  // Never read past a terminator within the count.
  unsigned n = 0;
  while (n < count && text[n]) ++n;
  Assign(text, static_cast<int>(n));
}

template <class T>
BasicString<T>::BasicString(T c, unsigned count) : m_Rep(BlankRep()) {
  // A zero unit would end the text at once, so it gives the blank string for any count.
  if (count == 0 || c == 0) return;
  P_BasicString<T>* rep = P_BasicString<T>::Create(count);
  for (unsigned i = 0; i < count; ++i) rep->text[i] = c;
  rep->text[count] = 0;
  rep->Init();
  m_Rep = rep;
}

template <class T>
BasicString<T>::BasicString(const BasicString& other) : m_Rep(other.m_Rep) {
  if (!m_Rep->staticText) ++m_Rep->references;
}

// Takes over the one reference that Create has set, so the count is not raised. Init runs here
// because callers such as Concat fill the text only after Create.
template <class T>
BasicString<T>::BasicString(P_BasicString<T>* rep) : m_Rep(rep ? rep : BlankRep()) {
  if (rep) rep->Init();
}

template <class T>
BasicString<T>::~BasicString() {
  DeRef();
}

template <class T>
BasicString<T>& BasicString<T>::operator=(const BasicString& other) {
  // Strings that already share a representation, self-assignment included, need no change of the
  // count.
  if (other.m_Rep == m_Rep) return *this;
  if (!other.m_Rep->staticText) ++other.m_Rep->references;
  DeRef();
  m_Rep = other.m_Rep;
  return *this;
}

template <class T>
void BasicString<T>::DeRef() {
  if (m_Rep->staticText) return;
  if (--m_Rep->references == 0) P_BasicString<T>::Destroy(m_Rep);
  // Points back at the blank representation, so the string never keeps a pointer to a
  // representation it has given up.
  m_Rep = BlankRep();
}

// A negative count means measure up to the terminator. m_Rep is overwritten without being
// released, so call this only while the string holds the blank representation, as the two calling
// constructors do.
template <class T>
void BasicString<T>::Assign(const T* text, int count) {
  uint32_t n = count < 0 ? P_BasicString<T>::CalcLength(text) : static_cast<uint32_t>(count);
  if (!text || n == 0) {
    m_Rep = BlankRep();
    return;
  }
  P_BasicString<T>* rep = P_BasicString<T>::Create(n);
  std::memcpy(rep->text, text, n * sizeof(T));
  rep->text[n] = 0;
  rep->Init();
  m_Rep = rep;
}

// The array must end in zero, since its length is counted, and the caller must not delete it
// afterwards. Null gives the blank string.
template <class T>
BasicString<T> BasicString<T>::MakeFromAndOwnBuffer(T* heapArray) {
  if (!heapArray) return BasicString();
  return BasicString(P_BasicString<T>::Create(heapArray));
}

template <class T>
const BasicString<T>& BasicString<T>::Empty() {
  static const BasicString empty;
  return empty;
}

// --- Access and search -------------------------------------------------------

template <class T>
T BasicString<T>::At(uint32_t i) const {
  return i < Length() ? m_Rep->text[i] : T(0);
}

template <class T>
BasicString<T> BasicString<T>::Substr(uint32_t start, uint32_t count) const {
  if (start >= Length()) return BasicString();
  uint32_t n = Length() - start;
  // Comparing with the remainder avoids the sum of start and count, which would overflow for npos.
  // Substr(3, 10) on "stave" has 2 units left and gives "ve".
  if (count < n) n = count;
  return BasicString(m_Rep->text + start, n);
}

template <class T>
BasicString<T> BasicString<T>::Substr(uint32_t start) const {
  return Substr(start, npos);
}

template <class T>
uint32_t BasicString<T>::Find(const BasicString& s) const {
  return Find(0, s);
}

template <class T>
uint32_t BasicString<T>::Find(uint32_t start, const BasicString& s) const {
  // An empty s is found at start, but only when start lies inside the text, so a search for it in
  // an empty string gives npos.
  if (start >= Length()) return npos;
  const T* hit = FindString(m_Rep->text + start, s);
  return hit ? static_cast<uint32_t>(hit - m_Rep->text) : npos;
}

template <class T>
uint32_t BasicString<T>::Find(T c) const {
  return Find(0, c);
}

template <class T>
uint32_t BasicString<T>::Find(uint32_t start, T c) const {
  // The terminator lies outside the range searched, so looking for a zero unit gives npos.
  for (uint32_t i = start; i < Length(); ++i)
    if (m_Rep->text[i] == c) return i;
  return npos;
}

template <class T>
uint32_t BasicString<T>::FindFinal(T c) const {
  // i stays one above the index it tests, so the unsigned counter does not wrap below zero, even
  // for an empty string.
  for (uint32_t i = Length(); i > 0; --i)
    if (m_Rep->text[i - 1] == c) return i - 1;
  return npos;
}

template <class T>
uint32_t BasicString<T>::FindWhitespace(uint32_t start) const {
  for (uint32_t i = start; i < Length(); ++i)
    if (IsSpace(m_Rep->text[i])) return i;
  return npos;
}

template <class T>
uint32_t BasicString<T>::FindNonWhitespace(uint32_t start) const {
  for (uint32_t i = start; i < Length(); ++i)
    if (!IsSpace(m_Rep->text[i])) return i;
  return npos;
}

template <class T>
const T* BasicString<T>::FindString(const T* text, const T* part) {
  if (!text || !part) return nullptr;
  if (!*part) return text;
  for (; *text; ++text) {
    // The terminator of text differs from every nonzero unit of part, so the comparison ends there
    // and does not read past the text.
    uint32_t k = 0;
    while (part[k] && text[k] == part[k]) ++k;
    if (!part[k]) return text;
  }
  return nullptr;
}

template <class T>
const T* BasicString<T>::FindFirstChar(const T* text, T c) {
  if (!text) return nullptr;
  for (; *text; ++text)
    if (*text == c) return text;
  return nullptr;
}

template <class T>
const T* BasicString<T>::FindLastChar(const T* text, T c) {
  if (!text) return nullptr;
  const T* last = nullptr;
  for (; *text; ++text)
    if (*text == c) last = text;
  return last;
}

// --- Concatenation and editing -------------------------------------------------

namespace {

template <class T>
BasicString<T> Concat(const T* a, uint32_t la, const T* b, uint32_t lb) {
  if (la + lb == 0) return BasicString<T>();
  P_BasicString<T>* rep = P_BasicString<T>::Create(la + lb);
  // A null operand has length 0, and this test keeps its pointer away from memcpy, which needs
  // valid pointers even for zero bytes.
  if (la) std::memcpy(rep->text, a, la * sizeof(T));
  if (lb) std::memcpy(rep->text + la, b, lb * sizeof(T));
  rep->text[la + lb] = 0;
  return BasicString<T>(rep);
}

}  // namespace

template <class T>
BasicString<T> BasicString<T>::operator+(const BasicString& s) const {
  return Concat<T>(*this, Length(), s, s.Length());
}

template <class T>
BasicString<T> BasicString<T>::operator+(const T* s) const {
  return Concat<T>(*this, Length(), s, P_BasicString<T>::CalcLength(s));
}

template <class T>
BasicString<T> BasicString<T>::operator+(T c) const {
  // A zero unit is passed with length 0 and so adds nothing.
  return Concat<T>(*this, Length(), &c, c ? 1 : 0);
}

template <class T>
BasicString<T>& BasicString<T>::operator+=(const BasicString& s) {
  // The sum is a new representation, so other strings sharing the old text keep it. The whole text
  // is copied for every append, which adds up in long loops.
  return *this = *this + s;
}

template <class T>
BasicString<T>& BasicString<T>::operator+=(T c) {
  return *this = *this + c;
}

template <class T>
BasicString<T> BasicString<T>::Replace(T c1, T c2) const {
  if (Find(c1) == npos) return *this;
  std::basic_string<T> copy(m_Rep->text, Length());
  for (T& c : copy)
    if (c == c1) c = c2;
  // The result is read up to its first zero, so a c2 of zero ends the text where the first c1
  // stood.
  return BasicString(copy.c_str());
}

template <class T>
BasicString<T> BasicString<T>::Replace(const BasicString& find, const BasicString& by) const {
  uint32_t lf = find.Length();
  // An empty find would match again at the same place each time, and the loops below would not
  // end.
  if (lf == 0) return *this;
  uint32_t count = 0;
  // The search resumes behind the match, so matches do not overlap: "aa" is counted once in "aaa".
  for (uint32_t at = Find(0, find); at != npos; at = Find(at + lf, find)) ++count;
  if (count == 0) return *this;
  // Signed 64-bit, because a shorter replacement makes the difference negative. Replacing "X" by
  // "--" in "aXbXc" gives 5 + (2 - 1) * 2 = 7.
  long long newLength = static_cast<long long>(Length()) +
                        (static_cast<long long>(by.Length()) - lf) * count;
  if (newLength <= 0) return BasicString();
  std::basic_string<T> out;
  out.reserve(static_cast<size_t>(newLength));
  // The first unit not yet copied. Each pass copies the gap before a match and then the
  // replacement; the tail behind the last match follows after the loop.
  uint32_t from = 0;
  for (uint32_t at = Find(0, find); at != npos; at = Find(at + lf, find)) {
    out.append(m_Rep->text + from, at - from);
    out.append(by, by.Length());
    from = at + lf;
  }
  out.append(m_Rep->text + from, Length() - from);
  return BasicString(out.c_str());
}

template <class T>
BasicString<T> BasicString<T>::RemoveCarriageReturns() const {
  if (Find(T(13)) == npos) return *this;
  std::basic_string<T> out;
  for (uint32_t i = 0; i < Length(); ++i)
    if (m_Rep->text[i] != T(13)) out += m_Rep->text[i];
  return BasicString(out.c_str());
}

template <class T>
BasicString<T> BasicString<T>::StripWhiteSpace() const {
  // Whitespace inside the text goes too, unlike in Trim. Without any, the result shares this
  // string's representation.
  if (FindWhitespace(0) == npos) return *this;
  std::basic_string<T> out;
  for (uint32_t i = 0; i < Length(); ++i)
    if (!IsSpace(m_Rep->text[i])) out += m_Rep->text[i];
  return BasicString(out.c_str());
}

template <class T>
BasicString<T> BasicString<T>::Trim() const {
  uint32_t first = FindNonWhitespace(0);
  if (first == npos) return BasicString();
  // The unit at first is known not to be a space, so last can stop at first + 1. For "  ab " first
  // is 2, last moves from 5 to 4, and 2 units are kept.
  uint32_t last = Length();
  while (last > first + 1 && IsSpace(m_Rep->text[last - 1])) --last;
  if (first == 0 && last == Length()) return *this;
  return BasicString(m_Rep->text + first, last - first);
}

template <class T>
BasicString<T> BasicString<T>::ToUpper() const {
  std::basic_string<T> out(m_Rep->text, Length());
  for (T& c : out) c = ElementToUpper(c);
  return BasicString(out.c_str());
}

template <class T>
BasicString<T> BasicString<T>::ToLower() const {
  std::basic_string<T> out(m_Rep->text, Length());
  for (T& c : out) c = ElementToLower(c);
  return BasicString(out.c_str());
}

template <class T>
bool BasicString<T>::IsSpace(T c) {
  return ElementIsSpace(c);
}

// --- Comparison ----------------------------------------------------------------

template <class T>
int BasicString<T>::Compare(const T* a, const T* b) {
  return CompareTexts(a, b);
}

template <class T>
bool BasicString<T>::operator==(const BasicString& s) const {
  if (m_Rep == s.m_Rep) return true;
  // A different hash or length settles the matter without reading the texts. Equal values prove
  // nothing, as the hash ignores order, so the texts are still compared.
  if (Hash() != s.Hash() || Length() != s.Length()) return false;
  return Compare(*this, s) == 0;
}

template <class T>
bool BasicString<T>::operator==(const T* s) const {
  return Compare(*this, s) == 0;
}

template <class T>
bool BasicString<T>::CaseInsensitiveEquals(const BasicString& s) const {
  return CaseInsensitive(*this, s);
}

template <class T>
bool BasicString<T>::CaseInsensitiveEquals(const T* s) const {
  // Both sides go through ToUpper, which maps ASCII letters only, so accented letters enter the
  // comparison as they stand.
  return Compare(ToUpper(), BasicString(s).ToUpper()) == 0;
}

// --- Numbers -------------------------------------------------------------------

template <class T>
BasicString<T> BasicString<T>::From(int v) {
  char buf[100];
  // The longest result, -2147483648, has 11 characters, so n stays well below the buffer size.
  int n = std::snprintf(buf, sizeof buf, "%d", v);
  return BasicString(Widen<T>(buf, n).c_str());
}

template <class T>
BasicString<T> BasicString<T>::From(unsigned v) {
  char buf[100];
  int n = std::snprintf(buf, sizeof buf, "%u", v);
  return BasicString(Widen<T>(buf, n).c_str());
}

template <class T>
BasicString<T> BasicString<T>::From(double x, int digits, bool strip) {
  // std::to_chars always writes '.', whatever locale the toolkit has set.
  if (digits < 0) digits = 0;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  // A number whose digits do not fit in buf gives n = 0 and so an empty string.
  size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
  if (n > 99) n = 99;  // the work buffer holds 99 characters
  std::string text(buf, n);
  // The test for a point protects whole numbers: "100" keeps its zeros, while "2.500" becomes
  // "2.5" and "3.00" becomes "3".
  if (strip && text.find('.') != std::string::npos) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '0') --end;
    if (end > 0 && text[end - 1] == '.') --end;
    text.resize(end);
  }
  return BasicString(Widen<T>(text.data(), text.size()).c_str());
}

template <class T>
BasicString<T> BasicString<T>::From(float x, int digits, bool strip) {
  return From(static_cast<double>(x), digits, strip);
}

template <class T>
BasicString<T> BasicString<T>::From(T c) {
  return BasicString(c, 1);
}

template <class T>
BasicString<T> BasicString<T>::From(bool b) {
  return From(T(b ? '1' : '0'));
}

template <class T>
int32_t BasicString<T>::To() const {
  std::string s = Narrow(m_Rep->text, Length());
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && AsciiDigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) v = 2147483648LL;  // saturate: a defined 32-bit answer
  }
  if (negative) v = -v;
  // The cap in the loop is one above INT32_MAX so that -2147483648 can be reached; a positive
  // value at the cap is brought down to 2147483647 here.
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

template <class T>
float BasicString<T>::ToFloat() const {
  std::string s = Narrow(m_Rep->text, Length());
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // std::from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
  if (i < s.size() && s[i] == '+') ++i;
  float v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
  // Text that does not begin with a number gives 0. A value out of float range leaves v untouched,
  // so that gives 0 as well.
  if (r.ec == std::errc::invalid_argument) return 0;
  return v;
}

template <class T>
bool BasicString<T>::Numeric() const {
  // An empty string passes, as no unit fails the test; a sign or a decimal point does not.
  for (uint32_t i = 0; i < Length(); ++i)
    if (!Numeric(m_Rep->text[i])) return false;
  return true;
}

template <class T>
int32_t BasicString<T>::HexToDec() const {
  uint32_t v = 0;
  int digits = 0;
  for (uint32_t i = 0; i < Length(); ++i) {
    unsigned c = static_cast<unsigned>(m_Rep->text[i]);
    unsigned d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else break;
    // Eight digits fill the 32 bits, so a ninth gives -1, even when the digits before it are
    // leading zeros. "FFFFFFFF" also comes back as -1, through the signed cast.
    if (++digits >= 9) return -1;
    // "1Ag" gives 1 * 16 + 10 = 26, because the loop stops at the first unit that is no hex digit.
    v = v * 16 + d;
  }
  return static_cast<int32_t>(v);
}

template <class T>
int32_t BasicString<T>::BinToDec() const {
  // "101" gives 5. Reading stops at the first other unit, and beyond 32 digits the earliest bits
  // are shifted out.
  uint32_t v = 0;
  for (uint32_t i = 0; i < Length() && (m_Rep->text[i] == T('0') || m_Rep->text[i] == T('1')); ++i)
    v = (v << 1) | (m_Rep->text[i] == T('1') ? 1u : 0u);
  return static_cast<int32_t>(v);
}

// --- 8-bit borders: UTF-16 strings ---------------------------------------------

template <>
void BasicString<char16_t>::CopyFromBuffer(const char* bytes, int count, int codePage) {
  if (!bytes || count <= 0) return;
  // The decoded text is taken over up to its first zero, so a zero byte in the input ends the
  // string.
  std::u16string text = codepage::Decode(bytes, static_cast<size_t>(count), GetMacEncoding(codePage));
  *this = BasicString(text.c_str());
}

template <>
void BasicString<char16_t>::FromMultibyteWith(const unsigned char* pstr, int codePage) {
  if (!pstr) return;
  // CopyFromBuffer does nothing for a count of zero, so an empty length-prefixed string has to
  // clear the text here.
  if (pstr[0] == 0) {
    *this = BasicString();
    return;
  }
  CopyFromBuffer(reinterpret_cast<const char*>(pstr + 1), pstr[0], codePage);
}

template <>
void BasicString<char16_t>::FromMultibyte(const unsigned char* pstr) {
  FromMultibyteWith(pstr, -1);
}

template <>
void BasicString<char16_t>::CopyToBuffer(char* dest, int& size, int codePage) const {
  // A negative size means no room. With a null dest the room is ignored and size reports the whole
  // conversion.
  size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  std::string bytes = ConvertFromUniRespectSymbols(m_Rep->text, Length(), GetMacEncoding(codePage),
                                                   room, dest == nullptr);
  // The copy stays within dest because AppendRun and the symbol step check room before they add
  // bytes.
  if (dest) std::memcpy(dest, bytes.data(), bytes.size());
  size = static_cast<int>(bytes.size());
}

template <>
int BasicString<char16_t>::ToMultibyteWith(unsigned char* dest, int codePage) const {
  if (!dest) return 0;
  // The limit on entry and the bytes written on return. With the length byte in front, at most 255
  // of the 256 bytes of dest are used.
  int n = 254;
  CopyToBuffer(reinterpret_cast<char*>(dest + 1), n, codePage);
  dest[0] = static_cast<unsigned char>(n);
  return n;
}

template <>
void BasicString<char16_t>::ToMultibyte(unsigned char* dest) const {
  ToMultibyteWith(dest, -1);
}

template <>
uint32_t BasicString<char16_t>::GetAsOSType(char16_t fill) const {
  // The first character ends up in the highest byte: "TIFF" packs to 0x54494646. Positions past
  // the end of the text take fill.
  uint32_t code = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    char16_t c = i < Length() ? m_Rep->text[i] : fill;
    unsigned char b = '?';
    // MacRomanByte overwrites b even when it fails, so the '?' has to be set again.
    if (IsSymbolUnit(c)) b = static_cast<unsigned char>(c & 0xFF);
    else if (!MacRomanByte(c, &b)) b = '?';
    code = (code << 8) | b;
  }
  return code;
}

template <>
void BasicString<char16_t>::SetFromOSType(uint32_t code, char16_t fill) {
  char16_t text[5];
  for (int i = 0; i < 4; ++i) {
    unsigned char b = static_cast<unsigned char>(code >> (24 - 8 * i));
    // A zero byte would end the string early, so fill stands in for it; with a fill of zero the
    // text does end there.
    text[i] = b ? codepage::MacRomanToUnicode(b) : fill;
  }
  text[4] = 0;
  *this = BasicString(text);
}

template <>
bool BasicString<char16_t>::ElementIsSpace(char16_t c) {
  unsigned char b;
  // A unit that Mac Roman cannot hold is not a space here, whatever Unicode says of it.
  return MacRomanByte(c, &b) && (AsciiSpace(b) || b == 0xCA);  // 0xCA: no-break space
}

template <>
bool BasicString<char16_t>::Alpha(char16_t c) {
  unsigned char b;
  // é is 0x8E in Mac Roman, within the range 0x80 to 0x9F, and so is a letter. A unit that Mac
  // Roman cannot hold is not.
  return MacRomanByte(c, &b) && (AsciiLetter(b) || MacRomanLetter(b));
}

template <>
bool BasicString<char16_t>::Numeric(char16_t c) {
  return AsciiDigit(c);
}

template <>
bool BasicString<char16_t>::AlphaNumeric(char16_t c) {
  return Alpha(c) || Numeric(c);
}

// The C library's mapping in the default ("C") locale changes only ASCII
// letters; done here so a locale set by the toolkit changes nothing.
template <>
char16_t BasicString<char16_t>::ElementToUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

template <>
char16_t BasicString<char16_t>::ElementToLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// --- 8-bit borders: 8-bit strings (bytes unchanged) ------------------------------

template <>
void BasicString<char>::CopyFromBuffer(const char* bytes, int count, int) {
  // The count is an upper bound, since the constructor used here also stops at a zero byte.
  if (!bytes || count <= 0) return;
  *this = BasicString(bytes, static_cast<unsigned>(count));
}

template <>
void BasicString<char>::FromMultibyteWith(const unsigned char* pstr, int codePage) {
  if (!pstr) return;
  if (pstr[0] == 0) {
    *this = BasicString();
    return;
  }
  CopyFromBuffer(reinterpret_cast<const char*>(pstr + 1), pstr[0], codePage);
}

template <>
void BasicString<char>::FromMultibyte(const unsigned char* pstr) {
  FromMultibyteWith(pstr, -1);
}

template <>
void BasicString<char>::CopyToBuffer(char* dest, int& size, int) const {
  uint32_t n = Length();
  if (dest) {
    // Without this a negative size would turn into a huge unsigned limit in the next test.
    if (size < 0) size = 0;
    if (n > static_cast<uint32_t>(size)) n = static_cast<uint32_t>(size);
    std::memcpy(dest, m_Rep->text, n);
  }
  size = static_cast<int>(n);
}

template <>
int BasicString<char>::ToMultibyteWith(unsigned char* dest, int codePage) const {
  if (!dest) return 0;
  // The largest count the length byte can hold; with that byte in front it fills the 256 bytes of
  // dest exactly.
  int n = 255;
  CopyToBuffer(reinterpret_cast<char*>(dest + 1), n, codePage);
  dest[0] = static_cast<unsigned char>(n);
  return n;
}

template <>
void BasicString<char>::ToMultibyte(unsigned char* dest) const {
  ToMultibyteWith(dest, -1);
}

template <>
uint32_t BasicString<char>::GetAsOSType(char fill) const {
  // Each byte goes through unsigned char, because a negative char would be sign-extended and set
  // the bits of the characters before it.
  uint32_t code = 0;
  for (uint32_t i = 0; i < 4; ++i)
    code = (code << 8) | static_cast<unsigned char>(i < Length() ? m_Rep->text[i] : fill);
  return code;
}

template <>
void BasicString<char>::SetFromOSType(uint32_t code, char fill) {
  char text[5];
  for (int i = 0; i < 4; ++i) {
    char b = static_cast<char>(code >> (24 - 8 * i));
    text[i] = b ? b : fill;
  }
  text[4] = 0;
  *this = BasicString(text);
}

template <>
bool BasicString<char>::ElementIsSpace(char c) {
  return AsciiSpace(static_cast<unsigned char>(c));
}

template <>
bool BasicString<char>::Alpha(char c) {
  return AsciiLetter(static_cast<unsigned char>(c));
}

template <>
bool BasicString<char>::Numeric(char c) {
  return AsciiDigit(static_cast<unsigned char>(c));
}

template <>
bool BasicString<char>::AlphaNumeric(char c) {
  return Alpha(c) || Numeric(c);
}

template <>
char BasicString<char>::ElementToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

template <>
char BasicString<char>::ElementToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

namespace {

bool CaseInsensitive(const BasicString<char16_t>& a, const char16_t* b) {
  return _Uni_stricmp(a, b) == 0;
}

// Folds ASCII letters on both sides and then compares bytes; the 16-bit overload leaves both steps
// to _Uni_stricmp.
bool CaseInsensitive(const BasicString<char>& a, const char* b) {
  return CompareTexts(a.ToUpper(), BasicString<char>(b).ToUpper()) == 0;
}

}  // namespace

// --- Shared by both: length-prefixed and zero-terminated forms --------------------

template <class T>
unsigned char* BasicString<T>::GetPString(unsigned char* out, int size) const {
  if (!out || size < 2) return nullptr;
  // One byte of size goes to the length, which itself cannot exceed 255: a size of 10 leaves 9
  // bytes for text, a size of 400 leaves 255.
  int n = size - 1 > 255 ? 255 : size - 1;
  CopyToBuffer(reinterpret_cast<char*>(out + 1), n, -1);
  out[0] = static_cast<unsigned char>(n);
  return out;
}

template <class T>
char* BasicString<T>::GetCString(char* out, int size) const {
  if (!out || size <= 0) return nullptr;
  int n = size - 1;
  CopyToBuffer(out, n, -1);
  // CopyToBuffer has lowered n to the bytes written, at most size - 1, so the terminator lands
  // inside the buffer.
  out[n] = 0;
  return out;
}

// The header declares these four extern, so code elsewhere links to the bodies made here. They
// must follow the member definitions, or those members would be left out.
template class P_BasicString<char>;
template class P_BasicString<char16_t>;
template class BasicString<char>;
template class BasicString<char16_t>;

// --- String and AnsiString ------------------------------------------------------

String::String(const unsigned char* pstr, int codePage) { FromMultibyteWith(pstr, codePage); }

String::String(const char* text, int codePage) {
  if (text) CopyFromBuffer(text, static_cast<int>(std::strlen(text)), codePage);
}

String String::operator+(const BasicString<char16_t>& s) const {
  // The base operator returns a BasicString; wrapping it in a String shares the representation and
  // copies no text.
  return String(BasicString<char16_t>::operator+(s));
}

void String::ConvertFromLocal(const char* text) {
  if (text) CopyFromBuffer(text, static_cast<int>(std::strlen(text)), -1);
}

char* String::ConvertToLocal(int* count) const {
  // An empty string returns null and leaves count unwritten, so test the pointer before reading
  // the count.
  if (Length() == 0) return nullptr;
  int n = 0;
  // This call only measures. The second one gets the measured n as its limit, so the array needs n
  // bytes and one more for the terminator.
  CopyToBuffer(nullptr, n, -1);
  char* out = new char[static_cast<size_t>(n) + 1];
  CopyToBuffer(out, n, -1);
  out[n] = 0;
  if (count) *count = n;
  return out;
}

void String::TestLocaleIndependentCharCategorizationFunctions() {
  // The text mixes spaces, ASCII letters, an accented letter and a line end, so each call meets
  // units it changes and units it keeps.
  String s(u" \tA\u00e9b c\r\n");
  (void)s.ToLower();
  (void)s.ToUpper();
  (void)s.StripWhiteSpace();
  (void)s.Trim();
}

AnsiString::AnsiString(const char16_t* text, int codePage) {
  if (!text) return;
  String source(text);
  int n = 0;
  source.CopyToBuffer(nullptr, n, codePage);
  if (n <= 0) return;
  // Allocated with new[] because MakeFromAndOwnBuffer takes the array over and Destroy later frees
  // it with delete[]; it must not be deleted here.
  char* bytes = new char[static_cast<size_t>(n) + 1];
  source.CopyToBuffer(bytes, n, codePage);
  bytes[n] = 0;
  *this = MakeFromAndOwnBuffer(bytes);
}

void AnsiString::TestLocaleIndependentCharCategorizationFunctions() {
  AnsiString s(" \tAb c\r\n");
  (void)s.ToLower();
  (void)s.ToUpper();
  (void)s.StripWhiteSpace();
  (void)s.Trim();
}

int Uni_stat(const char16_t* path, struct stat* st) {
  // The whole path: a path cut to fit a buffer would name another file.
  if (!path || !st) {
    errno = EINVAL;
    return -1;
  }
  std::string bytes = codepage::Encode(path, Uni_strlen(path), kTextEncodingUTF8, '?');
  // A '?' in the bytes but none in the path means that Encode replaced something, such as a lone
  // surrogate. Without this test stat would look up a different name.
  if (bytes.find('?') != std::string::npos && String(path).Find(u'?') == BasicString<char16_t>::npos) {
    errno = ENOENT;  // a name that cannot be written in UTF-8 names no file
    return -1;
  }
  return ::stat(bytes.c_str(), st);
}
