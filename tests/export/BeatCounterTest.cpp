// Exact musical time: reduction, arithmetic, time signatures and the refusal
// of values that do not fit the numbers they are stored in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "document/NiffWriterError.h"
#include "export/BeatCounter.h"

using FileExporting::CTimeSig;

namespace {

// Checks exact fractions against slow reference searches and against tables of worked results. The
// helper compares the stored numerator and denominator, so a test can tell 64/128 from 1/2 even
// though the fraction's own operators call them equal. Signatures go through the same helper, but
// they keep their written form and compare by it. The last tests cover conversion to 16-bit
// rationals, refused values and the signature held by a bar.
void ExpectFraction(const CBeatCounter& v, long n, long d) {
  EXPECT_EQ(v.GetNumerator(), n);
  EXPECT_EQ(v.GetDenominator(), d);
}

// The reduction as a downward search from min(|n|, d): the reference that
// the gcd reduction must agree with.
void SearchReduce(long& n, long& d) {
  // The sign stays on n and d must be positive. For -6/8 the search starts at 6 and stops at 2,
  // giving -3/4. With n zero it starts at 0 and never runs, so 0/4 stays 0/4, as the class keeps
  // it.
  for (long k = std::min(std::labs(n), d); k >= 1; --k) {
    if (n % k == 0 && d % k == 0) {
      // Going downwards, the first common divisor is the greatest, so one division reduces fully.
      n /= k;
      d /= k;
      return;
    }
  }
}

// No common multiple is below the larger value, so the search starts there: 4 and 6 try 6, 7 and
// so on up to 12. Both must be above zero, as they are used as divisors.
long SearchCommonDenominator(long a, long b) {
  long v = std::max(a, b);
  while (v % a != 0 || v % b != 0) ++v;
  return v;
}

}  // namespace

TEST(BeatCounter, ReductionAgreesWithDownwardSearch) {
  for (long n = -130; n <= 130; ++n) {
    for (long d = 1; d <= 130; ++d) {
      long rn = n, rd = d;
      SearchReduce(rn, rd);
      CBeatCounter v(n, d);
      // ASSERT stops at the first mismatch; a broken reduction would otherwise report thousands of
      // pairs.
      ASSERT_EQ(v.GetNumerator(), rn) << n << "/" << d;
      ASSERT_EQ(v.GetDenominator(), rd) << n << "/" << d;
    }
  }
}

TEST(BeatCounter, CommonDenominatorAgreesWithUpwardSearch) {
  for (long a = 1; a <= 100; ++a)
    for (long b = 1; b <= 100; ++b)
      ASSERT_EQ(CBeatCounter::FindLowestCommonDenominator(a, b), SearchCommonDenominator(a, b))
          << a << ", " << b;
}

TEST(BeatCounter, ValuesAsStored) {
  ExpectFraction(CBeatCounter(), 0, 1);
  ExpectFraction(CBeatCounter(6, 8), 3, 4);
  // A signature is not reduced: 6/8 and 3/4 last equally long but are different metres.
  ExpectFraction(CTimeSig(6, 8, false), 6, 8);
  ExpectFraction(CBeatCounter(0, 4), 0, 4);  // a zero numerator is not normalised
  ExpectFraction(CBeatCounter(-1, 1), -1, 1);
  // A negative denominator hands its sign to the numerator, so the stored denominator is positive.
  ExpectFraction(CBeatCounter(3, -6), -1, 2);
  CBeatCounter explicitValue;
  // SetExplicit skips the reduction, yet equality still goes by value.
  explicitValue.SetExplicit(64, 128);
  ExpectFraction(explicitValue, 64, 128);
  EXPECT_EQ(explicitValue, CBeatCounter(1, 2));
}

