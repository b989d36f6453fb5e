// Descriptions: the decoded form of one item, built by a score reader when
// it meets the item and handed to the reader's hooks.
//
// Chords, rests, tuplets, slurs and hairpins are plain values filled through
// the item decoder. Texts form a small class tree, one class per kind of
// text item; each reads its characters and position from its item.
//
// Reading is defined in NiffDescription.cpp; the output members (NIFF
// chunks, MusicXML directions) in NiffDescriptionOutput.cpp.
#ifndef TALLOWMERE_EXPORT_NIFFDESCRIPTION_H
#define TALLOWMERE_EXPORT_NIFFDESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/TMDocInterface.h"
#include "export/BeatCounter.h"
#include "export/NiffString.h"

class CTMReader;
class CMusicXMLWriter;
class CXMLWriter;

class CNiffDescription {};

// What chords and rests share.
class CNiffDescriptionBeatUnit : public CNiffDescription {
 public:
  CBeatCounter GetWrittenDuration() const { return m_WrittenDuration; }
  int GetVoiceID() const { return m_Voice; }
  int GetDotCount() const { return m_Dots; }
  bool IsSameTime() const { return m_SameTime; }
  uint8_t GetShape() const { return m_Shape; }

 protected:
  CBeatCounter m_WrittenDuration;
  int32_t m_Voice = 0;
  int32_t m_Dots = 0;
  bool m_SameTime = false;
  uint8_t m_Shape = 0;
};

class CNiffDescriptionChord : public CNiffDescriptionBeatUnit {
 public:
  // Decodes the chord at `item` of stave `stave`; with `readAhead` the beam
  // length and the ties are measured ahead from `reader`'s state.
  void ReadFromTMDoc(const uint8_t* item, const CTMReader& reader, int stave, bool readAhead);
  void TidyUp() { m_Heads.clear(); }

  int GetNoteCount() const { return m_NoteCount; }
  bool IsStemDown() const { return m_StemDown; }
  bool IsStartOfBeam() const { return m_BeamStart; }
  bool IsBeamed() const { return m_Beamed; }
  bool IsSmallNote() const { return m_Small; }
  bool IsArrhythmicNote() const { return m_Arrhythmic; }
  uint8_t GetNumNotesInBeam() const { return m_NotesInBeam; }
  uint32_t GetArticFlags() const { return m_ArticFlags; }
  int GetStaveNumLines() const { return m_Lines; }
  const NiffNotehead& GetNotehead(int n) const { return m_Heads.at(static_cast<size_t>(n)); }

  // 0/1 for a grace chord, else the written duration.
  CBeatCounter GetLogicalDuration() const;
  // NIFF staff step of note n (tab notes: twice the string number).
  int GetNoteLine(int n) const;
  // The string number of a tab note, else its line.
  int GetNoteLineForTies(int n) const;
  bool IsTabNote(int n) const { return GetNotehead(n).string != -1; }

 private:
  int32_t m_NoteCount = 0;
  bool m_StemDown = false;
  bool m_BeamStart = false;
  bool m_Beamed = false;
  bool m_Small = false;
  bool m_Arrhythmic = false;
  uint8_t m_NotesInBeam = 0;
  uint32_t m_ArticFlags = 0;
  std::vector<NiffNotehead> m_Heads;
  int32_t m_Lines = 5;
};

class CNiffDescriptionRest : public CNiffDescriptionBeatUnit {
 public:
  void ReadFromTMDoc(const uint8_t* item, const FileExporting::CTimeSig& current);
  CBeatCounter GetDuration() const { return m_WrittenDuration; }
  int GetBarCount() const { return m_BarCount; }
  // A padding rest (numerator 1 required), and a whole-bar rest.
  void Create(const CBeatCounter& duration, int voice);
  void CreateWhole(const CBeatCounter& duration, int voice);
  static uint8_t GetNiffRestShapeFromDuration(const CBeatCounter& duration);

 private:
  int32_t m_BarCount = 0;
};

class CNiffDescriptionTuplet : public CNiffDescription {
 public:
  // `valid` false: the tuplet spans no notes and is dropped.
  void ReadFromTMDoc(const uint8_t* item, int stave, const CTMReader& reader, bool* valid,
                     bool readAhead);
  FileExporting::CTimeSig GetRatioAB() const { return m_RatioAB; }
  CBeatCounter GetRatioCD() const { return m_RatioCD; }
  // The time factor of the notes inside: CD / AB.
  CBeatCounter GetTransformationRatio() const { return m_RatioCD / m_RatioAB; }
  uint8_t GetGroupingSymbol() const { return m_Grouping; }
  int GetVoiceID() const { return m_Voice; }
  uint8_t GetTotalParts() const { return m_TotalParts; }

