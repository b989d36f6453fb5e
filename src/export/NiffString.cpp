#include "export/NiffString.h"

#include <cstring>
#include <utility>

namespace {

char16_t* CopyText(const char16_t* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  char16_t* copy = new char16_t[n + 1];
  std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
  return copy;
}

}  // namespace

CNiffString::CNiffString(const CNiffString& other)
    : m_Text(CopyText(other.m_Text)), m_Offset(other.m_Offset) {}

CNiffString::CNiffString(CNiffString&& other) noexcept
    : m_Text(std::exchange(other.m_Text, nullptr)), m_Offset(other.m_Offset) {}

CNiffString& CNiffString::operator=(const CNiffString& other) {
  if (this != &other) {
    char16_t* copy = CopyText(other.m_Text);
    Delete();
    m_Text = copy;
    m_Offset = other.m_Offset;
  }
  return *this;
}

CNiffString& CNiffString::operator=(CNiffString&& other) noexcept {
  if (this != &other) {
    Delete();
    m_Text = std::exchange(other.m_Text, nullptr);
    m_Offset = other.m_Offset;
  }
  return *this;
}

CNiffString CNiffString::CreateCopy() const { return CNiffString(CopyText(m_Text), m_Offset); }

void CNiffString::Delete() {
  delete[] m_Text;
  m_Text = nullptr;
}

bool CNiffString::operator==(const CNiffString& other) const {
  const char16_t* a = m_Text ? m_Text : u"";
  const char16_t* b = other.m_Text ? other.m_Text : u"";
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
