// intmath: integer and fixed-point maths of the engine.
//
// Fixed point: v / 1024 (10 fraction bits) for spacings, positions and
// thicknesses; v / 2^20 for the argument and result of intlog and
// intnegexp. Angles: intatan2 in 1/1024 radian (-3217..3217),
// intatan2deg100 in 1/100 degree, intsin2pi in 1/2^20 of a turn, intsin in
// radians x 2^20. Tables are built by intmath_init (the functions that use
// them build them first when nobody has).
//
// Rationals (the score's time values) pack into one int32: numerator in the
// low 16 bits (signed), denominator in the high 16 (1..32767). 0, or any
// value with denominator 0, is the impossible rational of an unset time.
// Results that would leave 0..32767 are failed checks.
//
// Sums of ints and of their products are kept in 64-bit integers and turned
// into doubles at the end; line fits follow from them.
#ifndef TALLOWMERE_CODE_VARDEN_INTMATH_H
#define TALLOWMERE_CODE_VARDEN_INTMATH_H

#include <cstdint>

void intmath_init();

int nearestint(double x);  // halves away from zero; clamped to the int range
int idiv(int a, int b);    // a / b to the nearest, halves away from zero
int imin(int a, int b);
int imax(int a, int b);
void makeatleast(int lo, int* v);
void makeatmost(int* v, int hi);
void makeinrange(int lo, int* v, int hi);  // failed check when hi < lo
int fxdpttoint(int v);                      // (v + 512) >> 10
int intsqrt(int n);                         // rounded; 0 for n <= 0
int euclideandistance(int dx, int dy);
int findgcd(int a, int b);  // a, b >= 0; gcd(a, 0) = a
int lowestcommonmultiple(int a, int b);

int intatan2(int y, int x);        // 0 for (0, 0)
int intatan2deg100(int y, int x);  // 0 for (0, 0)
int intlog(uint32_t a);            // INT32_MIN for 0
uint32_t intnegexp(uint32_t a);
int intsin2pi(int a);
int intcos2pi(int a);
int intsin(int a);
int intcos(int a);
int piecewiselinear(const int* xs, const int* ys, int n, int x);

int intargmaxfirst(const int* values, int lo, int hi);
int intargmaxlast(const int* values, int lo, int hi);
int ucharargmax(const unsigned char* values, int lo, int hi);
int parabolicargmax(const int* values, int lo, int hi);
void suppressnonmaxima(int* dst, const int* src, int n, int w);
int weedout(void* records, int n, int size, int (*predicate)(const void* record));

int makeniffrat(int numerator, int denominator);
int makeniffratfromint(int n);
int maketwothirdsniffrat();
int impossibleniffrat();
int niffratisimpossible(int r);
int getniffrattop(int r);
int getniffratbottom(int r);
int niffratfromlongs(int numerator, int denominator);
int niffratreduce(int r);
int addniffrats(int r1, int r2);
int subniffrats(int r1, int r2);
int mulniffrats(int r1, int r2);
int cmpniffrats(int r1, int r2);

struct linefit {
  double squarederror;
  double slope;
  double intercept;
  int32_t count;
};

double intsumofarray(const int* x, int n);
double intrepeatssumofarray(const int* x, const int* w, int n);
double intcovariancesum(const int* x, const int* y, int n);
double intrepeatscovariancesum(const int* x, const int* y, const int* w, int n);
// Least-squares line y = slope x + intercept; the squared error is the sum
// of the squared vertical residuals. n >= 1 (failed check otherwise); all x
// equal (n > 1) gives an infinite or NaN slope, as the division does.
linefit squareerrorforlinefit(const int* x, const int* y, int n);
linefit repeatssquareerrorforlinefit(const int* x, const int* y, const int* w, int n);
linefit squareerrorforpoints(const int* x, int n);

// The tables, for tests and for modules that read them directly.
extern int logtable[257];
extern int negexp2table[513];
extern int atn2048tab[1025];
extern int atanmyunitstab[1025];
extern int sin2pitable[1025];
extern int sintable[1610];

#endif