 private:
  FileExporting::CTimeSig m_RatioAB;
  CBeatCounter m_RatioCD;
  uint8_t m_Grouping = 1;
  int32_t m_Voice = 0;
  uint8_t m_TotalParts = 255;
};

class CNiffDescriptionSlur : public CNiffDescription {
 public:
  void ReadFromTMDoc(const uint8_t* item, int stave, const CTMReader& reader, bool addNext,
                     bool measure);
  CBeatCounter GetDuration() const { return m_Duration; }
  int GetVoiceID() const { return m_Voice; }

 private:
  CBeatCounter m_Duration;
  int32_t m_Voice = 0;
};

class CNiffDescriptionHairpin : public CNiffDescription {
 public:
  virtual ~CNiffDescriptionHairpin() = default;
  void ReadFromTMDoc(const uint8_t* item);
  CBeatCounter GetDuration() const { return m_Duration; }
  void SetDirection(uint8_t direction) { m_Direction = direction; }
  uint8_t GetDirection() const { return m_Direction; }  // 1 diminuendo, 2 crescendo
  int32_t GetStartX() const { return m_X1; }
  int32_t GetStartY() const { return m_Y1; }
  int32_t GetEndX() const { return m_X2; }
  int32_t GetEndY() const { return m_Y2; }
  int32_t GetSpread() const { return m_Spread; }
  bool IsSensiblePosition() const { return m_X1 >= -255 && m_X1 <= 255; }
  // A wedge start or stop as a MusicXML direction; direction 1 or 2 only.
  virtual void OutputToMXMLFile(CXMLWriter* xml, bool stop) const;
  int GetSeparation(bool stop) const;  // tenths at the wide end, else 0
  const char16_t* GetHairpinString(bool stop) const;

 private:
  CBeatCounter m_Duration;
  uint8_t m_Direction = 0;
  int32_t m_X1 = 0, m_Y1 = 0, m_X2 = 0, m_Y2 = 0, m_Spread = 0;
};

// Texts.
class CNiffDescriptionTextLyric;
class CNiffDescriptionTextDynamic;

class CNiffDescriptionText : public CNiffDescription {
 public:
  CNiffDescriptionText() = default;
  CNiffDescriptionText(const CNiffDescriptionText& other) = default;
  virtual ~CNiffDescriptionText() = default;

  // Reads the characters (and, in the placed classes, the position) and
  // records the string-table offset.
  virtual void ReadFromTMDoc(const uint8_t* item, long stringOffset);
  virtual void ReadTextStringFromTMDoc(const uint8_t* item);
  virtual bool RequiresStringTableEntry() const { return true; }
  virtual void OnRead(CXMLWriter*) {}
  virtual void OutputToNiffFile() const;  // default: OutputTextToNiffFile()
  // The text's own chunk; false when it writes none (placement tags then go nowhere).
  virtual bool OutputTextToNiffFile() const;  // default: 'text' with the string's offset
  virtual const CNiffDescriptionTextLyric* IsLyric() const { return nullptr; }
  virtual const CNiffDescriptionTextDynamic* IsDynamic() const { return nullptr; }
  virtual const uint8_t* GetTextPtr(const uint8_t* item) const = 0;
  virtual int GetTextLength(const uint8_t* item) const = 0;

  const CNiffString& GetString() const { return m_String; }
  CNiffString* CreateCopyOfString() const { return new CNiffString(m_String.CreateCopy()); }
  int32_t GetHorizDisplacement() const { return m_Horiz; }
  int32_t GetVerticalDisplacement() const { return m_Vert; }
  void SetDisplacement(int32_t x, int32_t y) {
    m_Horiz = x;
    m_Vert = y;
  }

 protected:
  CNiffString m_String;
  int32_t m_Horiz = 0;
  int32_t m_Vert = 0;
};

// Placed on the page (absolute text layout).
class CNiffDescriptionTextAbsolute : public CNiffDescriptionText {
 public:
  void ReadFromTMDoc(const uint8_t* item, long stringOffset) override;
  void OutputToNiffFile() const override;
  const uint8_t* GetTextPtr(const uint8_t* item) const override;
  int GetTextLength(const uint8_t* item) const override;
};
class CNiffDescriptionTextTitle : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextSubtitle : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextComposer : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextLyricist : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextPageNumber : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextGeneral : public CNiffDescriptionTextAbsolute {};
// The copyright item has the page-text layout (x, y, then the characters).
class CNiffDescriptionTextCopyright : public CNiffDescriptionTextAbsolute {};

