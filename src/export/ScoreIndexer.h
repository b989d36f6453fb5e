// The score index: before an export writes anything, CTMReaderIndexer walks
// every music stave once and records, for every system and stave, where the
// stave's part of the system starts in its stream, its start time, length,
// bar count, the time signatures its bars bring and where the staff stands
// on the page. It then makes the staves of each system share one bar list
// and computes every system's start time from the bars themselves.
// CTMReaderIndexerBaseStaff finds where each page starts in stream 0.
// CTMLayoutInfo holds page, system and staff geometry for placement.
//
// Numbering: systems count from 0 over the whole score; music staves are
// streams 1 .. N-1 (N = the score's slot count, stream 0 included); pages
// count from 0.
//
// Notes:
//  1. Every music stave must have the same systems on the same pages. A
//     score whose staves differ there cannot be indexed: IndexWholeScore
//     throws CNiffWriterError (class 0) rather than leave entries missing.
//  2. While indexing, the walk counts every bar as 4/4; the real lengths
//     come from the bar lists afterwards (CorrectStartTimes).
//  3. A multi-bar rest is one bar of its stream. With SetMultiRestsAsBars
//     (the MusicXML export, which writes it as that many measures) it counts
//     as all its bars: bar lists, bar counts and lengths hold them, so the
//     other staves' bars line up with the bars after it.
#ifndef TALLOWMERE_EXPORT_SCOREINDEXER_H
#define TALLOWMERE_EXPORT_SCOREINDEXER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "export/TMReader.h"

class CStaffInfo {
 public:
  CStaffInfo(int page, int system, int staff, const FileExporting::CTimeSig& timeSig,
             const CBeatCounter& startPos, int startBar, const CBeatCounter& length,
             int barCount, const PageOffset& offset, const uint8_t* scorePtr,
             const std::deque<CBarInfo>& bars);
  ~CStaffInfo();
  CStaffInfo(const CStaffInfo&) = delete;
  CStaffInfo& operator=(const CStaffInfo&) = delete;

  int GetPage() const { return m_Page; }
  int GetSystem() const { return m_System; }
  int GetStaff() const { return m_Staff; }
  FileExporting::CTimeSig GetTimeSig() const { return m_TimeSig; }
  void SetTimeSig(const FileExporting::CTimeSig& sig) { m_TimeSig = sig; }
  CBeatCounter GetStartPos() const { return m_StartPos; }
  void SetStartPos(const CBeatCounter& pos) { m_StartPos = pos; }
  int GetStartBar() const { return m_StartBar; }
  CBeatCounter GetLength() const { return m_Length; }
  void SetLength(const CBeatCounter& length) { m_Length = length; }
  int GetBarCount() const { return m_BarCount; }
  void SetBarCount(int bars) { m_BarCount = bars; }
  PageOffset GetOffset() const { return m_Offset; }
  const uint8_t* GetScorePtr() const { return m_ScorePtr; }
  const std::deque<CBarInfo>& GetBarList() const { return m_Bars; }
  void SetBarList(const std::deque<CBarInfo>& bars) { m_Bars = bars; }
  int GetBarListLength() const { return static_cast<int>(m_Bars.size()); }
  // page -1 matches any page.
  bool IsEntryFor(int system, int staff, int page) const;
  // The bar list's entry at `bar`, 0/1 beyond its end.
  FileExporting::CTimeSig GetTimeSigAtBar(unsigned bar) const;
  void IncreaseStartPos(const CBeatCounter& by, int bars);

  CStaffInfo* GetNext() const { return m_Next; }
  void SetNext(CStaffInfo* next) { m_Next = next; }

 private:
  int32_t m_Page, m_System, m_Staff;
  FileExporting::CTimeSig m_TimeSig;
  CBeatCounter m_StartPos;
  int32_t m_StartBar;
  CBeatCounter m_Length;
  int32_t m_BarCount;
  PageOffset m_Offset;
  const uint8_t* m_ScorePtr;
  std::deque<CBarInfo> m_Bars;
  CStaffInfo* m_Next = nullptr;  // owned
};

// Walks stream 0 and records the first item of each page.
class CTMReaderIndexerBaseStaff : public CTMReader {
 public:
  void OnEndOfStaff() override {}
  void OnEndOfPage() override;
  // Fills at most `pages` entries of `index`; answers the pages found.
  int IndexBaseStaff(const uint8_t** index, int pages, const uint8_t* first);

