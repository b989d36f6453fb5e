// The program's own printf over UTF-16 text.
//
// The format is walked here; plain text, "%s" and "%c" are copied unit by
// unit, and each numeric conversion is handed alone to the C library's wide
// swprintf. One engine serves the va_list forms and the checked form with a
// counted argument array; only the argument source differs.
#include "Code/Unicode/Utils/UniPrintf.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "Code/Unicode/Utils/CodePages.h"
#include "Code/Unicode/Utils/WideAdapters.h"

namespace {

const char16_t kUnsupported[] = u"Unsupported Format passed in to fb_swprintf";

std::atomic<UniFormatReporter> g_Reporter{nullptr};

void ReportUnsupported() {
  if (UniFormatReporter r = g_Reporter.load()) {
    r(kUnsupported);
    return;
  }
  std::string text = codepage::Encode(kUnsupported, sizeof kUnsupported / 2 - 1, kTextEncodingUTF8);
  std::fprintf(stderr, "%s\n", text.c_str());
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

enum Letter { kSigned, kUnsignedInt, kFloat, kPointer, kCount, kChar, kString, kOther };

Letter Classify(char16_t c) {
  switch (c) {
    case u'd': case u'i': return kSigned;
    case u'o': case u'u': case u'x': case u'X': return kUnsignedInt;
    case u'e': case u'E': case u'f': case u'F': case u'g': case u'G': return kFloat;
    case u'p': return kPointer;
    case u'n': return kCount;
    case u'c': return kChar;
    case u's': return kString;
    default: return kOther;
  }
}

// Only flags, digits and '.' may reach swprintf: anything else ('*', '$',
// quotes) would make it read arguments it was never given.
bool OnlyFlagsWidthAndPrecision(const char16_t* from, const char16_t* to) {
  for (const char16_t* p = from; p < to; ++p)
    if (!std::strchr("-+ #0123456789.", static_cast<char>(*p)) || *p > 0x7F) return false;
  return true;
}

// One argument, whatever its source.
struct Value {
  long long i = 0;
  double d = 0;
  const void* p = nullptr;
  const char16_t* s = nullptr;
};

class VaSource {
 public:
  explicit VaSource(va_list args) { va_copy(m_Args, args); }
  ~VaSource() { va_end(m_Args); }
  bool Take(Letter kind, Value& v) {
    switch (kind) {
      case kSigned: case kChar: v.i = va_arg(m_Args, int); break;
      case kUnsignedInt: v.i = va_arg(m_Args, unsigned int); break;
      case kFloat: v.d = va_arg(m_Args, double); break;
      case kPointer: case kCount: v.p = va_arg(m_Args, void*); break;
      case kString: v.s = va_arg(m_Args, const char16_t*); break;
      case kOther: (void)va_arg(m_Args, int); break;  // one slot passed over
    }
    return true;
  }
  static constexpr bool kStoresCount = true;

 private:
  va_list m_Args;
};

class ArraySource {
 public:
  ArraySource(const UniFormatArg* args, size_t count) : m_Args(args), m_Count(args ? count : 0) {}
  // False when no argument is left or it is of another kind: the conversion
  // is then written as it stands in the format.
  bool Take(Letter kind, Value& v) {
    if (kind == kCount) return true;  // "%n" stores nothing and takes nothing
    if (m_Next >= m_Count) return false;
    const UniFormatArg& a = m_Args[m_Next++];
    switch (kind) {
      case kSigned: case kUnsignedInt: case kChar:
        if (a.kind != UniFormatArg::kInt && a.kind != UniFormatArg::kUnsigned &&
            a.kind != UniFormatArg::kChar)
          return false;
        v.i = a.i;
        return true;
      case kFloat:
        if (a.kind != UniFormatArg::kDouble) return false;
        v.d = a.d;
        return true;
      case kPointer:
        if (a.kind != UniFormatArg::kPointer) return false;
        v.p = a.p;
        return true;
      case kString:
        if (a.kind != UniFormatArg::kString) return false;
        v.s = a.s;
        return true;
      default:
        return true;  // passed over
    }
  }
  static constexpr bool kStoresCount = false;

 private:
  const UniFormatArg* m_Args;
  size_t m_Count;
  size_t m_Next = 0;
};

// The output: units beyond size - 1 are counted but not written.
class Output {
 public:
  Output(char16_t* buffer, unsigned long size) : m_Buffer(buffer), m_Size(size) {}
  void Put(const char16_t* s, size_t n) {
    for (size_t k = 0; k < n; ++k, ++m_Pos)
      if (m_Pos + 1 < m_Size) m_Buffer[m_Pos] = s[k];
  }
  void Finish() {
    if (m_Size) m_Buffer[m_Pos < m_Size ? m_Pos : m_Size - 1] = 0;
  }
  size_t Position() const { return m_Pos; }
  unsigned long Size() const { return m_Size; }

 private:
  char16_t* m_Buffer;
  unsigned long m_Size;
  size_t m_Pos = 0;
};

// One numeric conversion through the C library's wide swprintf, at most
// size - 1 units.
void PutNumber(Output& out, const char16_t* spec, size_t specLen, Letter kind, const Value& v) {
  std::u16string format(spec, specLen);
  size_t cap = out.Size() < 512 ? out.Size() : 512;
  std::vector<char16_t> work(cap + 1, u'\0');
  int n = -1;
  {
    FourByteWcharInput wideFormat(format.c_str());
    FourByteWcharOutput wideOut(work.data(), static_cast<int>(cap));
    if (wideFormat && wideOut) {
      switch (kind) {
        case kSigned: n = std::swprintf(wideOut, cap, wideFormat, static_cast<int>(v.i)); break;
        case kUnsignedInt:
          n = std::swprintf(wideOut, cap, wideFormat, static_cast<unsigned int>(v.i));
          break;
        case kFloat: n = std::swprintf(wideOut, cap, wideFormat, v.d); break;
        case kPointer: n = std::swprintf(wideOut, cap, wideFormat, v.p); break;
        default: break;
      }
      if (n < 0) static_cast<wchar_t*>(wideOut)[0] = 0;
    }
  }
  if (n < 0) {
    // Longer than the work buffer: the narrow form reports its length and
    // cuts safely; number texts are ASCII.
    std::string narrow(format.begin(), format.end());
    int len = -1;
    switch (kind) {
      case kSigned: len = std::snprintf(nullptr, 0, narrow.c_str(), static_cast<int>(v.i)); break;
      case kUnsignedInt:
        len = std::snprintf(nullptr, 0, narrow.c_str(), static_cast<unsigned int>(v.i));
        break;
      case kFloat: len = std::snprintf(nullptr, 0, narrow.c_str(), v.d); break;
      case kPointer: len = std::snprintf(nullptr, 0, narrow.c_str(), v.p); break;
      default: break;
    }
    if (len <= 0) return;
    size_t keep = out.Size() > 0 ? out.Size() - 1 : 0;
    std::string text(static_cast<size_t>(len) + 1, '\0');
    switch (kind) {
      case kSigned: std::snprintf(&text[0], text.size(), narrow.c_str(), static_cast<int>(v.i)); break;
      case kUnsignedInt:
        std::snprintf(&text[0], text.size(), narrow.c_str(), static_cast<unsigned int>(v.i));
        break;
      case kFloat: std::snprintf(&text[0], text.size(), narrow.c_str(), v.d); break;
      case kPointer: std::snprintf(&text[0], text.size(), narrow.c_str(), v.p); break;
      default: break;
    }
    std::u16string units(text.begin(), text.begin() + (static_cast<size_t>(len) < keep ? len : keep));
    out.Put(units.data(), units.size());
    return;
  }
  out.Put(work.data(), static_cast<size_t>(n));
}

template <class Source>
int Format(char16_t* buffer, unsigned long size, const char16_t* format, Source& args) {
  if (!buffer) return 0;
  Output out(buffer, size);
  if (!format) {
    out.Finish();
    return 0;
  }
  // The format is read up to its terminator or its size-th unit.
  auto ended = [&](size_t i) { return i >= size || format[i] == 0; };
  size_t pos = 0;      // format position
  size_t pending = 0;  // start of the plain text not yet written
  while (!ended(pos)) {
    size_t pc = pos;
    while (!ended(pc) && format[pc] != u'%') ++pc;
    if (ended(pc)) {
      pos = pc;
      break;
    }
    size_t end = pc + 1;
    while (!ended(end) && !IsLetter(format[end]) && format[end] != u'%') ++end;
    if (ended(end)) {
      // The format ends inside a conversion: its text is written as plain text.
      pos = end;
      break;
    }
    if (format[end] == u'%') {
      // A doubled percent sign writes one.
      out.Put(format + pending, pc - pending);
      out.Put(u"%", 1);
      pos = pending = end + 1;
      continue;
    }
    Letter kind = Classify(format[end]);
    if (kind == kOther || ((kind != kChar && kind != kString && kind != kCount) &&
                           !OnlyFlagsWidthAndPrecision(format + pc + 1, format + end))) {
      // Unsupported: reported, one argument passed over, and the text stays
      // in the pending plain text so it is written as it stands.
      ReportUnsupported();
      Value skipped;
      args.Take(kOther, skipped);
      pos = end + 1;
      continue;
    }
    out.Put(format + pending, pc - pending);
    pos = pending = end + 1;
    Value v;
    if (!args.Take(kind, v)) {
      out.Put(format + pc, end + 1 - pc);
      continue;
    }
    switch (kind) {
      case kChar: {
        char16_t unit = static_cast<char16_t>(v.i & 0xFFFF);
        out.Put(&unit, 1);
        break;
      }
      case kString:
        if (v.s) {
          size_t n = 0;
          while (v.s[n]) ++n;
          out.Put(v.s, n);
        }
        break;
      case kCount:
        // The position reached so far, as the C library's printf would store.
        if (Source::kStoresCount && v.p) *static_cast<int*>(const_cast<void*>(v.p)) =
            static_cast<int>(out.Position());
        break;
      default:
        PutNumber(out, format + pc, end + 1 - pc, kind, v);
        break;
    }
  }
  out.Put(format + pending, pos - pending);
  out.Finish();
  return static_cast<int>(out.Position());
}

}  // namespace

int fb_vswprintf(char16_t* buffer, unsigned long size, const char16_t* format, va_list args) {
  VaSource source(args);
  return Format(buffer, size, format, source);
}

int fb_swprintf(char16_t* buffer, unsigned long size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = fb_vswprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

int _Uni_sprintf(char16_t* buffer, unsigned long size, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = fb_vswprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

int _Uni_vsprintf(char16_t* buffer, unsigned long size, const char16_t* format, va_list args) {
  return fb_vswprintf(buffer, size, format, args);
}

int fb_vfwprintf(FILE*, const char16_t*, va_list) { return -1; }

int fb_fwprintf(FILE* file, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = fb_vfwprintf(file, format, args);
  va_end(args);
  return n;
}

int _Uni_sprintfArgs(char16_t* buffer, unsigned long size, const char16_t* format,
                     const UniFormatArg* args, size_t count) {
  ArraySource source(args, count);
  return Format(buffer, size, format, source);
}

void fb_SetUnsupportedFormatReporter(UniFormatReporter reporter) { g_Reporter.store(reporter); }
