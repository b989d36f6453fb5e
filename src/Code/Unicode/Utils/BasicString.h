// Reference-counted immutable strings: BasicString<T> over a shared
// representation P_BasicString<T>, for UTF-16 units (String) and 8-bit
// characters (AnsiString), and the growable list TVAList (StringList).
//
// No operation changes a shared text: anything that yields other text makes a
// new representation. Reference counts are plain integers, so a string and
// its copies stay on one thread. The blank representation and the Empty()
// strings are static and never counted, so every thread may use them.
//
// 8-bit conversions (code-page index): -1 the application's own encoding
// (UTF-8), 0 Windows-1252, 1 Mac Roman, 2 Windows 932, 3 Mac Japanese.
// Characters a code page cannot hold become '?'.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_BASICSTRING_H
#define TALLOWMERE_CODE_UNICODE_UTILS_BASICSTRING_H

#include <cstddef>
#include <cstdint>

#include <sys/stat.h>

#include "Code/Unicode/Utils/CodePages.h"

class ResId;      // resource strings (ResId.h)
class String;
template <class T> class TVAList;
typedef TVAList<String> StringList;

// The text encoding of a code-page index.
uint32_t GetMacEncoding(int codePage);
extern const int g_CodePageList[4];  // Windows code-page numbers of indices 0-3

template <class T>
class P_BasicString {
 public:
  T* text;
  uint32_t length;
  uint32_t hash;
  uint32_t references;
  uint8_t staticText;  // text not owned, never freed
  uint8_t oneBlock;    // representation and text in one allocation

  static P_BasicString* Create();                // blank: static empty text
  static P_BasicString* Create(unsigned count);  // one block, room for count + 1
  static P_BasicString* Create(T* heapArray);    // owns the heap array (new[])
  static void Destroy(P_BasicString* rep);
  void Init();
  static uint32_t CalcLength(const T* text);

  static T g_Blank[1];
};

template <class T>
class BasicString {
 public:
  static constexpr uint32_t npos = 0xFFFFFFFFu;  // "not found"

  BasicString();
  BasicString(const T* text);
  BasicString(const T* text, unsigned count);
  BasicString(T c, unsigned count);
  BasicString(const BasicString& other);
  explicit BasicString(P_BasicString<T>* rep);  // adopts rep, calls its Init
  ~BasicString();
  BasicString& operator=(const BasicString& other);

  static BasicString MakeFromAndOwnBuffer(T* heapArray);  // array from new[]
  static const BasicString& Empty();

  operator const T*() const { return m_Rep->text; }
  uint32_t Length() const { return m_Rep->length; }
  uint32_t Hash() const { return m_Rep->hash; }
  T At(uint32_t i) const;

  BasicString Substr(uint32_t start, uint32_t count) const;
  BasicString Substr(uint32_t start) const;
  uint32_t Find(const BasicString& s) const;
  uint32_t Find(uint32_t start, const BasicString& s) const;
  uint32_t Find(T c) const;
  uint32_t Find(uint32_t start, T c) const;
  uint32_t FindFinal(T c) const;
  uint32_t FindWhitespace(uint32_t start) const;
  uint32_t FindNonWhitespace(uint32_t start) const;

  BasicString operator+(const BasicString& s) const;
  BasicString operator+(const T* s) const;
  BasicString operator+(T c) const;
  BasicString& operator+=(const BasicString& s);
  BasicString& operator+=(T c);

  BasicString Replace(T c1, T c2) const;
  BasicString Replace(const BasicString& find, const BasicString& by) const;
  BasicString RemoveCarriageReturns() const;
  BasicString StripWhiteSpace() const;
  BasicString Trim() const;
  BasicString ToUpper() const;
  BasicString ToLower() const;
  static bool IsSpace(T c);

