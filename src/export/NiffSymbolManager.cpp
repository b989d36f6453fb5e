/*
 * Passes what is read from a stave to the symbols open on it and drops those that are done. The
 * manager offers an event to the active states in turn, and a state that answers false is deleted.
 * Tuplets, slurs, hairpins and ties only mark a node when they hear a stem, rest or notehead; the
 * node is counted when the next item starts, so output events in between still find it pending.
 * Beams count on the following stem instead. A state counts its nodes through OnOutputNode, which
 * also tells its handler.
 */
#include "export/NiffSymbolManager.h"

#include "document/NiffWriterError.h"

void CNiffSymbolEventHandler::OnError() { throw NiffConsistencyError(); }

bool CNiffEventPreReadNewBlock::NotifySymbol(CNiffSymbolState& state) const {
  return state.PreReadNewBlock(*this);
}
bool CNiffEventOnEndOfBar::NotifySymbol(CNiffSymbolState& state) const {
  return state.OnEndOfBar(*this);
}
bool CNiffEventOnSpecificVoice::OnTrigger(CNiffSymbolState& state) const {
  // A symbol on another voice must answer true here, because false would remove it from the list.
  if (!state.IsOnVoice(m_Voice)) return true;
  return NotifySymbol(state);
}

CNiffEventOnReadStem::CNiffEventOnReadStem(const CNiffDescriptionChord& chord)
    : CNiffEventOnSpecificVoice(chord.GetVoiceID()),
      m_Beamed(chord.IsBeamed()),
      m_BeamStart(chord.IsStartOfBeam()),
      m_NotesInBeam(chord.GetNumNotesInBeam()),
      m_Duration(chord.GetLogicalDuration()),
      m_Arrhythmic(chord.IsArrhythmicNote()) {
  NIFF_ASSERT(m_Duration.IsSensible(), NiffConsistencyError(), "stem duration");
}
bool CNiffEventOnReadStem::NotifySymbol(CNiffSymbolState& state) const {
  return state.OnReadStem(*this);
}
bool CNiffEventOnReadNotehead::NotifySymbol(CNiffSymbolState& state) const {
  return state.OnReadNotehead(*this);
}
bool CNiffEventOnReadRest::NotifySymbol(CNiffSymbolState& state) const {
  return state.OnReadRest(*this);
}

CNiffSymbolState::CNiffSymbolState(int32_t id, int nodes, CNiffSymbolEventHandler* handler)
    : m_SymbolID(id), m_NumberOfNodes(static_cast<uint8_t>(nodes)) {
  // Tested on the int, since the stored count is already narrowed: 256 nodes would have become 0.
  NIFF_ASSERT(nodes > 0 && nodes <= 255, NiffConsistencyError(), "symbol without nodes");
  RegisterEventHandler(handler);
}

CNiffSymbolState::CNiffSymbolState(const CNiffSymbolState& other)
    : m_SymbolID(other.m_SymbolID),
      m_NumberOfNodes(other.m_NumberOfNodes),
      m_NodesDone(other.m_NodesDone),
      m_Handler(&m_OwnHandler) {}

bool CNiffSymbolState::OnOutputNode() {
  // A finished state should have left the list when it answered false, so a further node means an
  // event order mistake.
  NIFF_ASSERT(!HasSymbolExpired(), NiffConsistencyError(), "node after expiry");
  m_Handler->OnOutputNode();
  ++m_NodesDone;
  return !HasSymbolExpired();
}

// The stem that opens a beam is not heard by it, so each later stem counts the note before it.
// With 3 notes, stems 2 and 3 bring the count to 1 and 2, and the next rhythmic stem brings it to
// 3 and removes the beam. That last stem belongs to no part of this beam, so only an open beam
// insists on a beamed stem.
bool CNiffSymbolStateBeam::OnReadStem(const CNiffEventOnReadStem& event) {
  if (event.IsArrhythmic()) return true;
  bool open = OnOutputNode();
  if (open) NIFF_ASSERT(event.IsBeamed(), NiffConsistencyError(), "beam interrupted");
  return open;
}

