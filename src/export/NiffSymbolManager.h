// The symbols open on the stave being walked: beams, tuplets, slurs, ties and
// hairpins. Each open symbol is a state that hears the walker's events (a
// new item, a bar end, a stem, notehead or rest read), counts its nodes and
// leaves the list when it has all of them or can no longer be completed.
// Event handlers let the read-ahead walkers measure a slur or count a
// tuplet's notes; the manager gives the walk a voice's tuplet time ratio.
//
// The reading side is defined in NiffSymbolManager.cpp; the output side
// (node chunks from the output events) in NiffSymbolOutput.cpp.
#ifndef TALLOWMERE_EXPORT_NIFFSYMBOLMANAGER_H
#define TALLOWMERE_EXPORT_NIFFSYMBOLMANAGER_H

#include <cstdint>

#include "export/BeatCounter.h"
#include "export/NiffDescription.h"
#include "export/SimpleLinkedList.h"

// The values index m_NextIDs, so a new kind needs a larger array and longer loops wherever the 5
// counters are copied or cleared.
enum NiffSymbolType { kSymbolBeam = 0, kSymbolTuplet, kSymbolSlur, kSymbolTie, kSymbolHairpin };

class CNiffSymbolState;

// Listener attached to one symbol state. The base version serves as the default for states without
// an outside listener: it ignores nodes and end points, but throws on an error.
class CNiffSymbolEventHandler {
 public:
  virtual ~CNiffSymbolEventHandler() = default;
  // Called from the state's destructor, so it also arrives when a list is cleared or a symbol is
  // dropped early. Finished therefore does not mean that the symbol got all its nodes.
  virtual void OnExpire() { m_Finished = true; }
  virtual void OnError();  // throws CNiffWriterError (class 0)
  virtual void OnOutputNode() {}
  // Receives the length from the symbol's start to the end of the item just read, as long as that
  // lies within the symbol's duration.
  virtual void OnReadViableEndpoint(const CBeatCounter&) {}
  bool IsFinished() const { return m_Finished; }

 protected:
  bool m_Finished = false;
};

// Remembers the last viable end point of a slur or hairpin: its length.
class CNiffSymbolMeasure : public CNiffSymbolEventHandler {
 public:
  // Replaces the throwing default, so an error while measuring ends the measurement and not the
  // export.
  void OnError() override { m_Finished = true; }
  // Lengths arrive in rising order, so overwriting keeps the longest: 1/4 and then 1/2 leaves 1/2.
  void OnReadViableEndpoint(const CBeatCounter& length) override { m_Length = length; }
  CBeatCounter GetSymbolLength() const { return m_Length; }

 private:
  CBeatCounter m_Length;
};

// Counts the nodes of a symbol.
class CNiffNodeCounter : public CNiffSymbolEventHandler {
 public:
  void OnOutputNode() override {
    // Nodes that arrive after expiry or an error are left out of the count.
    if (!m_Finished) ++m_Count;
  }
  int GetNodeCount() const { return m_Count; }

 private:
  int m_Count = 0;
};

// Sets a caller's flag when the symbol expires.
class CNiffSymbolTester : public CNiffSymbolEventHandler {
 public:
  // The flag may be null. Otherwise it must outlive the symbol, whose destructor writes through
  // it.
  explicit CNiffSymbolTester(bool* flag) : m_Flag(flag) {}
  void OnExpire() override {
    m_Finished = true;
    if (m_Flag) *m_Flag = true;
  }
  void OnError() override { m_Finished = true; }

 private:
  bool* m_Flag;
};

// Events.
class CNiffEventPreReadNewBlock;
class CNiffEventOnEndOfBar;
class CNiffEventOnReadStem;
class CNiffEventOnReadNotehead;
class CNiffEventOnReadRest;
class CNiffEventOnOutputStem;
class CNiffEventOnOutputNotehead;
class CNiffEventOnOutputRest;

// A message to one state, delivered in two steps: OnTrigger decides whether the state is
// concerned, and NotifySymbol calls the state method that belongs to the event's class. The answer
// travels back to the manager, which removes the symbol on false.
class CNiffEvent {
 public:
  virtual ~CNiffEvent() = default;
  // Delivers the event; false: the symbol is done and leaves the list.
  virtual bool OnTrigger(CNiffSymbolState& state) const { return NotifySymbol(state); }
  // -1 stands for an event that is not tied to a voice.
  virtual int GetVoiceID() const { return -1; }
  virtual bool NotifySymbol(CNiffSymbolState& state) const = 0;
};

