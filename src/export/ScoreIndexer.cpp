/*
 * Walks every music stave before an export and builds a linked list with one entry for each system
 * of each stave, then a table of page starts in stream 0. While ReadScore runs, the reader's
 * callbacks gather time signatures, rest bars and positions, and OnEndOfStaff turns them into an
 * entry. CorrectStartTimes then merges the bar lists and replaces the provisional lengths and
 * start times, so these are final only once IndexMainStaves has returned. IndexBaseStaff takes its
 * table size from the page count left by the last stave, so it runs second.
 */
#include "export/ScoreIndexer.h"

#include "document/ItemStream.h"
#include "document/ManuscriptStore.h"
#include "document/PageRecord.h"

namespace {
// A numerator of 0 marks a bar that brings no time signature of its own; kNoChange is that mark.
bool KeepsTimeSig(const FileExporting::CTimeSig& sig) { return sig.GetNumerator() == 0; }
const FileExporting::CTimeSig kNoChange(0, 1);
}  // namespace

CStaffInfo::CStaffInfo(int page, int system, int staff, const FileExporting::CTimeSig& timeSig,
                       const CBeatCounter& startPos, int startBar, const CBeatCounter& length,
                       int barCount, const PageOffset& offset, const uint8_t* scorePtr,
                       const std::deque<CBarInfo>& bars)
    : m_Page(page),
      m_System(system),
      m_Staff(staff),
      m_TimeSig(timeSig),
      m_StartPos(startPos),
      m_StartBar(startBar),
      m_Length(length),
      m_BarCount(barCount),
      m_Offset(offset),
      m_ScorePtr(scorePtr),
      m_Bars(bars) {}

CStaffInfo::~CStaffInfo() {
  // Freed iteratively: a long score must not nest one destructor per entry.
  CStaffInfo* next = m_Next;
  while (next) {
    CStaffInfo* after = next->m_Next;
    // Cut loose before the delete, so the destructor of that entry finds no chain of its own and
    // does not recurse.
    next->m_Next = nullptr;
    delete next;
    next = after;
  }
}

bool CStaffInfo::IsEntryFor(int system, int staff, int page) const {
  return m_System == system && m_Staff == staff && (page == -1 || m_Page == page);
}

FileExporting::CTimeSig CStaffInfo::GetTimeSigAtBar(unsigned bar) const {
  if (bar >= m_Bars.size()) return kNoChange;
  return m_Bars[bar].GetTimeSig();
}

void CStaffInfo::IncreaseStartPos(const CBeatCounter& by, int bars) {
  m_StartPos = m_StartPos + by;
  m_StartBar += bars;
}

// The start of a page is stored only when its end is met, and the item after that end begins the
// next page. Pages beyond the capacity are still counted but not stored, so the count returned can
// exceed the entries filled.
void CTMReaderIndexerBaseStaff::OnEndOfPage() {
  if (m_PageCount < m_Capacity) m_Index[m_PageCount] = m_SectionStart;
  ++m_PageCount;
  const uint8_t* item = GetCurrentBlock();
  m_SectionStart = item + BlockLength(item);
}

int CTMReaderIndexerBaseStaff::IndexBaseStaff(const uint8_t** index, int pages,
                                              const uint8_t* first) {
  m_Index = index;
  m_Capacity = pages;
  PreOutputNewStaff(std::deque<CBarInfo>());
  SetFirstBlock(first, 0);
  m_PageCount = 0;
  m_SectionStart = first;
  ReadScore(0);
  return m_PageCount;
}

CTMReaderIndexer::~CTMReaderIndexer() { delete m_Head; }

int CTMReaderIndexer::StaveCount() const {
  int n = openScan.nScoreStaves;
  // Slots index arrays of kPageSlots entries, so the count is held to that size.
  return n > kPageSlots ? kPageSlots : n;
}

void CTMReaderIndexer::OnEndOfBar(TMBarlineType type) {
  // A time signature read since the last barline belongs to the bar this one closes. A four-bar
  // rest under a new 3/4 gives one 3/4 entry and then three no-change entries.
  m_Collected.push_back(CBarInfo(m_PendingTimeSig));
  m_PendingTimeSig = kNoChange;
  // The rest's later bars keep the time signature of its first.
  for (int32_t i = 0; i < m_RestBarsPending; ++i) m_Collected.push_back(CBarInfo(kNoChange));
  m_SectionRestBars += m_RestBarsPending;
  m_StaveRestBars += m_RestBarsPending;
  m_RestBarsPending = 0;
  CTMReader::OnEndOfBar(type);
}

