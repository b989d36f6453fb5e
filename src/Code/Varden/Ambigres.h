// ambigres: resolving the ambiguities between the candidates of the graph.
//
// Probabilities: a candidate's comparable cost c (1024 as likely false as
// true) and its size weight W give its base probability W / (W^(c/1024) +
// W); the joints of the graph raise it to a contextual probability (each
// neighbour counted with its base probability), clamped to
// 0.0001..0.9999.
//
// Deletion checks remove candidates that have lost the company they need
// (a stem without a head at an end, a beam without stems, ...) until
// nothing changes. Overlap removal judges every overlap and conflict,
// deletes the most certain losers (never two in one neighbourhood per
// pass) and repeats until no clash is left; rejection then deletes every
// candidate below one half. Of two candidates equally probable (as two very
// sure ones are once clamped), the one of lower base probability loses;
// remaining ties go by MusicObjectIndex and record order.
#ifndef TALLOWMERE_CODE_VARDEN_AMBIGRES_H
#define TALLOWMERE_CODE_VARDEN_AMBIGRES_H

int ambigres_compcostfrommoi(int type, int index);
// e^(4 ((w / S) (h / S))^0.25), S the dominant spacing in whole pixels.
double ambigres_weightfromsize(int width, int height);
double ambigres_weightfrommoi(int type, int index);
double ambigres_ptruefromcostweight(int cost, double weight);
double ambigres_ptruefrombbox(int cost, int left, int top, int right, int bottom);
// p raised by one neighbour of probability q joined with weight w, and by
// two (a missing one is q 0, w 1024).
double ambigres_contextualprob(double p, double q, int w);
double ambigres_twicecontextualprob(double p, double q1, int w1, double q2, int w2);
double ambigres_baseptrue(int type, int index);
double ambigres_contextualptrue(int vertex);

// The deletion checks until stable; removeobjects also takes each deleted
// object out of its owner's list.
void ambigres_needsdeletion(int removeobjects);
// Erases the accepted lines and noteheads from the page image.
void ambigres_copyeraseoflnh();
void ambigres_overlapremoval(int removeobjects);
void ambigres_rejectremoval();
// The last step of a page's resolution: stems through two voices are cut
// between them, heads shared by an up-stem and a down-stem go to one of
// them, removal runs with the two-voice rules, and each breve or semibreve
// symbol that no notehead covers becomes a notehead.
void ambigres_fixtwovoiceclumps();
void ambigres_settwovoice(int twovoice);
void ambigres_tidyup();

// What the page's resolution did, for reports.
enum {
  AMBIGRES_BYSTEM,
  AMBIGRES_BYHEAD,
  AMBIGRES_BYBEAM,
  AMBIGRES_BYLEDGER,
  AMBIGRES_BYREPEATDOT,
  AMBIGRES_BYAUGDOT,
  AMBIGRES_BYEXPRESSION,
  AMBIGRES_BYFLAG,
  AMBIGRES_BYOVERLAP,  // a losing candidate of overlap removal
  AMBIGRES_BYJOINT,    // a losing joint (edges, not candidates)
  AMBIGRES_BYREJECTION,
  AMBIGRES_NOFCHECKS,
};
int ambigres_nofdeletions(int check);
const char* ambigres_checkname(int check);
int ambigres_nofremovalpasses();
// The check that deleted the vertex (-1 none) and, for a loser of overlap
// removal, the vertex it lost to (-1 none).
int ambigres_deletioncheck(int vertex);
int ambigres_deletionwinner(int vertex);

#endif