// Announces the next item, which is the moment when states count the node left pending by the
// previous one.
class CNiffEventPreReadNewBlock : public CNiffEvent {
 public:
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

// Keeps a symbol open by default; a tuplet answers false to it.
class CNiffEventOnEndOfBar : public CNiffEvent {
 public:
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

// Delivered only to the symbols on its voice.
class CNiffEventOnSpecificVoice : public CNiffEvent {
 public:
  // A negative voice is taken as 0, so items without a voice reach the symbols on voice 0.
  explicit CNiffEventOnSpecificVoice(int voice) : m_Voice(voice < 0 ? 0 : voice) {}
  bool OnTrigger(CNiffSymbolState& state) const override;
  int GetVoiceID() const override { return m_Voice; }

 private:
  int m_Voice;
};

// Copies what the symbols need out of the chord, so the event does not depend on the chord
// afterwards.
class CNiffEventOnReadStem : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnReadStem(const CNiffDescriptionChord& chord);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  bool IsBeamed() const { return m_Beamed; }
  bool IsStartOfBeam() const { return m_BeamStart; }
  // Used as the node count when the stem starts a beam; StartBeam refuses values below 2.
  uint8_t GetNumNotesInBeam() const { return m_NotesInBeam; }
  CBeatCounter GetLogicalDuration() const { return m_Duration; }
  bool IsArrhythmic() const { return m_Arrhythmic; }

 private:
  bool m_Beamed;
  bool m_BeamStart;
  uint8_t m_NotesInBeam;
  CBeatCounter m_Duration;
  bool m_Arrhythmic;
};

// Carries the line that ties compare beside the pitch, as a tie finds its end by line and not by
// pitch.
class CNiffEventOnReadNotehead : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnReadNotehead(int voice, int pitch, int lineForTies, bool small, bool arrhythmic)
      : CNiffEventOnSpecificVoice(voice),
        m_Pitch(pitch),
        m_LineForTies(lineForTies),
        m_Small(small),
        m_Arrhythmic(arrhythmic) {}
  bool NotifySymbol(CNiffSymbolState& state) const override;
  int GetPitch() const { return m_Pitch; }
  int GetLineForTies() const { return m_LineForTies; }
  bool IsSmall() const { return m_Small; }
  bool IsArrhythmic() const { return m_Arrhythmic; }

 private:
  int m_Pitch;
  int m_LineForTies;
  bool m_Small;
  bool m_Arrhythmic;
};

class CNiffEventOnReadRest : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnReadRest(int voice, const CBeatCounter& duration)
      : CNiffEventOnSpecificVoice(voice), m_Duration(duration) {}
  bool NotifySymbol(CNiffSymbolState& state) const override;
  CBeatCounter GetDuration() const { return m_Duration; }

 private:
  CBeatCounter m_Duration;
};

// Output events: states always stay after one.
class CNiffEventOnOutputStem : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnOutputStem(int voice, bool beamed, bool arrhythmic)
      : CNiffEventOnSpecificVoice(voice), m_Beamed(beamed), m_Arrhythmic(arrhythmic) {}
  explicit CNiffEventOnOutputStem(const CNiffDescriptionChord& chord)
      : CNiffEventOnOutputStem(chord.GetVoiceID(), chord.IsBeamed(), chord.IsArrhythmicNote()) {}
  bool NotifySymbol(CNiffSymbolState& state) const override;
  bool IsBeamed() const { return m_Beamed; }
  bool IsArrhythmic() const { return m_Arrhythmic; }

 private:
  bool m_Beamed;
  bool m_Arrhythmic;
};

class CNiffEventOnOutputNotehead : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnOutputNotehead(int voice, int pitch, int lineForTies, bool grace)
      : CNiffEventOnSpecificVoice(voice),
        m_Pitch(pitch),
        m_LineForTies(lineForTies),
        m_Grace(grace) {}
  bool NotifySymbol(CNiffSymbolState& state) const override;
  int GetPitch() const { return m_Pitch; }
  int GetLineForTies() const { return m_LineForTies; }
  bool IsGrace() const { return m_Grace; }

 private:
  int m_Pitch;
  int m_LineForTies;
  bool m_Grace;
};

