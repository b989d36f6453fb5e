// The NIFF side of the open symbols: the node chunk each symbol writes when
// the NIFF writer outputs the stem, notehead or rest it hangs on.
//
// Every node chunk carries the symbol's ID tag; the first one also carries
// NumberOfNodes (and, by kind, TupletDesc or TieDirection), so a reader of
// the file learns the symbol's size from its first node.
//
// Notes:
//  1. Output events never remove a symbol; only the read events and the
//     start of the next item do (NiffSymbolManager.cpp).
//  2. A beam node's parts to the left and right are the nodes before and
//     after it: (0, n-1), (1, n-2), ..., (n-1, 0) over a beam of n notes.
#include "document/NiffWriterError.h"
#include "export/NiffApiSink.h"
#include "export/NiffSymbolManager.h"

namespace {
constexpr BYTE kTieDirectionSlur = 1;
constexpr BYTE kTieDirectionTie = 2;
}  // namespace

bool CNiffEventOnOutputStem::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputStem(*this);
  return true;
}

bool CNiffEventOnOutputNotehead::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputNotehead(*this);
  return true;
}

bool CNiffEventOnOutputRest::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputRest(*this);
  return true;
}

void CNiffSymbolState::OutputMultiNodeTags() {
  NiffCalls().WriteTagMultiNodeSymbolTags(static_cast<SHORT>(m_SymbolID),
                                          m_NodesDone == 0 ? m_NumberOfNodes : 0);
}

// --- Beams ------------------------------------------------------------------------

void CNiffSymbolStateBeam::OnOutputStem(const CNiffEventOnOutputStem& event) {
  if (event.IsArrhythmic()) return;  // grace notes are not part of the beam
  NIFF_ASSERT(event.IsBeamed(), NiffConsistencyError(), "unbeamed stem in a beam");
  OutputBeamChunk();
}

void CNiffSymbolStateBeam::OutputBeamChunk() {
  int right = m_NumberOfNodes - m_NodesDone - 1;
  NIFF_ASSERT(right >= 0, NiffConsistencyError(), "beam node past its last note");
  NiffCalls().WriteBeam(m_NodesDone, static_cast<BYTE>(right));
  OutputMultiNodeTags();
}

// --- Tuplets ----------------------------------------------------------------------

void CNiffSymbolStateTuplet::OnOutputStem(const CNiffEventOnOutputStem&) {
  if (m_CurrentNodeTime) OutputTupletChunk();
}

void CNiffSymbolStateTuplet::OnOutputRest(const CNiffEventOnOutputRest&) {
  if (m_CurrentNodeTime) OutputTupletChunk();
}

void CNiffSymbolStateTuplet::OutputTupletChunk() {
  NiffCalls().WriteTuplet();
  if (m_NodesDone == 0)
    NiffCalls().WriteTagTupletDescription(m_Tuplet.GetRatioAB(), m_Tuplet.GetRatioCD(),
                                          m_Tuplet.GetGroupingSymbol());
  OutputMultiNodeTags();
}

// --- Slurs and hairpins -----------------------------------------------------------

void CNiffSymbolStateTimed::OnOutputStem(const CNiffEventOnOutputStem&) {
  if (m_NodePending) OutputNodeChunk();
}

void CNiffSymbolStateTimed::OnOutputRest(const CNiffEventOnOutputRest&) {
  if (m_NodePending) OutputNodeChunk();
}

void CNiffSymbolStateSlur::OutputSlurChunk() {
  NiffCalls().WriteSlur();
  if (m_NodesDone == 0) NiffCalls().WriteTagTieDirection(kTieDirectionSlur);
  OutputMultiNodeTags();
}

void CNiffSymbolStateHairpin::OutputHairpinChunk() {
  NiffCalls().WriteHairpin(m_Hairpin.GetDirection());
  if (m_NodesDone == 0) NiffCalls().WriteTagTieDirection(kTieDirectionSlur);
  OutputMultiNodeTags();
}

// --- Ties -------------------------------------------------------------------------

void CNiffSymbolStateTie::OnOutputNotehead(const CNiffEventOnOutputNotehead& event) {
  if (event.GetLineForTies() != m_Line || event.IsGrace()) return;
  NIFF_ASSERT(m_Matched, NiffConsistencyError(), "tie node without its notehead");
  OutputTieChunk();
}

void CNiffSymbolStateTie::OutputTieChunk() {
  NiffCalls().WriteTie();
  if (m_NodesDone == 0) NiffCalls().WriteTagTieDirection(kTieDirectionTie);
  OutputMultiNodeTags();
}