void CTMReaderIndexer::OnReadRest(const CNiffDescriptionRest& rest) {
  CTMReader::OnReadRest(rest);
  // Rests within one bar run side by side, so the longest decides: rests of 4 and 2 bars leave 3
  // pending, not 4. A bar count of 0 or 1 never passes the test.
  if (m_MultiRestsAsBars && rest.GetBarCount() - 1 > m_RestBarsPending)
    m_RestBarsPending = rest.GetBarCount() - 1;
}

void CTMReaderIndexer::OnReadTimeSig(const FileExporting::CTimeSig& sig, bool invisible) {
  m_PendingTimeSig = sig;
  CTMReader::OnReadTimeSig(sig, invisible);
}

// Closes the current system of this stave. The entry must be built before the section fields below
// move on to the next system, since it is made from their old values.
void CTMReaderIndexer::OnEndOfStaff() {
  CBeatCounter barStart = m_Timing.GetPosAbsolute();
  // The later bars of multi-bar rests in this system, at the walk's own bar
  // length.
  FileExporting::CTimeSig sig = m_Timing.GetTimeSig();
  CBeatCounter restBars = CBeatCounter(sig.GetNumerator(), sig.GetDenominator()) *
                          CBeatCounter(m_SectionRestBars, 1);
  // The reader's bar number leaves out the extra rest bars, so those of the whole stave are added.
  // With the reader at bar 3 and 3 rest bars so far this gives 6, and a system that began at bar 1
  // gets 5 bars.
  int32_t currentBar = m_Timing.GetCurrentBar() + m_StaveRestBars;
  AddEntry(new CStaffInfo(m_PageCount, m_SystemCount, m_CurrentStave, m_SectionTimeSig,
                          m_SectionStart, m_SectionStartBar,
                          barStart - m_SectionStart + restBars, currentBar - m_SectionStartBar,
                          m_LastStaffPosition, m_SectionFirst, m_Collected));
  // This start leaves out the rest bars, which does not harm the next difference, as both of its
  // ends leave them out. CorrectStartTimes sets the real start.
  m_SectionStart = barStart;
  m_SectionStartBar = currentBar;
  m_SectionRestBars = 0;
  ++m_SystemCount;
  m_SectionFirst = GetFirstBlockOfNewSection(GetCurrentBlock());
  m_SectionTimeSig = m_Timing.GetTimeSig();
  m_Collected.clear();
}

void CTMReaderIndexer::OnReadStaffPosition(const PageOffset* offset) {
  // Without a position the stave keeps the last one read, which the next entry then uses.
  if (offset) m_LastStaffPosition = *offset;
}

void CTMReaderIndexer::IndexWholeScore() {
  IndexMainStaves();
  IndexBaseStaff();
}

void CTMReaderIndexer::IndexMainStaves() {
  // Each entry owns the next, so deleting the head frees the whole list. m_Last must be cleared
  // with it, or AddEntry would append to a freed entry.
  delete m_Head;
  m_Head = m_Last = nullptr;
  std::vector<int> firstPages;
  // Below 0 means that no stave has been walked yet; the first one becomes the pattern the others
  // are compared with.
  int firstSystems = -1;
  for (int s = 1; s < StaveCount(); ++s) {
    PreOutputNewStaff(std::deque<CBarInfo>());
    SetFirstBlock(manuscriptArea[s], s);
    // The callbacks add to these fields during ReadScore, so each stave has to start from fresh
    // values; otherwise its systems and pages would be numbered on from the previous stave.
    m_SystemCount = 0;
    m_PageCount = 0;
    m_SectionFirst = manuscriptArea[s];
    m_SectionStart = CBeatCounter();
    m_SectionStartBar = 1;
    m_SectionTimeSig = FileExporting::CTimeSig(4, 4);
    m_PendingTimeSig = kNoChange;
    m_CurrentStave = s;
    m_LastStaffPosition = PageOffset();
    m_Collected.clear();
    m_RestBarsPending = m_SectionRestBars = m_StaveRestBars = 0;
    ReadScore(0);
    std::vector<int> pages;
    // AddEntry appends, so the pages come out in system order and the two lists can be compared
    // directly.
    for (CStaffInfo* e = m_Head; e; e = e->GetNext()) {
      if (e->GetStaff() == s) pages.push_back(e->GetPage());
    }
    if (firstSystems < 0) {
      firstSystems = m_SystemCount;
      firstPages = pages;
    } else {
      // Staves with other system or page breaks have no common systems to
      // write: the export is refused with its error instead of misreading.
      NIFF_ASSERT(m_SystemCount == firstSystems && pages == firstPages, NiffConsistencyError(),
                  "staves differ in their systems or page breaks");
    }
  }
  CorrectStartTimes();
}

