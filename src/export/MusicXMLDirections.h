// What the MusicXML export writes besides the notes: the header texts, the
// readers that collect the words and lyrics at a note, and the harmony of
// chord symbols.
#ifndef TALLOWMERE_EXPORT_MUSICXMLDIRECTIONS_H
#define TALLOWMERE_EXPORT_MUSICXMLDIRECTIONS_H

#include "export/BarPadder.h"
#include "export/NiffDescription.h"
#include "export/TMReaderReadAhead.h"

class CXMLWriter;

// The five header texts of the first page, the first of each kind kept:
// 0 movement title, 1 composer, 2 lyricist, 3 copyright, 4 work title.
class CMXMLTextAbsolute {
 public:
  static constexpr int kSlots = 5;
  CMXMLTextAbsolute() = default;
  ~CMXMLTextAbsolute();
  CMXMLTextAbsolute(const CMXMLTextAbsolute&) = delete;
  CMXMLTextAbsolute& operator=(const CMXMLTextAbsolute&) = delete;
  void SetText(int index, const char16_t* text);
  const char16_t* GetText(int index) const;

 private:
  char16_t* m_Texts[kSlots] = {};
};

// Fills `texts` from stream 0 up to the end of its first page.
void ReadBaseStaff(CMXMLTextAbsolute& texts);

// A chord symbol as a MusicXML harmony element.
class CNiffDescriptionTextGuitarChordForMXML : public CNiffDescriptionTextGuitarChord {
 public:
  void ReadTextStringFromTMDoc(const uint8_t* item) override;
  void OutputToMXMLFile(CXMLWriter* xml) const override;
  // The chord table entry for the suffix after the root (0 the plain major
  // chord, -1 none).
  static int FindChordTableEntry(const char16_t* suffix, int chordType);

 private:
  int m_RootLetter = 'C';
  int m_RootAlter = 0;
  int m_BassLetter = 'C';
  int m_BassAlter = 0;
  int m_ChordType = 0;
  bool m_HasSymbol = false;
};

// The staff-relative texts at a position, written as directions; chord
// symbols become harmony elements.
class CTMReaderRelativeTextMXML : public CTMReaderRelativeText {
 public:
  void ReadGuitarChordSymbolInfo(const uint8_t* item) override;
};

class CMXMLLyricList : public CTMLyricList {
 public:
  void SetMXMLWriter(CXMLWriter* writer) { m_Writer = writer; }
  // The part's flags, one a verse, of a syllable joined to the next.
  void SetVerseJoins(bool* joins, int count) { m_Joins = joins, m_JoinCount = count; }
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override;

 private:
  CXMLWriter* m_Writer = nullptr;
  bool* m_Joins = nullptr;
  int m_JoinCount = 0;
};

// Collects the lyrics between the item and the next musical event.
class CTMReaderLyrics : public CTMReaderSpecificText {
 public:
  void OnReadText(const CNiffDescriptionText& text) override;
  CMXMLLyricList& ReadLyrics();

 private:
  CMXMLLyricList m_List;
};

#endif