class CNiffEventOnOutputRest : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnOutputRest(int voice) : CNiffEventOnSpecificVoice(voice) {}
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

// One open symbol.
class CNiffSymbolState {
 public:
  CNiffSymbolState(int32_t id, int nodes, CNiffSymbolEventHandler* handler);
  // A copy never reports to the handler of the state it was copied from.
  CNiffSymbolState(const CNiffSymbolState& other);
  // The default assignment would copy m_Handler, which may point into the other state's own
  // handler.
  CNiffSymbolState& operator=(const CNiffSymbolState&) = delete;
  // The handler must outlive the state, because this call reaches it even when the symbol is
  // merely thrown away.
  virtual ~CNiffSymbolState() { m_Handler->OnExpire(); }

  virtual CNiffSymbolState* Clone() const = 0;
  virtual int GetVoiceID() const { return -1; }
  // Filters the voice events. The exact match means that a state with voice -1 hears none of them
  // unless it overrides this.
  virtual bool IsOnVoice(int voice) const { return voice == GetVoiceID(); }
  virtual int GetType() const = 0;
  // true keeps the symbol, false removes it.
  virtual bool PreReadNewBlock(const CNiffEventPreReadNewBlock&) { return true; }
  virtual bool OnEndOfBar(const CNiffEventOnEndOfBar&) { return true; }
  // The read hooks keep the symbol by default, so a derived class overrides only the events that
  // can give it a node or end it.
  virtual bool OnReadStem(const CNiffEventOnReadStem&) { return true; }
  virtual bool OnReadNotehead(const CNiffEventOnReadNotehead&) { return true; }
  virtual bool OnReadRest(const CNiffEventOnReadRest&) { return true; }
  virtual void OnOutputStem(const CNiffEventOnOutputStem&) {}
  virtual void OnOutputNotehead(const CNiffEventOnOutputNotehead&) {}
  virtual void OnOutputRest(const CNiffEventOnOutputRest&) {}
  // Tag ID; tag NumberOfNodes too while no node is done.
  virtual void OutputMultiNodeTags();
  // Counts a node; answers whether the symbol still wants more.
  virtual bool OnOutputNode();
  virtual bool HasSymbolExpired() const { return m_NodesDone >= m_NumberOfNodes; }

  // Null selects the built-in handler, so m_Handler can be called without a test. The handler
  // being replaced is not told.
  void RegisterEventHandler(CNiffSymbolEventHandler* handler) {
    m_Handler = handler ? handler : &m_OwnHandler;
  }
  // With the built-in handler this throws a NiffConsistencyError; a listener can turn it into a
  // quiet end.
  void OnError() { m_Handler->OnError(); }
  int32_t GetSymbolID() const { return m_SymbolID; }
  uint8_t GetNumberOfNodes() const { return m_NumberOfNodes; }
  uint8_t GetNodesDone() const { return m_NodesDone; }

 protected:
  int32_t m_SymbolID;
  // Held in one byte, which limits a symbol to 255 nodes.
  uint8_t m_NumberOfNodes;
  uint8_t m_NodesDone = 0;
  CNiffSymbolEventHandler* m_Handler;
  CNiffSymbolEventHandler m_OwnHandler;
};

// One node per rhythmic stem on its voice. Since a stem counts the note before it, m_NodesDone
// equals the number of notes to the left while a note is being written.
class CNiffSymbolStateBeam : public CNiffSymbolState {
 public:
  CNiffSymbolStateBeam(int32_t id, int notes, CNiffSymbolEventHandler* handler, int voice)
      : CNiffSymbolState(id, notes, handler), m_Voice(voice) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateBeam(*this); }
  int GetVoiceID() const override { return m_Voice; }
  int GetType() const override { return kSymbolBeam; }
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;
  void OutputBeamChunk();

 private:
  int m_Voice;
};

