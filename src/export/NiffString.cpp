/*
 * Keeps each string the sole owner of its new[] array through copying, moving, freeing and
 * comparing.
 */
#include "export/NiffString.h"

#include <cstring>
#include <utility>

#include "Code/Unicode/Utils/UniString.h"

CNiffString::CNiffString(const CNiffString& other)
    : m_Text(Uni_strdupNew(other.m_Text)), m_Offset(other.m_Offset) {}

CNiffString::CNiffString(CNiffString&& other) noexcept
    : m_Text(std::exchange(other.m_Text, nullptr)), m_Offset(other.m_Offset) {}

CNiffString& CNiffString::operator=(const CNiffString& other) {
  if (this != &other) {
    // Duplicated before Delete, so an allocation that throws leaves the old text in place.
    char16_t* copy = Uni_strdupNew(other.m_Text);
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

CNiffString CNiffString::CreateCopy() const { return CNiffString(Uni_strdupNew(m_Text), m_Offset); }

void CNiffString::Delete() {
  delete[] m_Text;
  m_Text = nullptr;
}

bool CNiffString::operator==(const CNiffString& other) const {
  const char16_t* a = m_Text ? m_Text : u"";
  const char16_t* b = other.m_Text ? other.m_Text : u"";
  while (*a && *a == *b) ++a, ++b;
  // Equal here only if both texts ended together: "ab" against "abc" stops with 0 against 'c' and
  // gives false.
  return *a == *b;
}
