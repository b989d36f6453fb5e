// An owned UTF-16 text with its byte offset in a NIFF string table.
//
// The text is a new[] array owned by the string (null for none). Copies are
// deep, so two strings never share an array; a temporary (CreateCopy's
// result) hands its array over without copying.
#ifndef TALLOWMERE_EXPORT_NIFFSTRING_H
#define TALLOWMERE_EXPORT_NIFFSTRING_H

#include <cstdint>

class CNiffString {
 public:
  CNiffString() = default;
  // Adopts `text`, which must come from new[] (or be null).
  explicit CNiffString(char16_t* text, int32_t offset = 0) : m_Text(text), m_Offset(offset) {}
  CNiffString(const CNiffString& other);
  CNiffString(CNiffString&& other) noexcept;
  CNiffString& operator=(const CNiffString& other);
  CNiffString& operator=(CNiffString&& other) noexcept;
  ~CNiffString() { Delete(); }

  // A new string with a copy of the text and the same offset.
  CNiffString CreateCopy() const;
  // Drops the text without freeing it (its new owner frees it).
  void Forget() { m_Text = nullptr; }
  void Delete();

  // Exact comparison of the 16-bit units; no text compares equal to "".
  bool operator==(const CNiffString& other) const;
  bool operator!=(const CNiffString& other) const { return !(*this == other); }

  const char16_t* GetText() const { return m_Text; }
  char16_t* GetTextPtr() { return m_Text; }
  int32_t GetOffset() const { return m_Offset; }
  void SetOffset(int32_t offset) { m_Offset = offset; }

 private:
  char16_t* m_Text = nullptr;
  int32_t m_Offset = 0;
};

#endif