void CTMReaderIndexer::IndexBaseStaff() {
  // The page count comes from the last music stave walked; NumPages stands in when that walk
  // counted none. Entries that stream 0 does not fill stay null.
  int pages = m_PageCount > 0 ? m_PageCount : NumPages;
  m_BaseStaffIndex.assign(static_cast<size_t>(pages > 0 ? pages : 0), nullptr);
  if (StaveCount() < 1 || !manuscriptArea[0]) return;
  CTMReaderIndexerBaseStaff base;
  base.IndexBaseStaff(m_BaseStaffIndex.data(), pages, manuscriptArea[0]);
}

const uint8_t* CTMReaderIndexer::GetBaseStaffIndex(int page) const {
  if (page < 0 || page >= static_cast<int>(m_BaseStaffIndex.size())) return nullptr;
  return m_BaseStaffIndex[static_cast<size_t>(page)];
}

CStaffInfo* CTMReaderIndexer::FindEntry(int system, int staff, int page) const {
  for (CStaffInfo* e = m_Head; e; e = e->GetNext()) {
    if (e->IsEntryFor(system, staff, page)) return e;
  }
  return nullptr;
}

void CTMReaderIndexer::AddEntry(CStaffInfo* entry) {
  if (m_Last) m_Last->SetNext(entry);
  else m_Head = entry;
  m_Last = entry;
}

CBeatCounter CTMReaderIndexer::CountBeatsInSystem(int staff, int system) const {
  CStaffInfo* e = FindEntry(system, staff);
  NIFF_ASSERT(e, NiffConsistencyError(), "no index entry");
  return e->GetLength();
}

int CTMReaderIndexer::CountBarsInSystem(int staff, int system) const {
  CStaffInfo* e = FindEntry(system, staff);
  NIFF_ASSERT(e, NiffConsistencyError(), "no index entry");
  return e->GetBarCount();
}

CStaffInfo* CTMReaderIndexer::GetFirstStaffInSystem(int system) const {
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    if (e && e->GetLength()) return e;
  }
  return nullptr;
}

// Only a strictly greater length replaces the best so far, so of equal staves the first one gives
// the bar count. With no stave longer than an empty counter, the length stays empty and the bars
// 0.
CBeatCounter CTMReaderIndexer::FindLongestStaffOnSystem(int system, int* bars) const {
  CBeatCounter longest;
  int longestBars = 0;
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    if (!e || !(e->GetLength() > longest)) continue;
    NIFF_ASSERT(e->GetBarCount() >= longestBars, NiffConsistencyError(),
                "a longer stave has fewer bars");
    longest = e->GetLength();
    longestBars = e->GetBarCount();
  }
  if (bars) *bars = longestBars;
  return longest;
}

int CTMReaderIndexer::CountSystemsOnPage(int page) const {
  int n = 0;
  for (CStaffInfo* e = m_Head; e; e = e->GetNext()) {
    // One stave can speak for all, because IndexMainStaves throws when their page lists differ.
    if (e->GetStaff() == 1 && e->GetPage() == page) ++n;
  }
  return n;
}

// Answers from the first stave whose previous system has a length. System 0 has no previous entry,
// so it gets 4/4.
FileExporting::CTimeSig CTMReaderIndexer::InferTimeSigAtStart(int system) const {
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* previous = FindEntry(system - 1, s);
    if (!previous || !previous->GetLength()) continue;
    CStaffInfo* e = FindEntry(system, s);
    if (e) return e->GetTimeSig();
  }
  return FileExporting::CTimeSig(4, 4);
}

