// The bar padder fills the end of a bar that holds less music than its time
// signature with rests; the lyric list collects the lyrics met at one
// position, numbers them into verses by height and writes them verse by
// verse.
//
// Padding (PadRemainingGap): rests no longer than one beat, smallest first,
// never shorter than 1/64 or the caller's smallest rest; a remainder below
// that stays unfilled. In 4/4 a gap of 7/8 gives 1/8, 1/4, 1/4, 1/4. An empty
// bar gets one whole-bar rest instead (PadFullBar).
#ifndef TALLOWMERE_EXPORT_BARPADDER_H
#define TALLOWMERE_EXPORT_BARPADDER_H

#include "export/BeatCounter.h"
#include "export/NiffDescription.h"
#include "export/SimpleLinkedList.h"
#include "export/TimingInfo.h"

class CTMReader;
class CXMLWriter;

class CBarPadder {
 public:
  virtual ~CBarPadder() = default;
  virtual void WritePaddingRest(CTMTimingInfo& timing, const CBeatCounter& duration,
                                int voice) = 0;
  virtual void PadFullBar(CTMTimingInfo& timing, const CBeatCounter& duration, int voice) = 0;

  // Pads the bar that is ending, from the timing's last time slice.
  void PadOutBar(CTMTimingInfo& timing, const CBeatCounter& smallestRest);
  void PadRemainingGap(CTMTimingInfo& timing, const CBeatCounter& gap,
                       const CBeatCounter& largestRest, int voice,
                       const CBeatCounter& smallestRest);
  // One beat: 1 over the time signature's denominator.
  static CBeatCounter GetMaxRest(const FileExporting::CTimeSig& sig);
};

// Pads through a reader, so the rests pass its own rest hook.
class CBarPadderNiff : public CBarPadder {
 public:
  explicit CBarPadderNiff(CTMReader& reader) : m_Reader(reader) {}
  void WritePaddingRest(CTMTimingInfo& timing, const CBeatCounter& duration, int voice) override;
  void PadFullBar(CTMTimingInfo& timing, const CBeatCounter& duration, int voice) override;

 private:
  CTMReader& m_Reader;
};

// Writes MusicXML rest notes directly (divisions per quarter note).
class CBarPadderXML : public CBarPadder {
 public:
  CBarPadderXML(CXMLWriter& writer, int divisions) : m_Writer(writer), m_Divisions(divisions) {}
  void WritePaddingRest(CTMTimingInfo& timing, const CBeatCounter& duration, int voice) override;
  void PadFullBar(CTMTimingInfo& timing, const CBeatCounter& duration, int voice) override;

 private:
  void WriteRestNote(const CBeatCounter& duration, int voice, const char16_t* type);
  CXMLWriter& m_Writer;
  int m_Divisions;
};

class CTMLyricList {
 public:
  virtual ~CTMLyricList() = default;
  // Keeps a copy of `lyric` with its verse: the number of listed lyrics that
  // stand higher (greater vertical displacement).
  void AddLyric(const CNiffDescriptionTextLyric& lyric);
  int DetermineVerseID(const CNiffDescriptionTextLyric& lyric) const;
  void PrepareToInsertNewVerse(int verse);
  // Every lyric, verse 0 first, in list order within a verse.
  void OutputToFile();
  // Base: the lyric's NIFF output.
  virtual void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric);

  int32_t GetCount() const { return m_List.GetCount(); }
  bool IsEmpty() const { return m_List.IsEmpty(); }
  void Delete() { m_List.Delete(); }
  const CSimpleLinkedList<CNiffDescriptionTextLyric, CTMLyricListDebugger>& GetList() const {
    return m_List;
  }

 private:
  CSimpleLinkedList<CNiffDescriptionTextLyric, CTMLyricListDebugger> m_List;
};

#endif