TEST(BeatCounter, ZeroAndTruth) {
  EXPECT_EQ(CBeatCounter(0, 4), CBeatCounter());
  EXPECT_FALSE(bool(CBeatCounter(0, 4)));
  EXPECT_FALSE(bool(CBeatCounter()));
  EXPECT_TRUE(bool(CBeatCounter(-1, 1)));
  // -1/1 sorts before zero, which lets the timing code use it as a position earlier than the start
  // of a bar.
  EXPECT_LT(CBeatCounter(-1, 1), CBeatCounter());
}

TEST(BeatCounter, Arithmetic) {
  // The expected pairs are stored forms. 3/128 + 5/384 becomes 9/384 + 5/384 = 14/384, reduced to
  // 7/192, while 3/4 - 3/4 keeps its common denominator as 0/4.
  struct Case {
    const char* what;
    CBeatCounter result;
    long n, d;
  } cases[] = {
      {"1/3 + 1/6", CBeatCounter(1, 3) + CBeatCounter(1, 6), 1, 2},
      {"3/4 - 3/4", CBeatCounter(3, 4) - CBeatCounter(3, 4), 0, 4},
      {"3/8 * 2/3", CBeatCounter(3, 8) * CBeatCounter(2, 3), 1, 4},
      {"3/4 / 3", CBeatCounter(3, 4) / 3, 1, 4},
      {"1/2 / 1/4", CBeatCounter(1, 2) / CBeatCounter(1, 4), 2, 1},
      {"-1/1 + 1/4", CBeatCounter(-1, 1) + CBeatCounter(1, 4), -3, 4},
      {"1/4 - 1/2", CBeatCounter(1, 4) - CBeatCounter(1, 2), -1, 4},
      {"3/128 + 5/384", CBeatCounter(3, 128) + CBeatCounter(5, 384), 7, 192},
      {"1/2 / -1/4", CBeatCounter(1, 2) / CBeatCounter(-1, 4), -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFraction(c.result, c.n, c.d);
  }
  EXPECT_EQ(CBeatCounter(3, 4) - CBeatCounter(3, 4), CBeatCounter());
}

TEST(BeatCounter, MakeCompatibleAndChangeDenominator) {
  CBeatCounter a(1, 6), b(1, 4);
  // Both arguments change in place to the lowest common denominator, 12, and stay unreduced.
  CBeatCounter::MakeCompatible(a, b);
  ExpectFraction(a, 2, 12);
  ExpectFraction(b, 3, 12);
  CBeatCounter c(1, 3);
  c.ChangeDenominator(8);  // 3 does not divide 8: unchanged
  ExpectFraction(c, 1, 3);
  c.ChangeDenominator(12);
  ExpectFraction(c, 4, 12);
}

TEST(BeatCounter, Comparisons) {
  struct Case {
    CBeatCounter a, b;
    // These are codes, not signs: 0 for equal, 1 when a is smaller, 2 when a is greater. A test
    // for a negative result would never find the smaller one.
    int compare;
  } cases[] = {
      {CBeatCounter(1, 2), CBeatCounter(2, 4), 0},
      {CBeatCounter(1, 2), CBeatCounter(64, 128), 0},
      {CBeatCounter(1, 3), CBeatCounter(1, 2), 1},
      {CBeatCounter(3, 4), CBeatCounter(2, 3), 2},
      {CBeatCounter(-1, 1), CBeatCounter(0, 4), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Compare(c.b), c.compare);
    EXPECT_EQ(c.a < c.b, c.compare == 1);
    EXPECT_EQ(c.a > c.b, c.compare == 2);
    EXPECT_EQ(c.a <= c.b, c.compare != 2);
    EXPECT_EQ(c.a >= c.b, c.compare != 1);
    EXPECT_EQ(c.a == c.b, c.compare == 0);
    EXPECT_EQ(c.a != c.b, c.compare != 0);
  }
}

TEST(TimeSig, ComparesAsSignatures) {
  EXPECT_TRUE(CTimeSig(4, 4, true) == CTimeSig(4, 4, false));
  EXPECT_FALSE(CTimeSig(2, 4) == CTimeSig(4, 8));
  // A fourth code, 3, says that the signatures differ without ordering them.
  EXPECT_EQ(CTimeSig(2, 4).Compare(CTimeSig(4, 8)), 3);
  // As lengths, through the fraction, they are equal.
  EXPECT_TRUE(CBeatCounter(CTimeSig(2, 4)) == CBeatCounter(CTimeSig(4, 8)));
  CTimeSig def;
  ExpectFraction(def, 4, 4);
  EXPECT_FALSE(def.IsCommon());
}

TEST(TimeSig, Rationals) {
  struct Case {
    CTimeSig sig;
    int16_t n, d;
  } cases[] = {
      {CTimeSig(4, 4, true), -1, -1},  // common time
      {CTimeSig(2, 2, true), -2, -1},  // cut time
      {CTimeSig(3, 4, true), 3, 4},    // the flag means nothing here
      {CTimeSig(6, 8, false), 6, 8},
      {CTimeSig(4, 4, false), 4, 4},
  };
  for (const Case& c : cases) {
    // Only 4/4 and 2/2 with the flag set become the negative special pairs; other signatures pass
    // their numbers on.
    RATIONAL r = c.sig;
    EXPECT_EQ(r.numerator, c.n);
    EXPECT_EQ(r.denominator, c.d);
  }
  RATIONAL r = CBeatCounter(12, 16);
  EXPECT_EQ(r.numerator, 3);
  EXPECT_EQ(r.denominator, 4);
}

// A RATIONAL holds 16 bits and the fraction 32: values that do not fit are
// refused, never cut to their low bits.
TEST(BeatCounter, RefusesValuesThatDoNotFit) {
  // Takes a callable so that the expression runs inside the try. Another class or reason gives
  // false, and an exception of another type escapes and fails the test.
  auto throwsConsistency = [](auto&& f) {
    try {
      f();
    } catch (const CNiffWriterError& e) {
      return e.GetClass() == ErrorNiffWriter_Class_Consistency && e.GetReason() == 0;
    }
    return false;
  };
  // 40000 is above 32767, the largest signed 16-bit value. In the next case the low 16 bits of
  // 65536 are all zero, so cutting would leave a zero denominator.
  EXPECT_TRUE(throwsConsistency([] { RATIONAL r = CBeatCounter(40000, 1); (void)r; }));
  EXPECT_TRUE(throwsConsistency([] { RATIONAL r = CBeatCounter(1, 65536); (void)r; }));
  EXPECT_TRUE(throwsConsistency([] { RATIONAL r = CTimeSig(70000, 4, false); (void)r; }));
  // Nothing cancels here, and the denominator 4295032832 is too large for 32 bits.
  EXPECT_TRUE(throwsConsistency([] { CBeatCounter(1, 65536) * CBeatCounter(1, 65537); }));
  EXPECT_TRUE(throwsConsistency([] { CBeatCounter(3000000000L, 1); }));
  EXPECT_TRUE(throwsConsistency([] { CBeatCounter(1, 0); }));
  EXPECT_TRUE(throwsConsistency([] { CBeatCounter(1, 2) / 0; }));
  EXPECT_TRUE(throwsConsistency([] { CBeatCounter(1, 2) / CBeatCounter(); }));
  // The largest that fit pass.
  RATIONAL r = CBeatCounter(32767, 32766);
  EXPECT_EQ(r.numerator, 32767);
  // A wide intermediate that reduces back into range is fine.
  ExpectFraction(CBeatCounter(65536, 65537) * CBeatCounter(65537, 65536), 1, 1);
}

TEST(BarInfo, CarriesItsTimeSignature) {
  CBarInfo bar(CTimeSig(6, 8, true));
  CTimeSig t = bar.GetTimeSig();
  ExpectFraction(t, 6, 8);
  // Signature equality ignores the flag, so its survival needs a check of its own.
  EXPECT_TRUE(t.IsCommon());
  CBarInfo copy = bar;
  EXPECT_TRUE(copy.GetTimeSig() == CTimeSig(6, 8));
}
