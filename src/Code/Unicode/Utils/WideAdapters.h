// Carrying 16-bit text across the C library's 32-bit wide-character calls.
//
// The program's text is UTF-16 (char16_t); wchar_t is 32 bits on Linux. Make
// one adapter on the stack per argument, call the library on its buffer and
// let its destructor narrow the result back. Widening zero-extends each unit,
// narrowing keeps the low 16 bits; surrogate pairs travel as two values.
#ifndef TALLOWMERE_CODE_UNICODE_UTILS_WIDEADAPTERS_H
#define TALLOWMERE_CODE_UNICODE_UTILS_WIDEADAPTERS_H

#include <cwchar>

// Capacity used when the caller gives none (texts up to 2047 units).
constexpr int kFourByteWcharDefaultCapacity = 2048;

// A temporary 32-bit copy of a 16-bit text.
class FourByteWcharInput {
 public:
  // count > 0: exactly count units (terminated only if a 0 lies among them);
  // count <= 0: the whole string and its terminator (null text gives no copy).
  explicit FourByteWcharInput(const char16_t* text, int count = 0);
  ~FourByteWcharInput();
  FourByteWcharInput(const FourByteWcharInput&) = delete;
  FourByteWcharInput& operator=(const FourByteWcharInput&) = delete;

  operator const wchar_t*() const { return m_Copy; }

 private:
  wchar_t* m_Copy = nullptr;
};

// A 32-bit result buffer narrowed into the caller's 16-bit buffer on
// destruction: at most `capacity` units, stopping after the first 0.
class FourByteWcharOutput {
 public:
  // No buffer for a null destination; capacity <= 0 means 2048.
  FourByteWcharOutput(char16_t* dest, int capacity);
  ~FourByteWcharOutput();
  FourByteWcharOutput(const FourByteWcharOutput&) = delete;
  FourByteWcharOutput& operator=(const FourByteWcharOutput&) = delete;

  operator wchar_t*() const { return m_Buffer; }
  int Capacity() const { return m_Capacity; }

 private:
  wchar_t* m_Buffer = nullptr;
  char16_t* m_Dest = nullptr;
  int m_Capacity = 0;
};

// A 32-bit working copy of a 16-bit buffer, narrowed back on destruction.
class FourByteWcharInputOutput {
 public:
  // capacity > 0: the first capacity units of the buffer; capacity <= 0: the
  // string and its terminator in a 2048-unit buffer (cut to fit).
  FourByteWcharInputOutput(char16_t* buffer, int capacity);
  ~FourByteWcharInputOutput();
  FourByteWcharInputOutput(const FourByteWcharInputOutput&) = delete;
  FourByteWcharInputOutput& operator=(const FourByteWcharInputOutput&) = delete;

  operator wchar_t*() const { return m_Buffer; }
  int Capacity() const { return m_Capacity; }

 private:
  wchar_t* m_Buffer = nullptr;
  char16_t* m_Dest = nullptr;
  int m_Capacity = 0;
};

#endif
