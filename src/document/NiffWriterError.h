// The one error type of the item decoder and all export code.
//
// Export functions answer true or false for ordinary failures; a broken
// internal consistency check throws CNiffWriterError by value (NIFF_ASSERT).
// Only the save commands catch it (and the score reader, for the two tuplet
// reasons). It is the decoder's own error, so it lives with the decoder in
// the document model; it is a std::exception so that a program catching
// those reports it too.
#ifndef TALLOWMERE_DOCUMENT_NIFFWRITERERROR_H
#define TALLOWMERE_DOCUMENT_NIFFWRITERERROR_H

#include <cstdint>
#include <exception>

enum ErrorNiffWriter_Class : uint8_t {
  ErrorNiffWriter_Class_Consistency = 0,  // a failed consistency check
  ErrorNiffWriter_Class_Item = 1,         // a problem confined to one score item
};

enum ErrorNiffWriter_Reason : uint8_t {
  ErrorNiffWriter_Reason_None = 0,           // always with class 0
  ErrorNiffWriter_Reason_ShortBeam = 1,      // a beam of fewer than two notes
  ErrorNiffWriter_Reason_ZeroTuplet = 4,     // a tuplet whose ratio or length is zero
  ErrorNiffWriter_Reason_IgnoredTuplet = 5,  // a tuplet problem the tuplet reader skips
};

// Where an export was when it failed; the third number may carry a stave index.
class CExportProgressIndication {
 public:
  CExportProgressIndication(int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0)
      : m_Values{a, b, c, d} {}
  int32_t Get(int i) const { return i >= 0 && i < 4 ? m_Values[i] : 0; }

 private:
  int32_t m_Values[4];
};

class CNiffWriterError : public std::exception {
 public:
  // Takes ints as well as the enums, since callers pass the codes as numbers.
  CNiffWriterError(int errorClass, int reason)
      : m_Class(static_cast<ErrorNiffWriter_Class>(errorClass)),
        m_Reason(static_cast<ErrorNiffWriter_Reason>(reason)) {}

  ErrorNiffWriter_Class GetClass() const { return m_Class; }
  ErrorNiffWriter_Reason GetReason() const { return m_Reason; }
  const CExportProgressIndication& GetIndication() const { return m_Indication; }
  const char* what() const noexcept override {
    return m_Class == ErrorNiffWriter_Class_Item ? "score item error" : "export consistency error";
  }

 private:
  ErrorNiffWriter_Class m_Class;
  ErrorNiffWriter_Reason m_Reason;
  CExportProgressIndication m_Indication;
};

// Throws a copy of `error` when `condition` is false; `text` documents the
// check at the call site only.
#define NIFF_ASSERT(condition, error, text) \
  do {                                      \
    if (!(condition)) throw(error);         \
  } while (0)

// The error of every failed consistency check (class 0, reason 0).
inline CNiffWriterError NiffConsistencyError() {
  return CNiffWriterError(ErrorNiffWriter_Class_Consistency, ErrorNiffWriter_Reason_None);
}

#endif