CNiffSymbolStateTuplet::CNiffSymbolStateTuplet(int32_t id, const CNiffDescriptionTuplet& tuplet,
                                               CNiffSymbolEventHandler* handler)
    : CNiffSymbolState(id, tuplet.GetTotalParts(), handler),
      m_Tuplet(tuplet),
      m_TimeRemaining(tuplet.GetRatioCD()) {}

void CNiffSymbolStateTuplet::OnReadDuration(const CBeatCounter& duration) {
  // Items without time, such as a grace chord of zero duration, form no node.
  if (!duration) return;
  NIFF_ASSERT(duration.IsSensible(), NiffConsistencyError(), "tuplet node duration");
  m_CurrentNodeTime = duration * m_Tuplet.GetTransformationRatio();
}

bool CNiffSymbolStateTuplet::OnReadStem(const CNiffEventOnReadStem& event) {
  OnReadDuration(event.GetLogicalDuration());
  return true;
}

bool CNiffSymbolStateTuplet::OnReadRest(const CNiffEventOnReadRest& event) {
  OnReadDuration(event.GetDuration());
  return true;
}

// Closes the node of the item just passed. With a total of 1/4 and a ratio of 2/3, an eighth takes
// 1/12, so the third one leaves nothing and the tuplet goes. It also goes when its node count is
// full, whichever happens first.
bool CNiffSymbolStateTuplet::PreReadNewBlock(const CNiffEventPreReadNewBlock&) {
  if (!m_CurrentNodeTime) return true;
  m_TimeRemaining.Subtract(m_CurrentNodeTime);
  OnOutputNode();
  m_CurrentNodeTime = CBeatCounter();
  return m_TimeRemaining > CBeatCounter() && !HasSymbolExpired();
}

void CNiffSymbolStateTimed::OnReadDuration(const CBeatCounter& duration) {
  if (!duration) return;
  // Nothing has been subtracted yet, so this is the first timed item. For a duration of 1/2 over
  // quarters, the first marks the start node and reports length 1/4; the second reports 1/2 and
  // marks the end node.
  if (m_TimeRemaining == m_Duration) m_NodePending = true;  // the start node
  m_TimeRemaining.Subtract(duration);
  // An item that overshoots the duration is no viable end point, though it still marks a node
  // below.
  if (m_TimeRemaining >= CBeatCounter()) {
    m_Handler->OnReadViableEndpoint(m_Duration - m_TimeRemaining);
  }
  // The item that uses the duration up ends the symbol, also when it runs on.
  if (!(m_TimeRemaining > CBeatCounter())) m_NodePending = true;
}

bool CNiffSymbolStateTimed::OnReadStem(const CNiffEventOnReadStem& event) {
  OnReadDuration(event.GetLogicalDuration());
  return true;
}

bool CNiffSymbolStateTimed::OnReadRest(const CNiffEventOnReadRest& event) {
  OnReadDuration(event.GetDuration());
  return true;
}

bool CNiffSymbolStateTimed::PreReadNewBlock(const CNiffEventPreReadNewBlock&) {
  if (!m_NodePending) return true;
  // One flag serves both ends, so an item yields at most one node even if it starts the symbol and
  // uses up its time.
  m_NodePending = false;
  return OnOutputNode();
}

bool CNiffSymbolStateTie::OnReadNotehead(const CNiffEventOnReadNotehead& event) {
  // Only the line is compared, and several heads of one chord on that line still make a single
  // node.
  if (event.GetLineForTies() == m_Line && !event.IsArrhythmic()) m_Matched = true;
  return true;
}

bool CNiffSymbolStateTie::PreReadNewBlock(const CNiffEventPreReadNewBlock&) {
  if (!m_Matched) return true;
  m_Matched = false;
  return OnOutputNode();
}

