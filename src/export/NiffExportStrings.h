// The strings of a NIFF file: the string table the export fills in its first
// pass and the reader that collects the texts into it.
//
// CNiffStringTable keeps the strings in file order with the offset each will
// have in the 'stbl' chunk. Strings are stored in the file in one fixed
// legacy code page (Windows-1252, one byte a character; characters it cannot
// hold become '?'), zero-terminated, and every offset is counted from those
// bytes, so the offsets the parts carry (written before the table) are the
// offsets the table really has, accented names included.
//
// The cursor runs through the table during the second pass: each text that
// needs an entry takes the string at the cursor (GetNextString); the offset
// a text carries is the offset at the cursor when it is read.
#ifndef TALLOWMERE_EXPORT_NIFFEXPORTSTRINGS_H
#define TALLOWMERE_EXPORT_NIFFEXPORTSTRINGS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/NiffString.h"
#include "export/TMReader.h"
#include "export/niffio/NIFFIO.h"

class CNiffStringTable {
 public:
  CNiffStringTable() { PrepareToRead(); }
  CNiffStringTable(const CNiffStringTable&) = delete;
  CNiffStringTable& operator=(const CNiffStringTable&) = delete;

  // Takes `string`; sets its offset to where it will stand in the file.
  void Add(CNiffString* string);
  void PrepareToRead() { m_Cursor = 0; }
  // The string at the cursor, advancing it; null at the end.
  const CNiffString* GetNextString();
  // Offset of the string at the cursor; 0 at the end.
  int32_t GetCurrentOffset() const;
  size_t GetCurrentString() const { return m_Cursor; }
  void SetCurrentString(size_t cursor) { m_Cursor = cursor; }
  size_t GetCount() const { return m_Strings.size(); }
  const CNiffString* GetString(size_t k) const { return m_Strings.at(k).get(); }
  // Bytes the strings take in the 'stbl' chunk, terminators included.
  int32_t GetNextOffset() const { return m_NextOffset; }

  // A new table for the NIFF call layer: one entry per string in order, its
  // text the string's bytes in the file's code page (new[]), its offset the
  // one predicted. A string without text is a broken table (CNiffWriterError).
  niffapiStringTable MakeNiffApiTable() const;
  // Each string's offset from the entry at the same place; answers the count.
  int SetOffsets(const niffapiStringTable& table);

  // The bytes `text` takes in the file, without its terminator: the text in
  // the file's code page, cut at a zero character.
  static std::string EncodeForFile(const char16_t* text);

 private:
  std::vector<std::unique_ptr<CNiffString>> m_Strings;
  size_t m_Cursor = 0;
  int32_t m_NextOffset = 0;
};

// Frees every entry's text, then the entry array.
void DeleteStringTable(niffapiStringTable& table);

// The same text, a null text counting as empty.
bool SameNiffText(const CNiffString& a, const CNiffString& b);

// The first pass's reader: adds a copy of every text that needs a string
// table entry, in stream order.
class CTMReaderStrings : public CTMReader {
 public:
  CNiffStringTable& PopulateStringTable(CNiffStringTable& table);
  void OnReadText(const CNiffDescriptionText& text) override;

 private:
  CNiffStringTable* m_Table = nullptr;
};

#endif