// One node per timed stem or rest on its voice. It ends by time used, by node count or at the end
// of the bar, so it cannot be relied on to reach all its nodes.
class CNiffSymbolStateTuplet : public CNiffSymbolState {
 public:
  CNiffSymbolStateTuplet(int32_t id, const CNiffDescriptionTuplet& tuplet,
                         CNiffSymbolEventHandler* handler);
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateTuplet(*this); }
  int GetVoiceID() const override { return m_Tuplet.GetVoiceID(); }
  int GetType() const override { return kSymbolTuplet; }
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  bool OnReadRest(const CNiffEventOnReadRest& event) override;
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock&) override;
  // A tuplet does not cross a barline, so it is dropped here even with time or nodes left over.
  bool OnEndOfBar(const CNiffEventOnEndOfBar&) override { return false; }
  const CNiffDescriptionTuplet& GetTuplet() const { return m_Tuplet; }
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;
  void OnOutputRest(const CNiffEventOnOutputRest& event) override;
  void OutputTupletChunk();

 private:
  void OnReadDuration(const CBeatCounter& duration);
  CNiffDescriptionTuplet m_Tuplet;
  // Starts as the description's CD ratio and falls by the transformed time of each node.
  CBeatCounter m_TimeRemaining;
  // Non-zero from a timed stem or rest until the next item starts; the output side writes a node
  // chunk only in that span.
  CBeatCounter m_CurrentNodeTime;
};

// Slurs and hairpins: a start node and an end node, placed by time.
class CNiffSymbolStateTimed : public CNiffSymbolState {
 public:
  // Always two nodes. The full duration is kept beside the remaining one, because equality of the
  // two identifies the first item.
  CNiffSymbolStateTimed(int32_t id, const CBeatCounter& duration,
                        CNiffSymbolEventHandler* handler)
      : CNiffSymbolState(id, 2, handler), m_Duration(duration), m_TimeRemaining(duration) {}
  bool OnReadStem(const CNiffEventOnReadStem& event) override;
  bool OnReadRest(const CNiffEventOnReadRest& event) override;
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock&) override;
  // True between the item that carries a node and the start of the next item.
  bool IsNodePending() const { return m_NodePending; }
  void OnOutputStem(const CNiffEventOnOutputStem& event) override;
  void OnOutputRest(const CNiffEventOnOutputRest& event) override;
  virtual void OutputNodeChunk() = 0;  // 'slur' or 'hrpn'

 private:
  void OnReadDuration(const CBeatCounter& duration);
  CBeatCounter m_Duration;
  CBeatCounter m_TimeRemaining;
  bool m_NodePending = false;
};

// Takes its duration and voice from the description, so only stems and rests of that voice use up
// its time.
class CNiffSymbolStateSlur : public CNiffSymbolStateTimed {
 public:
  CNiffSymbolStateSlur(int32_t id, const CNiffDescriptionSlur& slur,
                       CNiffSymbolEventHandler* handler)
      : CNiffSymbolStateTimed(id, slur.GetDuration(), handler), m_Slur(slur) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateSlur(*this); }
  int GetVoiceID() const override { return m_Slur.GetVoiceID(); }
  int GetType() const override { return kSymbolSlur; }
  void OutputNodeChunk() override { OutputSlurChunk(); }
  void OutputSlurChunk();

 private:
  CNiffDescriptionSlur m_Slur;
};

class CNiffSymbolStateHairpin : public CNiffSymbolStateTimed {
 public:
  CNiffSymbolStateHairpin(int32_t id, const CNiffDescriptionHairpin& hairpin,
                          CNiffSymbolEventHandler* handler)
      : CNiffSymbolStateTimed(id, hairpin.GetDuration(), handler), m_Hairpin(hairpin) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateHairpin(*this); }
  // Hairpins are timed by the stems and rests of voice 0, whatever the other voices hold.
  int GetVoiceID() const override { return 0; }
  int GetType() const override { return kSymbolHairpin; }
  void OutputNodeChunk() override { OutputHairpinChunk(); }
  void OutputHairpinChunk();
  const CNiffDescriptionHairpin& GetHairpin() const { return m_Hairpin; }

 private:
  CNiffDescriptionHairpin m_Hairpin;
};