CNiffSymbolManager& CNiffSymbolManager::operator=(const CNiffSymbolManager& other) {
  if (this == &other) return *this;
  // Destroying the old states calls OnExpire on their handlers, which must still exist here.
  m_Active.Delete();
  for (auto* e = other.m_Active.GetFirst(); e; e = e->GetNext()) {
    m_Active.Add(e->GetObject()->Clone());
  }
  // The copy numbers on from the same point, and IDs it hands out do not advance the counters of
  // the other manager.
  for (int i = 0; i < 5; ++i) m_NextIDs[i] = other.m_NextIDs[i];
  return *this;
}

// Restarts the ID numbering as well; PreOutputNewStaff alone keeps it running from stave to stave.
void CNiffSymbolManager::Reset() {
  for (int i = 0; i < 5; ++i) m_NextIDs[i] = 0;
  PreOutputNewStaff();
}

void CNiffSymbolManager::OnEvent(const CNiffEvent& event) {
  auto* e = m_Active.GetFirst();
  while (e) {
    auto* next = e->GetNext();  // noted first: the entry may be deleted
    if (!event.OnTrigger(*e->GetObject())) delete e;
    e = next;
  }
}

CNiffSymbolState* CNiffSymbolManager::Find(int type, int voice) const {
  for (auto* e = m_Active.GetFirst(); e; e = e->GetNext()) {
    CNiffSymbolState* s = e->GetObject();
    // Compares the voice exactly and does not ask IsOnVoice, so a tie with voice -1 is found only
    // by asking for -1.
    if (s->GetType() == type && s->GetVoiceID() == voice) return s;
  }
  return nullptr;
}

CBeatCounter CNiffSymbolManager::GetActiveTupletTransformationRatio(int voice) const {
  // The cast holds because Find matched kSymbolTuplet. Without a tuplet the ratio is 1/1, which
  // leaves durations unchanged.
  auto* t = static_cast<CNiffSymbolStateTuplet*>(FindTuplet(voice < 0 ? 0 : voice));
  return t ? t->GetTuplet().GetTransformationRatio() : CBeatCounter(1, 1);
}

// The returned pointer is good only while the state stays in the list; an event or a reset may
// delete it.
CNiffSymbolState* CNiffSymbolManager::Append(CNiffSymbolState* state) {
  m_Active.Add(state);
  return state;
}

CNiffSymbolState* CNiffSymbolManager::StartBeam(int voice, int notes) {
  if (notes < 2) {
    throw CNiffWriterError(ErrorNiffWriter_Class_Item, ErrorNiffWriter_Reason_ShortBeam);
  }
  // FindBeam returns a single beam per voice, so a second one would be hidden behind the first.
  // Both checks come before the ID is allocated, so a refused beam uses none up.
  NIFF_ASSERT(!IsBeamActive(voice), NiffConsistencyError(), "beam already open");
  return Append(new CNiffSymbolStateBeam(AllocateNewSymbolID(kSymbolBeam), notes, nullptr, voice));
}

CNiffSymbolState* CNiffSymbolManager::StartTuplet(const CNiffDescriptionTuplet& tuplet,
                                                  CNiffSymbolEventHandler* handler) {
  return Append(new CNiffSymbolStateTuplet(AllocateNewSymbolID(kSymbolTuplet), tuplet, handler));
}

CNiffSymbolState* CNiffSymbolManager::StartSlur(const CNiffDescriptionSlur& slur) {
  return Append(new CNiffSymbolStateSlur(AllocateNewSymbolID(kSymbolSlur), slur, nullptr));
}

CNiffSymbolState* CNiffSymbolManager::StartTie(int voice, int line) {
  return Append(new CNiffSymbolStateTie(AllocateNewSymbolID(kSymbolTie), nullptr, voice, line));
}

CNiffSymbolState* CNiffSymbolManager::StartHairpin(const CNiffDescriptionHairpin& hairpin) {
  return Append(new CNiffSymbolStateHairpin(AllocateNewSymbolID(kSymbolHairpin), hairpin, nullptr));
}
