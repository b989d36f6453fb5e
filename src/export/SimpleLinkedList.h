// A small owning list: singly headed (first entry and count), doubly linked.
//
// Each entry owns its object: deleting an entry takes it out of its list and
// deletes the object; deleting the list deletes every entry. `Debugger` is a
// debugging policy that does nothing in this program.
#ifndef TALLOWMERE_EXPORT_SIMPLELINKEDLIST_H
#define TALLOWMERE_EXPORT_SIMPLELINKEDLIST_H

#include <cstdint>

class CNiffDebuggerDummy {
 public:
  void EnableDebugInfo(bool) {}
  bool DebugOutputEnabled() const { return false; }
  void OutputDebugInfo() {}
  void OutputDebugMessage(const char*) {}
};
class CNiffStringTableDebugger : public CNiffDebuggerDummy {};
class CNiffSymbolManagerDebugger : public CNiffDebuggerDummy {};
class CTMLyricListDebugger : public CNiffDebuggerDummy {};

template <class T, class Debugger>
class CSimpleLinkedList;

template <class T, class Debugger = CNiffDebuggerDummy>
class CSimpleLinkedListEntry {
 public:
  CSimpleLinkedListEntry(const CSimpleLinkedListEntry&) = delete;
  CSimpleLinkedListEntry& operator=(const CSimpleLinkedListEntry&) = delete;
  // Leaves the list whole: unlinks itself first, then deletes its object.
  ~CSimpleLinkedListEntry() {
    RemoveFromList();
    delete m_Object;
  }

  // Unlinks the entry from its neighbours and from its list (first entry and
  // count stay right); the entry and its object are left to the caller.
  void RemoveFromList() {
    if (!m_List) return;
    if (m_Previous) m_Previous->m_Next = m_Next;
    else m_List->m_First = m_Next;
    if (m_Next) m_Next->m_Previous = m_Previous;
    --m_List->m_Count;
    m_List = nullptr;
    m_Next = m_Previous = nullptr;
  }

  CSimpleLinkedListEntry* GetNext() const { return m_Next; }
  CSimpleLinkedListEntry* GetPrevious() const { return m_Previous; }
  T* GetObject() const { return m_Object; }

 private:
  friend class CSimpleLinkedList<T, Debugger>;
  explicit CSimpleLinkedListEntry(T* object) : m_Object(object) {}

  CSimpleLinkedListEntry* m_Next = nullptr;
  CSimpleLinkedListEntry* m_Previous = nullptr;
  T* m_Object;
  CSimpleLinkedList<T, Debugger>* m_List = nullptr;
};

template <class T, class Debugger = CNiffDebuggerDummy>
class CSimpleLinkedList {
 public:
  typedef CSimpleLinkedListEntry<T, Debugger> Entry;

  CSimpleLinkedList() = default;
  CSimpleLinkedList(const CSimpleLinkedList&) = delete;
  CSimpleLinkedList& operator=(const CSimpleLinkedList&) = delete;
  ~CSimpleLinkedList() { Delete(); }

  // Appends an entry that owns `object` (from new) and answers it.
  Entry* Add(T* object) {
    Entry* entry = new Entry(object);
    entry->m_List = this;
    if (!m_First) {
      m_First = entry;
    } else {
      Entry* last = m_First;
      while (last->m_Next) last = last->m_Next;
      last->m_Next = entry;
      entry->m_Previous = last;
    }
    ++m_Count;
    return entry;
  }

  Entry* GetFirst() const { return m_First; }
  int32_t GetCount() const { return m_Count; }
  bool IsEmpty() const { return m_First == nullptr; }

  // Destroys every entry and its object.
  void Delete() {
    while (m_First) delete m_First;
    m_Count = 0;
  }

  Debugger& GetDebugger() { return m_Debugger; }

 private:
  friend class CSimpleLinkedListEntry<T, Debugger>;
  Entry* m_First = nullptr;
  int32_t m_Count = 0;
  Debugger m_Debugger;
};

#endif
