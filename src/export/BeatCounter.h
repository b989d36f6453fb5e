// Musical time as an exact fraction of a whole note.
//
// CBeatCounter measures positions, durations, tuplet ratios and bar lengths.
// Set and the two-number constructor reduce the fraction (through the
// virtual Simplify); SetExplicit and assignment keep the numbers as given.
// A zero numerator keeps its denominator (0/4 stays 0/4, equal to 0/1).
//
// FileExporting::CTimeSig is the same fraction never reduced, so 6/8 stays
// 6/8 while it measures three quarters; its flag says the signature is
// drawn as the common-time or cut-time symbol. CBarInfo carries the time
// signature that a bar brings, 0/1 for a bar that keeps the one in force.
//
// Notes:
//  1. Numbers are signed 32-bit. Results are computed wide and reduced
//     first; one that still does not fit 32 bits, a zero denominator and a
//     division by zero throw CNiffWriterError (class 0) rather than wrap.
//  2. A negative denominator is stored as a negative numerator.
//  3. Get and operator RATIONAL refuse (throw) a number that does not fit
//     the 16 bits of a RATIONAL instead of cutting it.
#ifndef TALLOWMERE_EXPORT_BEATCOUNTER_H
#define TALLOWMERE_EXPORT_BEATCOUNTER_H

#include <cstdint>

#include "export/niffio/NiffRational.h"

class CBeatCounter {
 public:
  CBeatCounter() = default;  // 0/1
  CBeatCounter(long numerator, long denominator);
  CBeatCounter(const CBeatCounter&) = default;
  CBeatCounter& operator=(const CBeatCounter&) = default;

  // Reduces to lowest terms by the greatest common divisor (the largest
  // number that divides both); a zero numerator changes nothing.
  virtual void Simplify();
  virtual operator RATIONAL() const;
  // True when the value differs from 0/1 (0/4 counts as 0/1).
  virtual explicit operator bool() const;
  virtual ~CBeatCounter() = default;

  void Set(long numerator, long denominator);
  void SetExplicit(long numerator, long denominator);
  long GetNumerator() const { return m_Numerator; }
  long GetDenominator() const { return m_Denominator; }
  void Get(RATIONAL* out) const;

  static bool DividesInto(long a, long b);  // a divides b without remainder
  // The least common multiple of two denominators (of their magnitudes).
  static long FindLowestCommonDenominator(long a, long b);
  // Rescales to `denominator` when the current one divides it; else no change.
  void ChangeDenominator(long denominator);
  static void MakeCompatible(CBeatCounter& a, CBeatCounter& b);

  int Compare(const CBeatCounter& other) const;  // 0 equal, 1 smaller, 2 larger
  void Add(const CBeatCounter& other);
  void Subtract(const CBeatCounter& other);
  void Multiply(const CBeatCounter& other);
  void Divide(const CBeatCounter& other);
  void Divide(long divisor);

  CBeatCounter operator+(const CBeatCounter& other) const;
  CBeatCounter operator-(const CBeatCounter& other) const;
  CBeatCounter operator*(const CBeatCounter& other) const;
  CBeatCounter operator/(const CBeatCounter& other) const;
  CBeatCounter operator/(long divisor) const;
  bool operator<(const CBeatCounter& other) const { return Compare(other) == 1; }
  bool operator>(const CBeatCounter& other) const { return Compare(other) == 2; }
  bool operator<=(const CBeatCounter& other) const { return Compare(other) != 2; }
  bool operator>=(const CBeatCounter& other) const { return Compare(other) != 1; }
  bool operator==(const CBeatCounter& other) const { return Compare(other) == 0; }
  bool operator!=(const CBeatCounter& other) const { return Compare(other) != 0; }

  bool IsSensible() const { return true; }

 protected:
  // Stores a wide result: reduced first when it would not fit, then checked.
  void SetWide(__int128 numerator, __int128 denominator);

  int32_t m_Numerator = 0;
  int32_t m_Denominator = 1;
};

namespace FileExporting {

class CTimeSig : public CBeatCounter {
 public:
  CTimeSig() { SetExplicit(4, 4); }
  CTimeSig(long beats, long beatType, bool common = false);
  CTimeSig(const CTimeSig&) = default;
  CTimeSig& operator=(const CTimeSig&) = default;

  void Simplify() override {}
  // (-1, -1) for the common-time symbol on 4/4, (-2, -1) for cut time on
  // 2/2; otherwise beats and beat type (the flag is ignored).
  operator RATIONAL() const override;

  using CBeatCounter::Set;
  void Set(long beats, long beatType, bool common);
  bool IsCommon() const { return m_Common; }

  // 0 when beats and beat type are both equal, else 3 ("different"); the
  // symbol flag is not compared. Lengths compare through CBeatCounter.
  int Compare(const CTimeSig& other) const;
  bool operator==(const CTimeSig& other) const { return Compare(other) == 0; }
  bool operator!=(const CTimeSig& other) const { return Compare(other) != 0; }

 private:
  bool m_Common = false;
};

}  // namespace FileExporting

class CBarInfo {
 public:
  CBarInfo(const FileExporting::CTimeSig& timeSig) : m_TimeSig(timeSig) {}
  FileExporting::CTimeSig GetTimeSig() const { return m_TimeSig; }

 private:
  FileExporting::CTimeSig m_TimeSig;
};

#endif