// Joins two noteheads on the same line. The start head matches as the first node and the next
// chord's head as the second; a rest or a second stem without the match ends the search.
class CNiffSymbolStateTie : public CNiffSymbolState {
 public:
  CNiffSymbolStateTie(int32_t id, CNiffSymbolEventHandler* handler, int voice, int line)
      : CNiffSymbolState(id, 2, handler), m_Voice(voice), m_Line(static_cast<int8_t>(line)) {}
  CNiffSymbolState* Clone() const override { return new CNiffSymbolStateTie(*this); }
  int GetVoiceID() const override { return m_Voice; }
  // Voice -1 on either side matches, so a tie without a voice hears the noteheads, stems and rests
  // of all voices.
  bool IsOnVoice(int voice) const override {
    return m_Voice == -1 || voice == -1 || voice == m_Voice;
  }
  int GetType() const override { return kSymbolTie; }
  virtual int GetLine() const { return m_Line; }
  bool OnReadNotehead(const CNiffEventOnReadNotehead& event) override;
  bool PreReadNewBlock(const CNiffEventPreReadNewBlock&) override;
  // The first stem read after the tie opens may bring the end note, so it stays; the second stem
  // shows that the chord in between had none.
  bool OnReadStem(const CNiffEventOnReadStem&) override { return ++m_StemsRead <= 1; }
  bool OnReadRest(const CNiffEventOnReadRest&) override { return false; }
  // True once both nodes are counted, whereas HasMatchingNotehead covers only the current item and
  // falls back to false at the next one.
  bool FoundMatchingNotehead() const { return HasSymbolExpired(); }
  void OnOutputNotehead(const CNiffEventOnOutputNotehead& event) override;
  void OutputTieChunk();
  bool HasMatchingNotehead() const { return m_Matched; }

 private:
  int m_Voice;
  // Narrowed to eight bits, so the line passed in must lie between -128 and 127 for a later
  // comparison to match.
  int8_t m_Line;
  int m_StemsRead = 0;
  bool m_Matched = false;
};

// Holds the open symbols of the current stave and the ID counters of the whole walk. The Start
// methods add a state, OnEvent feeds the states and removes finished ones, and copying gives
// another walk its own clones to use up.
class CNiffSymbolManager {
 public:
  CNiffSymbolManager() { Reset(); }
  // Assignment can do the work because the members are already initialised to an empty list and
  // zero counters.
  CNiffSymbolManager(const CNiffSymbolManager& other) { *this = other; }
  CNiffSymbolManager& operator=(const CNiffSymbolManager& other);

  void Reset();
  void PreOutputNewStaff() { ResetSymbolList(); }
  // Drops symbols whether finished or not, and their handlers hear OnExpire.
  void ResetSymbolList() { m_Active.Delete(); }
  // Each kind counts on its own, so a beam and a slur may both have ID 0. The type must be a
  // NiffSymbolType value, as it indexes the array unchecked.
  int32_t AllocateNewSymbolID(int type) { return m_NextIDs[type]++; }

  void OnEvent(const CNiffEvent& event);
  CNiffSymbolState* Find(int type, int voice) const;
  CNiffSymbolState* FindBeam(int voice) const { return Find(kSymbolBeam, voice); }
  CNiffSymbolState* FindTuplet(int voice) const { return Find(kSymbolTuplet, voice); }
  bool IsBeamActive(int voice) const { return FindBeam(voice) != nullptr; }
  CBeatCounter GetActiveTupletTransformationRatio(int voice) const;
  int32_t GetActiveCount() const { return m_Active.GetCount(); }

  CNiffSymbolState* StartBeam(int voice, int notes);
  CNiffSymbolState* StartTuplet(const CNiffDescriptionTuplet& tuplet,
                                CNiffSymbolEventHandler* handler);
  CNiffSymbolState* StartSlur(const CNiffDescriptionSlur& slur);
  CNiffSymbolState* StartTie(int voice, int line);
  CNiffSymbolState* StartHairpin(const CNiffDescriptionHairpin& hairpin);

 private:
  CNiffSymbolState* Append(CNiffSymbolState* state);

  CSimpleLinkedList<CNiffSymbolState, CNiffSymbolManagerDebugger> m_Active;
  // One counter per NiffSymbolType, holding the next ID to hand out.
  int32_t m_NextIDs[5] = {};
};

#endif
