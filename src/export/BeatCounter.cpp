/*
 * Does exact fraction arithmetic in 128-bit integers and stores the outcome in two 32-bit members.
 * Add, Subtract, Multiply and Divide pass their raw result to SetWide, which makes the denominator
 * positive and checks the range before it writes, and then to the virtual Simplify, which reduces
 * a CBeatCounter but leaves a CTimeSig alone. Comparing and rescaling rely on that positive
 * denominator. The operators that return a new value apply the in-place methods to a copy.
 */
#include "export/BeatCounter.h"

#include <cstdint>
#include <limits>

#include "document/NiffWriterError.h"

namespace {

typedef __int128 wide;

wide Abs(wide v) { return v < 0 ? -v : v; }

// Euclid's method on magnitudes, so the result is not negative whatever the signs: (-6, 8) steps
// through (8, 6), (6, 2) and (2, 0) and gives 2. With one argument zero the result is the
// magnitude of the other.
wide Gcd(wide a, wide b) {
  a = Abs(a);
  b = Abs(b);
  while (b != 0) {
    wide t = a % b;
    a = b;
    b = t;
  }
  return a;
}

bool Fits32(wide v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

int16_t To16(long v) {
  NIFF_ASSERT(v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(),
              NiffConsistencyError(), "fraction too large for a RATIONAL");
  return static_cast<int16_t>(v);
}

}  // namespace

CBeatCounter::CBeatCounter(long numerator, long denominator) { Set(numerator, denominator); }

void CBeatCounter::SetWide(wide numerator, wide denominator) {
  NIFF_ASSERT(denominator != 0, NiffConsistencyError(), "zero denominator");
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  // Reduces only when a part is too large, so that a 6/8 signature keeps its numbers. A zero
  // numerator is left out because the divisor would be the whole denominator and 0/4 would turn
  // into 0/1.
  if ((!Fits32(numerator) || !Fits32(denominator)) && numerator != 0) {
    wide g = Gcd(numerator, denominator);
    numerator /= g;
    denominator /= g;
  }
  NIFF_ASSERT(Fits32(numerator) && Fits32(denominator), NiffConsistencyError(),
              "fraction overflows 32 bits");
  // Both parts are written after the checks, so a throw leaves the old fraction in place.
  m_Numerator = static_cast<int32_t>(numerator);
  m_Denominator = static_cast<int32_t>(denominator);
}

void CBeatCounter::Set(long numerator, long denominator) {
  SetWide(numerator, denominator);
  // Virtual call: a CTimeSig stays unreduced here, while inside the CBeatCounter constructor the
  // base version runs.
  Simplify();
}

void CBeatCounter::SetExplicit(long numerator, long denominator) {
  wide n = numerator, d = denominator;
  NIFF_ASSERT(d != 0, NiffConsistencyError(), "zero denominator");
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // No reduction is tried first, so equal parts of 2^32 throw here although Set would store them
  // as 1/1.
  NIFF_ASSERT(Fits32(n) && Fits32(d), NiffConsistencyError(), "fraction overflows 32 bits");
  m_Numerator = static_cast<int32_t>(n);
  m_Denominator = static_cast<int32_t>(d);
}

// The greatest common divisor is the first of min(|n|, d), ..., 1 that
// divides both, so this gives what a downward search would.
void CBeatCounter::Simplify() {
  if (m_Numerator == 0 || m_Denominator <= 0) return;
  // The divisor cannot exceed the positive denominator, so it fits 32 bits even for the most
  // negative numerator.
  int32_t g = static_cast<int32_t>(Gcd(m_Numerator, m_Denominator));
  m_Numerator /= g;
  m_Denominator /= g;
}

CBeatCounter::operator RATIONAL() const {
  RATIONAL r;
  Get(&r);
  return r;
}

CBeatCounter::operator bool() const { return m_Numerator != 0; }

void CBeatCounter::Get(RATIONAL* out) const {
  // Converted before the null test, so a number that is too large throws even when `out` is null.
  RATIONAL r{To16(m_Numerator), To16(m_Denominator)};
  if (out) *out = r;
}

// Zero divides only zero; testing it first keeps the remainder from dividing by zero.
bool CBeatCounter::DividesInto(long a, long b) { return a == 0 ? b == 0 : wide(b) % a == 0; }

// The first count upwards from max(a, b) that both divide is their least
// common multiple.
long CBeatCounter::FindLowestCommonDenominator(long a, long b) {
  wide x = Abs(a), y = Abs(b);
  if (x == 0 || y == 0) return static_cast<long>(x > y ? x : y);
  // For 4 and 6 the divisor is 2, so this gives 4 / 2 * 6 = 12.
  wide l = x / Gcd(x, y) * y;
  NIFF_ASSERT(l <= std::numeric_limits<long>::max(), NiffConsistencyError(),
              "common denominator overflows");
  return static_cast<long>(l);
}

void CBeatCounter::ChangeDenominator(long denominator) {
  if (denominator <= 0 || !DividesInto(m_Denominator, denominator)) return;
  // Exact, because the test above let through only multiples of the current denominator: 3/4 taken
  // to 12 has factor 3 and becomes 9/12.
  wide factor = wide(denominator) / m_Denominator;
  wide n = wide(m_Numerator) * factor;
  NIFF_ASSERT(Fits32(n) && Fits32(denominator), NiffConsistencyError(),
              "fraction overflows 32 bits");
  m_Numerator = static_cast<int32_t>(n);
  m_Denominator = static_cast<int32_t>(denominator);
}

// Changes both arguments but not their values: 1/4 and 1/6 become 3/12 and 2/12.
void CBeatCounter::MakeCompatible(CBeatCounter& a, CBeatCounter& b) {
  long l = FindLowestCommonDenominator(a.m_Denominator, b.m_Denominator);
  a.ChangeDenominator(l);
  b.ChangeDenominator(l);
}

// Denominators are positive, so cross products order the values exactly;
// neither operand changes.
int CBeatCounter::Compare(const CBeatCounter& other) const {
  // For 3/4 against 5/8 this is 24 against 20, so the result is 2.
  wide left = wide(m_Numerator) * other.m_Denominator;
  wide right = wide(other.m_Numerator) * m_Denominator;
  return left > right ? 2 : left < right ? 1 : 0;
}

void CBeatCounter::Add(const CBeatCounter& other) {
  wide l = FindLowestCommonDenominator(m_Denominator, other.m_Denominator);
  // 1/4 + 1/6 has l = 12 and sums 3 + 2 to 5/12. Both operands are read before SetWide writes, so
  // adding a counter to itself works.
  wide sum = wide(m_Numerator) * (l / m_Denominator) + wide(other.m_Numerator) * (l / other.m_Denominator);
  SetWide(sum, l);
  Simplify();
}

void CBeatCounter::Subtract(const CBeatCounter& other) {
  wide l = FindLowestCommonDenominator(m_Denominator, other.m_Denominator);
  wide diff = wide(m_Numerator) * (l / m_Denominator) - wide(other.m_Numerator) * (l / other.m_Denominator);
  SetWide(diff, l);
  Simplify();
}

void CBeatCounter::Multiply(const CBeatCounter& other) {
  SetWide(wide(m_Numerator) * other.m_Numerator, wide(m_Denominator) * other.m_Denominator);
  Simplify();
}

void CBeatCounter::Divide(const CBeatCounter& other) {
  NIFF_ASSERT(other.m_Numerator != 0, NiffConsistencyError(), "division by zero");
  // A negative divisor puts a negative number in the denominator here, and the constructor moves
  // the sign to the numerator.
  CBeatCounter inverse(other.m_Denominator, other.m_Numerator);
  Multiply(inverse);
}

void CBeatCounter::Divide(long divisor) {
  NIFF_ASSERT(divisor != 0, NiffConsistencyError(), "division by zero");
  SetWide(m_Numerator, wide(m_Denominator) * divisor);
  Simplify();
}

CBeatCounter CBeatCounter::operator+(const CBeatCounter& other) const {
  // The copy is a plain CBeatCounter even when an operand is a CTimeSig, so the sum is reduced.
  // Starting from `other` is fine because addition commutes.
  CBeatCounter result(other);
  result.Add(*this);
  return result;
}

CBeatCounter CBeatCounter::operator-(const CBeatCounter& other) const {
  CBeatCounter result(*this);
  result.Subtract(other);
  return result;
}

CBeatCounter CBeatCounter::operator*(const CBeatCounter& other) const {
  CBeatCounter result(*this);
  result.Multiply(other);
  return result;
}

CBeatCounter CBeatCounter::operator/(const CBeatCounter& other) const {
  CBeatCounter result(*this);
  result.Divide(other);
  return result;
}

CBeatCounter CBeatCounter::operator/(long divisor) const {
  CBeatCounter result(*this);
  result.Divide(divisor);
  return result;
}

namespace FileExporting {

CTimeSig::CTimeSig(long beats, long beatType, bool common) { Set(beats, beatType, common); }

void CTimeSig::Set(long beats, long beatType, bool common) {
  CBeatCounter::Set(beats, beatType);
  m_Common = common;
}

CTimeSig::operator RATIONAL() const {
  RATIONAL r;
  Get(&r);
  // The symbol codes need both the flag and the matching numbers; a flagged 3/4 is returned as
  // 3/4.
  if (m_Common && r.numerator == 4 && r.denominator == 4) return RATIONAL{-1, -1};
  if (m_Common && r.numerator == 2 && r.denominator == 2) return RATIONAL{-2, -1};
  return r;
}

// Hides the base Compare rather than overriding it, so the static type decides: 3/4 and 6/8 give 3
// here but 0 through a CBeatCounter reference.
int CTimeSig::Compare(const CTimeSig& other) const {
  return m_Numerator == other.m_Numerator && m_Denominator == other.m_Denominator ? 0 : 3;
}

}  // namespace FileExporting
