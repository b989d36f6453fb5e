// Widening and narrowing of text for the C library's 32-bit wide calls.
#include "Code/Unicode/Utils/WideAdapters.h"

#include <cstdint>
#include <new>

namespace {

// Narrows at most `capacity` values, stopping after the first 0, so the
// caller's buffer is terminated only when the text ended within it.
void Narrow(const wchar_t* from, char16_t* to, int capacity) {
  if (!from || !to) return;
  for (int i = 0; i < capacity; ++i) {
    to[i] = static_cast<char16_t>(static_cast<uint32_t>(from[i]) & 0xFFFFu);
    if (from[i] == 0) break;
  }
}

wchar_t* Allocate(int count) { return new (std::nothrow) wchar_t[count > 0 ? count : 1]; }

}  // namespace

FourByteWcharInput::FourByteWcharInput(const char16_t* text, int count) {
  if (!text) return;
  int n = count;
  if (count <= 0) {
    n = 0;
    while (text[n]) ++n;
    ++n;  // the terminator too
  }
  m_Copy = Allocate(n);
  if (!m_Copy) return;
  for (int i = 0; i < n; ++i) m_Copy[i] = static_cast<wchar_t>(text[i]);
}

FourByteWcharInput::~FourByteWcharInput() { delete[] m_Copy; }

FourByteWcharOutput::FourByteWcharOutput(char16_t* dest, int capacity)
    : m_Dest(dest), m_Capacity(capacity > 0 ? capacity : kFourByteWcharDefaultCapacity) {
  if (!dest) return;
  m_Buffer = Allocate(m_Capacity);
  if (m_Buffer) m_Buffer[0] = 0;
}

FourByteWcharOutput::~FourByteWcharOutput() {
  Narrow(m_Buffer, m_Dest, m_Capacity);
  delete[] m_Buffer;
}

FourByteWcharInputOutput::FourByteWcharInputOutput(char16_t* buffer, int capacity)
    : m_Dest(buffer), m_Capacity(capacity > 0 ? capacity : kFourByteWcharDefaultCapacity) {
  if (!buffer) return;
  m_Buffer = Allocate(m_Capacity);
  if (!m_Buffer) return;
  if (capacity > 0) {
    for (int i = 0; i < m_Capacity; ++i) m_Buffer[i] = static_cast<wchar_t>(buffer[i]);
  } else {
    // The string and its terminator, cut to the default capacity.
    int i = 0;
    for (; i < m_Capacity - 1 && buffer[i]; ++i) m_Buffer[i] = static_cast<wchar_t>(buffer[i]);
    m_Buffer[i] = 0;
  }
}

FourByteWcharInputOutput::~FourByteWcharInputOutput() {
  Narrow(m_Buffer, m_Dest, m_Capacity);
  delete[] m_Buffer;
}
