// joints: whether two candidate objects fit together as parts of one piece
// of notation (a head on a stem, a beam on a stem, a dot after a note ...),
// where on each they meet and how well.
//
// A joint carries a direction code on each object (0: no joint) and a
// weight of 10 to 1024, lower better; the null joint is 0, 0, 1024. The
// crossing tests answer -1, -1, -1 when a notehead's or rest's horizontal
// piece crosses a stem or barline. Tolerances are percentages of a stave
// spacing in whole pixels, never below one pixel, so that a page of small
// spacing keeps every tolerance positive.
//
// The tests that take indices read the owners' lists (noteheads, stems,
// beams, ledger lines, barlines, fixed-size symbols); the geometric forms
// underneath take the objects as plain records.
#ifndef TALLOWMERE_CODE_VARDEN_JOINTS_H
#define TALLOWMERE_CODE_VARDEN_JOINTS_H

#include <cstdint>

struct joint {
  int16_t first;   // direction code on the first object, 0 none
  int16_t second;  // on the second
  int32_t weight;  // 10..1024 for a joint, lower better
};

struct joints_head {
  int row;    // centre row
  int left;   // first column
  int right;  // one past the last
  int stave;
  int type;  // the notehead finder's head type
};

struct joints_stem {
  int toprow, topcol, botrow, botcol;
};

struct joints_beam {
  int leftrow, leftcol, rightrow, rightcol;
};

struct joints_box {
  int left, top, right, bottom;
};

struct joints_lline {
  int row, left, right, stave, pitchposn;
};

joint joints_makenulljoint();
int joints_exists(joint j);

// W(o1, t1, o2, t2): 1025 (no joint) when an offset reaches its tolerance's
// bound, else the perfect-fit weight over the product of the two margins'
// shares, clamped to 10..1024. A tolerance of 0 or less is a failed check.
int joints_weightfrompixeldist(int o1, int t1, int o2, int t2);
// The gap measure from a to b with horizontal factor k (2.0: too far).
double joints_pointtostemgap(int arow, int acol, int brow, int bcol, double k);
int joints_stemweightfromgap(double m);

// Notehead - stem: head 4 (stem at its left) or 6 (at its right); stem 9,
// 10 or 11 (head at the top, bottom or between).
joint joints_headstemgeom(const joints_head* h, const joints_stem* s);
joint joints_headstem(int head, int stem);
joint joints_headstemposn(int head, int toprow, int topcol, int botrow, int botcol);
// Beam - stem: beam 4 (left end), 6 (right end) or 11 (inside); stem 1, 3
// or 11 by where on it the beam meets.
joint joints_beamstemgeom(const joints_beam* b, const joints_stem* s);
joint joints_beamstem(int beam, int stem);
joint joints_beamstemposn(int beam, int toprow, int topcol, int botrow, int botcol);
int joints_stemendcode(int row, const joints_stem* s);

joint joints_flagstemgeom(int code, const joints_box* flag, const joints_stem* s);
joint joints_flagstem(int flag, int stem);
joint joints_accidheadgeom(int focus, const joints_box* accid, const joints_head* h);
joint joints_accidhead(int accid, int head);
joint joints_augdotheadgeom(const joints_box* dot, const joints_head* h);
joint joints_augdothead(int dot, int head);
joint joints_augdotrestgeom(const joints_box* dot, const joints_box* rest);
joint joints_augdotrest(int dot, int rest);
joint joints_exprstemgeom(int code, const joints_box* mark, const joints_stem* s);
joint joints_exprstem(int mark, int stem);
joint joints_exprheadgeom(int code, const joints_box* mark, const joints_head* h);
joint joints_exprhead(int mark, int head);
joint joints_repdotrepdotgeom(const joints_box* a, const joints_box* b);
joint joints_repdotrepdot(int a, int b);
// The barline by its end columns and width (1/1024 px).
joint joints_repdotbarlgeom(const joints_box* dot, int topcol, int botcol, int width);
joint joints_repdotbarl(int dot, int barline);
// Whether a key signature whose first accidental (sharp or flat) stands at
// position p fits a clef (80 treble, 81 bass, 82 C at reference position r).
int joints_clefmatcheskeysig(int clef, int r, int sharp, int p);
joint joints_ksigclefposn(int ksigstave, int ksigleft, int sharp, int firstposn, int clefstave, int clefright,
                          int clef, int clefposn);
joint joints_llinellinegeom(const joints_lline* a, const joints_lline* b);
joint joints_llinelline(int a, int b);
joint joints_llineheadgeom(const joints_lline* l, const joints_head* h);
joint joints_llinehead(int lline, int head);

// Crossings of a horizontal piece (row, left..right inclusive).
joint joints_hlinevertolap(int row, int left, int right, const joints_stem* v);
joint joints_hlinestemolap(int row, int left, int right, int stem);
joint joints_hlinebarlolap(int row, int left, int right, int barline);

#endif