void CTMReaderIndexer::SetLengthAcrossAllStaves(int system, const CBeatCounter& length,
                                                int bars) {
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    // Staves without a length keep it that way, so the queries that skip empty staves still work
    // afterwards.
    if (e && e->GetLength()) {
      e->SetLength(length);
      e->SetBarCount(bars);
    }
  }
}

void CTMReaderIndexer::SetTimeSigAcrossAllStaves(int system, const FileExporting::CTimeSig& sig,
                                                 const CBeatCounter& start) {
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    if (e) {
      e->SetTimeSig(sig);
      e->SetStartPos(start);
    }
  }
}

// Gives all staves of the system one bar list as long as the longest. Lists of 3/4, none and none,
// none, 2/4 merge into 3/4, none, 2/4. If two staves bring different signatures to the same bar,
// the later stave wins.
void CTMReaderIndexer::CorrelateTimeSigChanges(int system) {
  size_t longest = 0;
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    if (e && e->GetBarList().size() > longest) longest = e->GetBarList().size();
  }
  std::deque<CBarInfo> shared(longest, CBarInfo(kNoChange));
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    if (!e) continue;
    for (size_t i = 0; i < e->GetBarList().size(); ++i) {
      FileExporting::CTimeSig sig = e->GetTimeSigAtBar(static_cast<unsigned>(i));
      if (!KeepsTimeSig(sig)) shared[i] = CBarInfo(sig);
    }
  }
  for (int s = 1; s < StaveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    if (e) e->SetBarList(shared);
  }
}

// Sets lengths, signatures and starts from the bars. Merging has to come first, since the last
// loop reads only the bar list of stave 1 and would otherwise miss changes written in other
// staves.
void CTMReaderIndexer::CorrectStartTimes() {
  m_BarsInScore = 0;
  for (int system = 0; system < m_SystemCount; ++system) {
    int bars = 0;
    // The score's bar total uses the lengths and counts from the walk, so it has to be taken
    // before they are overwritten below.
    FindLongestStaffOnSystem(system, &bars);
    m_BarsInScore += bars;
  }
  for (int system = 0; system < m_SystemCount; ++system) CorrelateTimeSigChanges(system);
  FileExporting::CTimeSig running(4, 4);
  CBeatCounter start;
  for (int system = 0; system < m_SystemCount; ++system) {
    CStaffInfo* first = FindEntry(system, 1);
    NIFF_ASSERT(first, NiffConsistencyError(), "no index entry");
    std::deque<CBarInfo> bars = first->GetBarList();
    NIFF_ASSERT(!bars.empty(), NiffConsistencyError(), "a system without bars");
    FileExporting::CTimeSig systemSig = running;
    // Taken before the bar loop moves `running`, so a change in mid-system does not become the
    // signature at its start.
    if (!KeepsTimeSig(bars.front().GetTimeSig())) systemSig = bars.front().GetTimeSig();
    CBeatCounter length;
    // With 4/4 in force, the bars none, 3/4, none last 4/4 + 3/4 + 3/4 = 10/4. The next system
    // starts that much later, with 3/4 in force.
    for (const CBarInfo& bar : bars) {
      FileExporting::CTimeSig sig = bar.GetTimeSig();
      if (!KeepsTimeSig(sig)) running = sig;
      length = length + CBeatCounter(running.GetNumerator(), running.GetDenominator());
    }
    SetLengthAcrossAllStaves(system, length, static_cast<int>(bars.size()));
    SetTimeSigAcrossAllStaves(system, systemSig, start);
    start = start + length;
  }
}

// An end of page directly after the end of a system still belongs to the old page, so it is
// stepped over and the new section starts at the item behind it. An item without a length answers
// the end of the stream.
const uint8_t* CTMReaderIndexer::GetFirstBlockOfNewSection(const uint8_t* item) const {
  int length = BlockLength(item);
  if (length == 0) return GetStreamEnd();
  const uint8_t* next = item + length;
  int nextLength = BlockLength(next);
  if (nextLength > 0 && TMDocInterface::ReadBlockType(next) == kItemBarline &&
      TMDocInterface::ReadBarlineType(next) == kBarlineEndOfPage) {
    next += nextLength;
  }
  return next;
}