// A text the reader makes itself (the bar count of a multi-bar rest).
class CNiffDescriptionTextLabel : public CNiffDescriptionText {
 public:
  void ReadFromTMDoc(const uint8_t*, long) override {}
  const uint8_t* GetTextPtr(const uint8_t*) const override { return nullptr; }
  int GetTextLength(const uint8_t*) const override { return 0; }
  void SetText(const char16_t* text, long stringOffset);
  void SetText(int n, long stringOffset);  // the decimal text of n
};

// Placed relative to the staff (relative text layout).
class CNiffDescriptionTextRelative : public CNiffDescriptionText {
 public:
  void ReadFromTMDoc(const uint8_t* item, long stringOffset) override;
  void OutputToNiffFile() const override;
  void OnRead(CXMLWriter* xml) override;  // OutputToMXMLFile
  virtual void OutputToMXMLFile(CXMLWriter* xml) const;
  virtual void OutputMainTextDescriptionToMXMLFile(CXMLWriter* xml) const;
  virtual void OutputOptionalInfoToMXMLFile(CXMLWriter* xml) const;
  // tag, a blank and the position attributes; `out` holds kTextTagUnits units.
  static constexpr int kTextTagUnits = 50;
  void CompileTextTagWithOffsets(char16_t* out, const char16_t* tag) const;
  const uint8_t* GetTextPtr(const uint8_t* item) const override;
  int GetTextLength(const uint8_t* item) const override;
};
class CNiffDescriptionTextMisc : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextRehearsal : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextTechnique : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextExpression : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextTempo : public CNiffDescriptionTextRelative {
 public:
  void OutputOptionalInfoToMXMLFile(CXMLWriter* xml) const override;
  static void ResetTempo();
  int GetNewBPM() const;
  static int m_nCurrentTempo;
  static bool m_fHaveEstablishedBPM;
};
class CNiffDescriptionTextDynamic : public CNiffDescriptionTextRelative {
 public:
  const CNiffDescriptionTextDynamic* IsDynamic() const override { return this; }
  bool RequiresStringTableEntry() const override;  // code 0 only
  bool OutputTextToNiffFile() const override;      // 'dynm' with the code, else 'text'
  void OutputToMXMLFile(CXMLWriter* xml) const override;  // codes 1-15 only
  void OutputMainTextDescriptionToMXMLFile(CXMLWriter* xml) const override;
  void OutputOptionalInfoToMXMLFile(CXMLWriter* xml) const override;
  int GetDynamicCode() const;  // 1-18, 0 none
  bool IsSameDynamicString(int code) const;
  static const char16_t* GetDynamicText(int code);  // null outside 1-18
  static bool IsVolumeDynamic(int code);            // 1-10
  static int GetMXMLVolume(int code);               // 0 without one
  static const char16_t* GetMXMLText(int code);     // null without one
};
class CNiffDescriptionTextLyric : public CNiffDescriptionTextRelative {
 public:
  const CNiffDescriptionTextLyric* IsLyric() const override { return this; }
  void SetVerseID(uint8_t verse) { m_Verse = verse; }
  uint8_t GetVerseID() const { return m_Verse; }
  bool OutputTextToNiffFile() const override;  // 'lyrc' (offset, verse)
  void OnRead(CXMLWriter*) override {}
  void OutputToMXMLFile(CXMLWriter* xml) const override;
  // A syllable ending in a hyphen is joined to the next of its verse: the
  // hyphen goes and its syllabic is "begin", or "middle" when `joined` (the
  // verse's flag: the syllable before was joined) is set; one not joined is
  // "end" after a joined one, else "single". The flag then says whether
  // this one was joined. Without a flag the syllable stands alone.
  void OutputToMXMLFile(CXMLWriter* xml, bool* joined) const;

 private:
  uint8_t m_Verse = 0;
};

// A chord symbol (misc kind 14 with its name bit): the NIFF symbol text.
class CNiffDescriptionTextGuitarChord : public CNiffDescriptionTextRelative {
 public:
  void ReadTextStringFromTMDoc(const uint8_t* item) override;
  bool RequiresStringTableEntry() const override { return m_HoldsSymbol; }
  bool HoldsSymbol() const { return m_HoldsSymbol; }
  bool OutputTextToNiffFile() const override;  // 'chrd' when it holds a symbol

 private:
  bool m_HoldsSymbol = false;
};

// A fret grid (misc kind 14 with its grid bit): six characters, one a string.
class CNiffDescriptionTextGuitarGrid : public CNiffDescriptionTextRelative {
 public:
  void ReadTextStringFromTMDoc(const uint8_t* item) override;
  uint8_t GetFrets() const { return m_Frets; }
  uint8_t GetStrings() const { return m_Strings; }
  void OutputToNiffFile() const override;      // no placement tags
  bool OutputTextToNiffFile() const override;  // 'gtgr' 6, 6, offset

 private:
  uint8_t m_Frets = 6;
  uint8_t m_Strings = 6;
};

#endif