  // Order of two texts: UTF-16 by the default collation, 8-bit by bytes.
  static int Compare(const T* a, const T* b);
  bool operator==(const BasicString& s) const;
  bool operator==(const T* s) const;
  bool operator==(T* s) const { return *this == static_cast<const T*>(s); }
  bool operator!=(const BasicString& s) const { return !(*this == s); }
  bool operator!=(const T* s) const { return !(*this == s); }
  bool operator<(const BasicString& s) const { return Compare(*this, s) < 0; }
  bool operator>(const BasicString& s) const { return Compare(*this, s) > 0; }
  bool operator<=(const BasicString& s) const { return Compare(*this, s) <= 0; }
  bool operator>=(const BasicString& s) const { return Compare(*this, s) >= 0; }
  bool CaseInsensitiveEquals(const BasicString& s) const;
  bool CaseInsensitiveEquals(const T* s) const;
  static const T* FindString(const T* text, const T* part);
  static const T* FindFirstChar(const T* text, T c);
  static const T* FindLastChar(const T* text, T c);

  static BasicString From(int v);
  static BasicString From(unsigned v);
  static BasicString From(double x, int digits, bool strip);
  static BasicString From(float x, int digits, bool strip);
  static BasicString From(T c);
  static BasicString From(bool b);
  int32_t To() const;
  float ToFloat() const;
  bool Numeric() const;
  int32_t HexToDec() const;
  int32_t BinToDec() const;

  // 8-bit borders (see the file comment for code pages).
  void CopyFromBuffer(const char* bytes, int count, int codePage);
  void FromMultibyte(const unsigned char* pstr);
  void FromMultibyteWith(const unsigned char* pstr, int codePage);
  // At most `size` bytes into dest, no terminator; size becomes the bytes
  // written, or with a null dest the bytes the conversion needs.
  void CopyToBuffer(char* dest, int& size, int codePage) const;
  void ToMultibyte(unsigned char* dest) const;  // dest holds 256 bytes
  int ToMultibyteWith(unsigned char* dest, int codePage) const;
  unsigned char* GetPString(unsigned char* out, int size) const;
  char* GetCString(char* out, int size) const;
  uint32_t GetAsOSType(T fill) const;
  void SetFromOSType(uint32_t code, T fill);

  static bool ElementIsSpace(T c);
  static bool Alpha(T c);
  static bool Numeric(T c);
  static bool AlphaNumeric(T c);
  static T ElementToUpper(T c);
  static T ElementToLower(T c);

  void Test() const {}

 protected:
  void Assign(const T* text, int count);
  void DeRef();
  static P_BasicString<T>* BlankRep();

  P_BasicString<T>* m_Rep;
};

// The members that differ between 8-bit and 16-bit text.
#define TM_BASICSTRING_PER_TYPE(T)                                            \
  template <> void BasicString<T>::CopyFromBuffer(const char*, int, int);     \
  template <> void BasicString<T>::FromMultibyte(const unsigned char*);       \
  template <> void BasicString<T>::FromMultibyteWith(const unsigned char*, int); \
  template <> void BasicString<T>::CopyToBuffer(char*, int&, int) const;      \
  template <> void BasicString<T>::ToMultibyte(unsigned char*) const;         \
  template <> int BasicString<T>::ToMultibyteWith(unsigned char*, int) const; \
  template <> uint32_t BasicString<T>::GetAsOSType(T) const;                  \
  template <> void BasicString<T>::SetFromOSType(uint32_t, T);                \
  template <> bool BasicString<T>::ElementIsSpace(T);                         \
  template <> bool BasicString<T>::Alpha(T);                                  \
  template <> bool BasicString<T>::Numeric(T);                                \
  template <> bool BasicString<T>::AlphaNumeric(T);                           \
  template <> T BasicString<T>::ElementToUpper(T);                            \
  template <> T BasicString<T>::ElementToLower(T);
TM_BASICSTRING_PER_TYPE(char)
TM_BASICSTRING_PER_TYPE(char16_t)
#undef TM_BASICSTRING_PER_TYPE