 private:
  const uint8_t** m_Index = nullptr;
  int m_Capacity = 0;
  int m_PageCount = 0;
  const uint8_t* m_SectionStart = nullptr;
};

class CTMReaderIndexer : public CTMReader {
 public:
  CTMReaderIndexer() = default;
  ~CTMReaderIndexer() override;
  CTMReaderIndexer(const CTMReaderIndexer&) = delete;
  CTMReaderIndexer& operator=(const CTMReaderIndexer&) = delete;

  void OnEndOfBar(TMBarlineType type) override;
  void OnEndOfManuscript() override { SetIsFinished(true); }
  void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) override;
  void OnEndOfStaff() override;
  void OnEndOfPage() override { ++m_PageCount; }
  void OnReadStaffPosition(const PageOffset* offset) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;

  // Before IndexWholeScore: whether a multi-bar rest counts as its bars.
  void SetMultiRestsAsBars(bool asBars) { m_MultiRestsAsBars = asBars; }
  void IndexWholeScore();
  void IndexMainStaves();
  void IndexBaseStaff();

  CStaffInfo* FindEntry(int system, int staff, int page = -1) const;
  void AddEntry(CStaffInfo* entry);
  CBeatCounter CountBeatsInSystem(int staff, int system) const;
  int CountBarsInSystem(int staff, int system) const;
  CStaffInfo* GetFirstStaffInSystem(int system) const;
  CBeatCounter FindLongestStaffOnSystem(int system, int* bars) const;
  int CountSystemsOnPage(int page) const;
  int CountBarsInScore() const { return m_BarsInScore; }
  int GetPageCount() const { return m_PageCount; }
  int GetSystemCount() const { return m_SystemCount; }
  // Null for a page that stream 0 does not have.
  const uint8_t* GetBaseStaffIndex(int page) const;
  FileExporting::CTimeSig InferTimeSigAtStart(int system) const;
  void SetLengthAcrossAllStaves(int system, const CBeatCounter& length, int bars);
  void SetTimeSigAcrossAllStaves(int system, const FileExporting::CTimeSig& sig,
                                 const CBeatCounter& start);
  void CorrelateTimeSigChanges(int system);
  void CorrectStartTimes();
  const uint8_t* GetFirstBlockOfNewSection(const uint8_t* item) const;

 private:
  int StaveCount() const;

  CStaffInfo* m_Head = nullptr;
  CStaffInfo* m_Last = nullptr;
  int32_t m_PageCount = 0;
  int32_t m_SystemCount = 0;
  std::vector<const uint8_t*> m_BaseStaffIndex;
  const uint8_t* m_SectionFirst = nullptr;
  CBeatCounter m_SectionStart;
  FileExporting::CTimeSig m_SectionTimeSig;
  FileExporting::CTimeSig m_PendingTimeSig;
  int32_t m_CurrentStave = 0;
  int32_t m_SectionStartBar = 1;
  int32_t m_BarsInScore = 0;
  PageOffset m_LastStaffPosition;
  std::deque<CBarInfo> m_Collected;
  bool m_MultiRestsAsBars = false;
  // Bars a multi-bar rest of the current bar adds after it; those added so
  // far in the current system and in the stave.
  int32_t m_RestBarsPending = 0;
  int32_t m_SectionRestBars = 0;
  int32_t m_StaveRestBars = 0;
};

class CTMLayoutInfo {
 public:
  CTMLayoutInfo() { BeginNewPage(); }
  void BeginNewPage() { m_SystemOffset = m_StaffOffset = PageOffset(); }
  void BeginNewSystem(const PageOffset& offset) { m_SystemOffset = offset; }
  void BeginNewStaff(const PageOffset& position) {
    m_StaffOffset.x = position.x - m_SystemOffset.x;
    m_StaffOffset.y = position.y - m_SystemOffset.y;
  }
  void SetPageSize(const PageOffset& size) { m_PageSize = size; }
  PageOffset GetPageSize() const { return m_PageSize; }
  void SetStaffSize(const PageOffset& size) { m_StaffSize = size; }
  // A small staff is two thirds as high.
  void GetStaffSize(PageOffset* size, bool small) const {
    *size = m_StaffSize;
    if (small) size->y = (2 * m_StaffSize.y) / 3;
  }
  PageOffset GetSystemOffset() const { return m_SystemOffset; }
  PageOffset GetStaffOffset() const { return m_StaffOffset; }

 private:
  PageOffset m_PageSize, m_StaffSize, m_SystemOffset, m_StaffOffset;
};

#endif
