/*
 * Builds the export's string table and turns it into the form the NIFF call layer takes.
 * CTMReaderStrings passes each text that needs an entry to Add, which assigns the next free byte
 * offset; MakeNiffApiTable later copies the strings out as bytes, and SetOffsets brings offsets
 * back by position. Add and MakeNiffApiTable both go through EncodeForFile, which keeps the
 * predicted offsets in step with the bytes.
 */
#include "export/NiffExportStrings.h"

#include <cstring>

#include "Code/Unicode/Utils/CodePages.h"
#include "document/NiffWriterError.h"

std::string CNiffStringTable::EncodeForFile(const char16_t* text) {
  if (!text) return std::string();
  size_t n = 0;
  while (text[n]) ++n;
  std::string bytes = codepage::Encode(text, n, kTextEncodingWindowsLatin1, '?');
  // A zero byte would end the string early in the file.
  size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

void CNiffStringTable::Add(CNiffString* string) {
  // Owned from the start, so the string is freed if anything below throws.
  std::unique_ptr<CNiffString> owned(string);
  NIFF_ASSERT(owned != nullptr, NiffConsistencyError(), "no string to add");
  owned->SetOffset(m_NextOffset);
  // "Flute" at offset 0 takes 5 bytes and a terminator, so the next string starts at 6.
  m_NextOffset += static_cast<int32_t>(EncodeForFile(owned->GetText()).size()) + 1;
  m_Strings.push_back(std::move(owned));
}

const CNiffString* CNiffStringTable::GetNextString() {
  if (m_Cursor >= m_Strings.size()) return nullptr;
  return m_Strings[m_Cursor++].get();
}

int32_t CNiffStringTable::GetCurrentOffset() const {
  return m_Cursor < m_Strings.size() ? m_Strings[m_Cursor]->GetOffset() : 0;
}

niffapiStringTable CNiffStringTable::MakeNiffApiTable() const {
  niffapiStringTable table;
  table.count = static_cast<int>(m_Strings.size());
  table.entries = new NIFFIOStbl[m_Strings.size() ? m_Strings.size() : 1];
  // Cleared first so that DeleteStringTable can free a half-filled table when a string without
  // text turns up.
  for (size_t k = 0; k < m_Strings.size(); ++k) {
    table.entries[k].offset = 0;
    table.entries[k].str = nullptr;
  }
  for (size_t k = 0; k < m_Strings.size(); ++k) {
    const CNiffString& s = *m_Strings[k];
    if (!s.GetText()) {
      DeleteStringTable(table);
      NIFF_ASSERT(false, NiffConsistencyError(), "a string without text");
    }
    std::string bytes = EncodeForFile(s.GetText());
    char* copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
    table.entries[k].str = copy;
    table.entries[k].offset = s.GetOffset();
  }
  return table;
}

int CNiffStringTable::SetOffsets(const niffapiStringTable& table) {
  int n = 0;
  for (size_t k = 0; k < m_Strings.size() && static_cast<int>(k) < table.count; ++k, ++n)
    m_Strings[k]->SetOffset(table.entries[k].offset);
  return n;
}

void DeleteStringTable(niffapiStringTable& table) {
  if (table.entries) {
    for (int k = 0; k < table.count; ++k) delete[] table.entries[k].str;
    delete[] table.entries;
  }
  table.entries = nullptr;
  table.count = 0;
}

bool SameNiffText(const CNiffString& a, const CNiffString& b) {
  const char16_t* x = a.GetText() ? a.GetText() : u"";
  const char16_t* y = b.GetText() ? b.GetText() : u"";
  while (*x && *x == *y) ++x, ++y;
  return *x == *y;
}

CNiffStringTable& CTMReaderStrings::PopulateStringTable(CNiffStringTable& table) {
  // Has to be set before ReadScore, because OnReadText drops every text while m_Table is null.
  m_Table = &table;
  ReadScore(0);
  return table;
}

void CTMReaderStrings::OnReadText(const CNiffDescriptionText& text) {
  if (m_Table && text.RequiresStringTableEntry()) m_Table->Add(text.CreateCopyOfString());
}