extern template class P_BasicString<char>;
extern template class P_BasicString<char16_t>;
extern template class BasicString<char>;
extern template class BasicString<char16_t>;

class String : public BasicString<char16_t> {
 public:
  String() = default;
  String(const char16_t* text) : BasicString(text) {}
  String(const char16_t* text, unsigned count) : BasicString(text, count) {}
  String(char16_t c, unsigned count) : BasicString(c, count) {}
  String(const BasicString<char16_t>& s) : BasicString(s) {}
  String(const unsigned char* pstr, int codePage);  // length-prefixed
  String(const char* text, int codePage);           // zero-terminated
  // Resource strings; '%1', '%2', ... replaced by the arguments in order.
  // Defined with ResId.
  explicit String(const ResId& id);
  String(const ResId& id, const String& a1);
  String(const ResId& id, const String& a1, const String& a2);
  String(const ResId& id, const StringList& args);
  bool operator!=(const ResId& id) const;
  using BasicString::operator!=;

  String operator+(const BasicString<char16_t>& s) const;
  using BasicString::operator+;

  void ConvertFromLocal(const char* text);
  // A new[] array in the application's encoding (caller delete[]s it);
  // null for an empty string.
  char* ConvertToLocal(int* count) const;

  static void TestLocaleIndependentCharCategorizationFunctions();
};

class AnsiString : public BasicString<char> {
 public:
  AnsiString() = default;
  AnsiString(const char* text) : BasicString(text) {}
  AnsiString(const char* text, unsigned count) : BasicString(text, count) {}
  AnsiString(char c, unsigned count) : BasicString(c, count) {}
  AnsiString(const BasicString<char>& s) : BasicString(s) {}
  AnsiString(const char16_t* text, int codePage);

  static void TestLocaleIndependentCharCategorizationFunctions();
};

// stat() of a UTF-16 path (application encoding, at most 254 bytes).
int Uni_stat(const char16_t* path, struct stat* st);

// A growable array; index past the end answers the last entry.
template <class T>
class TVAList {
 public:
  explicit TVAList(unsigned growthStep = 0) : m_GrowthStep(growthStep) {}
  TVAList(const TVAList& other) { *this = other; }
  TVAList& operator=(const TVAList& other) {
    if (this == &other) return *this;
    T* array = other.m_Capacity ? new T[other.m_Capacity] : nullptr;
    for (unsigned i = 0; i < other.m_Entries; ++i) array[i] = other.m_Array[i];
    delete[] m_Array;
    m_Array = array;
    m_Capacity = other.m_Capacity;
    m_Entries = other.m_Entries;
    m_GrowthStep = other.m_GrowthStep;
    return *this;
  }
  ~TVAList() { delete[] m_Array; }

  unsigned Entries() const { return m_Entries; }
  unsigned Capacity() const { return m_Capacity; }
  T& operator[](unsigned i) { return i < m_Entries ? m_Array[i] : InvalidIndex(); }
  const T& operator[](unsigned i) const {
    return i < m_Entries ? m_Array[i] : const_cast<TVAList*>(this)->InvalidIndex();
  }
  void Append(const T& v) {
    if (m_Entries == m_Capacity) Grow();
    m_Array[m_Entries++] = v;
  }
  void Grow() {
    unsigned capacity = m_GrowthStep ? m_Capacity + m_GrowthStep
                                     : (m_Capacity ? m_Capacity * 2 : 1);
    T* array = new T[capacity];
    for (unsigned i = 0; i < m_Entries; ++i) array[i] = m_Array[i];
    delete[] m_Array;
    m_Array = array;
    m_Capacity = capacity;
  }

 private:
  T& InvalidIndex() {
    if (m_Entries) return m_Array[m_Entries - 1];
    if (!m_Array) Grow();
    return m_Array[0];
  }

  uint32_t m_Unused = 0;
  T* m_Array = nullptr;
  unsigned m_Capacity = 0;
  unsigned m_Entries = 0;
  unsigned m_GrowthStep = 0;
};

#endif
