/*
 * Looks for a key signature at the head of a stave, then rewrites the stave's items in place for a
 * transposition. TransposePart runs the check first and stores the insertion point, then walks the
 * stave, where callbacks read an item, move it and write it back. OnReadClef and OnReadKeySig set
 * the base line and interval that later notes use, so items must be met in stream order.
 */
#include "export/Transposer.h"

#include "document/ManuscriptStore.h"
#include "export/GuitarGrid.h"

void CTMReaderCheckKeySig::OnReadClef(uint8_t, int8_t, uint8_t) {
  // Only the first clef counts, and a time signature met earlier keeps its place.
  if (!m_InsertionPoint) {
    const uint8_t* item = GetCurrentBlock();
    m_InsertionPoint = item + BlockLength(item);
  }
}

void CTMReaderCheckKeySig::OnReadKeySig(int8_t) { m_KeyFound = true; }

void CTMReaderCheckKeySig::OnReadTimeSig(const FileExporting::CTimeSig&, bool) {
  // Before the time signature, whatever a clef said.
  m_InsertionPoint = GetCurrentBlock();
}

bool CTMReaderCheckKeySig::IsKeySigPresent() {
  m_InsertionPoint = nullptr;
  m_KeyFound = false;
  ReadScore(0);
  return m_KeyFound;
}

const uint8_t* CTMReaderCheckKeySig::GetKeySigInsertionPoint() const {
  return m_InsertionPoint ? m_InsertionPoint : GetFirstBlock();
}

CTransposer::CTransposer(const CInterval& interval) : m_Effective(interval), m_Requested(interval) {
  OnReadClef(1, 2, 0);  // the default clef: treble
}

bool CTransposer::WasKeyAbsent() const {
  // Before any key signature both keys still hold the same default, so equal keys with a moving
  // interval mean the notes have to show their accidentals.
  return m_SourceKey == m_TransposedKey && m_Effective.GetInSemitones() != 0;
}

void CTransposer::OnReadClef(uint8_t shape, int8_t step, uint8_t octave) {
  int base = shape == 1 ? 4 : shape == 2 ? -4 : 0;
  switch (octave) {
    case 1: base += 7; break;
    case 2: base -= 7; break;
    case 3: base += 14; break;
    case 4: base -= 14; break;
    default: break;
  }
  // An octave is seven staff steps. The default treble gives 4 - 2 - 12 = -10, and octave code 1
  // raises that to -3.
  m_ClefBaseLine = base - step - 12;
}

uint8_t* CTransposer::Writable(const uint8_t* item) const {
  uint8_t* base = manuscriptArea[m_Stave];
  NIFF_ASSERT(base && item >= base && item < base + manuscriptPtr[m_Stave], NiffConsistencyError(),
              "item outside the transposed stave");
  return base + (item - base);
}

void CTransposer::FollowMovedItem(int32_t itemOffset, int32_t firstOffset, int oldLength,
                                  int newLength) {
  uint8_t* base = manuscriptArea[m_Stave];
  // The walk steps on by the old length, so the current item is set that
  // much before the item that now follows the rewritten one.
  m_FirstBlock = base + firstOffset;
  m_StreamEnd = base + manuscriptPtr[m_Stave];
  // With an item at offset 100 growing from 9 to 11 bytes, this gives 102, and the walk's step of
  // 9 lands on 111, where the next item starts.
  m_CurrentBlock = base + itemOffset + newLength - oldLength;
}

void CTransposer::OnReadChord(const CNiffDescriptionChord&) {
  if (!IsTransposableStaff()) return;
  const uint8_t* current = GetCurrentBlock();
  uint8_t* item = Writable(current);
  if (TabStave[m_Stave]) {
    // The length and offsets must be taken before Transpose, which may rewrite the item and move
    // the stream; after it the old pointers may be stale.
    int oldLength = BlockLength(current);
    int32_t itemOffset = static_cast<int32_t>(item - manuscriptArea[m_Stave]);
    int32_t firstOffset = static_cast<int32_t>(m_FirstBlock - manuscriptArea[m_Stave]);
    uint8_t* moved = CGuitarTabStaffChord::Transpose(item, m_Effective, StaveNumLines[m_Stave],
                                                     m_Stave);
    FollowMovedItem(itemOffset, firstOffset, oldLength, 5 + (moved[0] >> 3));
    return;
  }
  bool show = WasKeyAbsent();
  int count = item[0] >> 3;
  for (int n = 0; n < count; ++n) {
    CNoteDef note;
    note.Read(item, m_ClefBaseLine, n);
    note.Transpose(m_Effective, show);
    note.Write(item, m_ClefBaseLine, n);
  }
}

void CTransposer::OnReadKeySig(int8_t) {
  if (!IsTransposableStaff()) return;
  uint8_t* item = Writable(GetCurrentBlock());
  m_SourceKey.Read(item);
  m_TransposedKey = m_SourceKey;
  // Starts from the requested interval, not the effective one, so that the respelling of an
  // earlier key signature does not carry over into this one.
  m_TransposedKey.Transpose(m_Requested);
  m_TransposedKey.Write(item);
  m_Effective = m_SourceKey.GetIntervalTo(m_TransposedKey);
}

void CTransposer::ReadGuitarChordSymbolInfo(const uint8_t* item) {
  if (!IsTransposableStaff()) return;
  uint8_t* writable = Writable(item);
  bool show = WasKeyAbsent();
  for (unsigned which = 0; which < 2; ++which) {
    CNoteDef key;
    key.ReadFromGuitarBlock(writable, which);
    key.Transpose(m_Effective, show);
    key.WriteToGuitarBlock(writable, which);
  }
}

void CTransposer::ReadGuitarChordGrid(const uint8_t* item) {
  if (!IsTransposableStaff()) return;
  CGuitarGrid::Transpose(Writable(item), m_Effective, m_Stave);
}

void CTransposer::TransposePart() {
  CTMReaderCheckKeySig check;
  check.PreOutputNewStaff(std::deque<CBarInfo>());
  check.SetFirstBlock(GetFirstBlock(), m_Stave);
  m_KeyInsertionOffset = -1;
  if (!check.IsKeySigPresent()) {
    // The check stops at the first chord or rest, so the insertion point lies no later than the
    // first tab chord that may change length, and the offset stays right.
    const uint8_t* at = check.GetKeySigInsertionPoint();
    const uint8_t* base = manuscriptArea[m_Stave];
    if (base && at >= base && at <= base + manuscriptPtr[m_Stave])
      m_KeyInsertionOffset = static_cast<int32_t>(at - base);
  }
  PreOutputNewStaff(std::deque<CBarInfo>());
  ReadScore(0);
}

const uint8_t* CTransposer::GetKeyInsertionPoint() const {
  if (m_KeyInsertionOffset < 0 || !manuscriptArea[m_Stave]) return nullptr;
  return manuscriptArea[m_Stave] + m_KeyInsertionOffset;
}
