// The timing of the score model; see Timevoic.h.
#include "Code/Varden/Timevoic.h"

#include <cstring>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Vardentv.h"

namespace {

// The first limit bounds the distinct bar lengths that can be voted on, the second the voices the
// solver may use in a measure.
enum { MAXCANDIDATES = 10, MAXVOICES = 4 };

// A guessed bar length, as a reduced fraction packed in an int, with the number of staves' bars
// that gave it.
struct tsigcandidate {
  int length;
  int votes;
};

// What the solver is told for a measure; the options are indexed by the TVOPT constants. It
// persists between calls: timevoic_dopages sets the voice limit and all four options, while the
// two update calls change just the triplet option and run with the rest as last set.
struct voicespec {
  int duration;
  int maxvoices;
  unsigned char options[4];
};

// The third field is 1 when the signature was printed in the score's first bar and 0 when it was
// guessed or is this default.
timevoic_tsig defaultinittsig = {4, 4, 0};
tsigcandidate tsigcandlist[MAXCANDIDATES];
int noftsigcands;
voicespec timevoicespec = {0, MAXVOICES, {0, 1, 1, 1}};
// Shared working space for one stave or grand staff at a time. Each fillmeasure overwrites it, so
// the solver's answers must be copied back by retrievetimesvoices before the next fill.
tvstem topmeasurestems[VARDENTV_MAXSTEMS], botmeasurestems[VARDENTV_MAXSTEMS];
int topitems[VARDENTV_MAXSTEMS], botitems[VARDENTV_MAXSTEMS];  // the chords' item indices
tvmeasure topmeasure, botmeasure;
// Chords that got no place, summed over the last run: those past a measure's room and those the
// solver left out.
int nofleftout;

int zero() { return makeniffrat(0, 1); }

MScriptStave* stave(const MScriptScore* score, int p, int y, int k) { return &score->pages[p].systems[y].staves[k]; }

// The last signature in the bar wins. A bar without one gives a zeroed record, which usabletsig
// refuses.
MScriptTimeSig findtimesignature(const MScriptBar* bar) {
  MScriptTimeSig t{};
  for (int i = 0; i < bar->nofitems; ++i)
    if (bar->items[i].kind == MSCRIPT_TIMESIG) t = bar->items[i].timesig;
  return t;
}

int usabletsig(const MScriptTimeSig& t) { return t.bottom > 0 && t.top > 0 && t.top <= 32767 && t.bottom <= 32767; }

// The first stave's usable time signature of a bar index, else a zero one.
MScriptTimeSig timesignatureinbar(const MScriptSystem* sys, int bar) {
  // Staves with fewer bars are passed over, so this can run before assignallbartimes has insisted
  // on equal counts. Callers test the answer with usabletsig.
  MScriptTimeSig t{};
  for (int k = 0; k < sys->nofstaves; ++k) {
    if (bar >= sys->staves[k].nofbars) continue;
    t = findtimesignature(&sys->staves[k].bars[bar]);
    if (usabletsig(t)) return t;
  }
  return t;
}

// Chords of one stave's bar as a measure; spec 2 drops printed triplets.
// Answers the number of chords past the measure's room.
int fillmeasure(const MScriptBar* bar, int spec, tvmeasure* m, tvstem* stems, int* items) {
  int n = 0, past = 0;
  for (int i = 0; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord* c = &bar->items[i].chord;
    // Grace notes take no time from the measure, so the solver does not see them; gracevoices and
    // fillintimeslicesfornonchords place them afterwards.
    if (mscrptio_chordisgrace(c)) continue;
    if (n == VARDENTV_MAXSTEMS) {
      ++past;
      continue;
    }
    tvstem* s = &stems[n];
    std::memset(s, 0, sizeof *s);
    s->rest = mscrptio_chordisarest(c) ? 1 : 0;
    s->beamid = c->beam.id;
    // A virtual stem goes in without a direction, so the solver is not held to one;
    // retrievetimesvoices takes back whatever direction it settles on.
    s->stemdir = c->virtualstem ? TVSTEM_NONE : (c->stemup ? TVSTEM_UP : TVSTEM_DOWN);
    // Stem ends and heads share one scale that runs against the note position, with its zero at
    // position 4: position 6 becomes step -2.
    s->stemendstep = 4 - mscrptio_stavertonoteposn(c->flagposn.row);
    s->column = c->flagposn.column;
    s->nofheads = c->nofnotes < VARDENTV_MAXHEADS ? c->nofnotes : VARDENTV_MAXHEADS;
    for (int h = 0; h < s->nofheads; ++h) s->headsteps[h] = 4 - c->notes[h].p;
    s->duration = mscrptio_shapetobasicduration(c);
    // A multi-bar rest's length depends on the time signature, so its shape's duration is scaled
    // by the bar time. initialisetimesvoicesinbar does the same for the chord itself, and the two
    // must agree.
    if (c->notes[0].shape == MultiBarRest && !niffratisimpossible(bar->bartime))
      s->duration = mulniffrats(s->duration, bar->bartime);
    s->tupletid = c->tupletID;
    s->tuplettransform = niffratisimpossible(c->tuplettransform) ? makeniffrat(1, 1) : c->tuplettransform;
    // The printed two-thirds scaling is dropped and the tuplet id with it, so the solver sees
    // plain durations.
    if (spec == 2 && cmpniffrats(s->tuplettransform, maketwothirdsniffrat()) == 0) {
      s->tuplettransform = makeniffrat(1, 1);
      s->tupletid = -1;
    }
    // Set to unplaced, so a chord the solver does not reach cannot carry an old time or voice.
    s->time = impossibleniffrat();
    s->voice = s->timeindex = -1;
    // Remembers which bar item stem n came from; skipped items make the two numberings differ.
    items[n++] = i;
  }
  m->nofstems = n;
  m->stems = stems;
  return past;
}

// A stave and, when it is joined to the one below, that one: a grand staff.
int groupispair(const MScriptSystem* sys, int k) { return sys->staves[k].joinedtobelow && k + 1 < sys->nofstaves; }

// ------------------------------------------------- initial time signature

void accumulatetimesigguesses(const MScriptSystem* sys, int bar) {
  // Each stave votes for itself, so a bar across four staves can add up to four votes.
  for (int k = 0; k < sys->nofstaves; ++k) {
    if (bar >= sys->staves[k].nofbars) continue;
    fillmeasure(&sys->staves[k].bars[bar], 0, &topmeasure, topmeasurestems, topitems);
    int guess = 0;
    if (vardentv_guessmeasureduration(&topmeasure, &guess) != 0) continue;
    if (niffratisimpossible(guess) || cmpniffrats(guess, makeniffrat(1, 16)) < 0) continue;
    // Reduced first so that equal lengths share one entry: 2/4 and 4/8 both count as 1/2. A bottom
    // that is not a power of two up to 32, such as 5/12 from a broken triplet, cannot be a
    // signature and is dropped.
    guess = niffratreduce(guess);
    const int d = getniffratbottom(guess);
    if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16 && d != 32) continue;
    int c = 0;
    while (c < noftsigcands && cmpniffrats(tsigcandlist[c].length, guess) != 0) ++c;
    if (c < noftsigcands) {
      ++tsigcandlist[c].votes;
    } else if (noftsigcands < MAXCANDIDATES) {
      // Once the list is full a new length is ignored, but lengths already in it go on collecting
      // votes.
      tsigcandlist[noftsigcands++] = {guess, 1};
    }
  }
}

timevoic_tsig mostcommontimesigguess() {
  if (noftsigcands == 0) return {4, 4, 0};
  int best = 0;
  // The strict comparison leaves a tie with the length that was met first.
  for (int c = 1; c < noftsigcands; ++c)
    if (tsigcandlist[c].votes > tsigcandlist[best].votes) best = c;
  const int r = niffratreduce(tsigcandlist[best].length);
  int top = getniffrattop(r), bottom = getniffratbottom(r);
  // A reduced length in whole notes needs a printable form: 1/1 becomes 4/4 and 3/1 becomes 6/2,
  // while 3/4 stands as it is.
  if (bottom == 1) {
    if (top == 1) {
      top = 4;
      bottom = 4;
    } else {
      top *= 2;
      bottom = 2;
    }
  } else if (top == 2 && bottom == 2) {
    top = bottom = 4;
  }
  return {top, bottom, 0};
}

void guessinitialtimesig(const MScriptScore* score) {
  tm_insist(score->nofpages > 0 && score->pages[0].nofsystems > 0);
  const MScriptTimeSig first = timesignatureinbar(&score->pages[0].systems[0], 0);
  // A signature printed in the very first bar settles the matter without a vote.
  if (usabletsig(first)) {
    defaultinittsig = {first.top, first.bottom, 1};
    return;
  }
  noftsigcands = 0;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem* sys = &score->pages[p].systems[y];
      // The bar loop below reads stave 0, so a system without staves must be passed over.
      if (sys->nofstaves == 0) continue;
      for (int b = 0; b < sys->staves[0].nofbars; ++b) {
        // Bars from the first printed signature onwards follow that signature and say nothing
        // about the opening, so the voting stops here.
        if (usabletsig(timesignatureinbar(sys, b))) {
          defaultinittsig = mostcommontimesigguess();
          return;
        }
        accumulatetimesigguesses(sys, b);
      }
    }
  defaultinittsig = mostcommontimesigguess();
}

// Writes the nominal length into each stave's bar. The current time runs on across systems and
// pages, which is why even an update of one bar has to run this over the whole score.
void assignallbartimes(const MScriptScore* score) {
  guessinitialtimesig(score);
  int current = makeniffrat(defaultinittsig.top, defaultinittsig.bottom);
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem* sys = &score->pages[p].systems[y];
      tm_insist(sys->nofstaves > 0 && sys->staves[0].nofbars > 0);
      for (int k = 1; k < sys->nofstaves; ++k) tm_insist(sys->staves[k].nofbars == sys->staves[0].nofbars);
      for (int b = 0; b < sys->staves[0].nofbars; ++b) {
        // Goes from the bottom stave up and stops at the first usable signature, so the lowest
        // stave decides when staves disagree.
        for (int k = sys->nofstaves - 1; k >= 0; --k) {
          const MScriptTimeSig t = findtimesignature(&sys->staves[k].bars[b]);
          if (usabletsig(t)) {
            current = makeniffrat(t.top, t.bottom);
            break;
          }
        }
        // Applied to all staves, so a signature read on one stave also serves those where it is
        // missing.
        for (int k = 0; k < sys->nofstaves; ++k) sys->staves[k].bars[b].bartime = current;
      }
    }
}

// ------------------------------------------------------------ bar lengths

int barhaspartialstart(const MScriptScore* score, int p, int y, int b) {
  // A bar may start partway through when the barline before it is not a normal one. The first bar
  // of the score also counts, since it may be a pick-up.
  const MScriptSystem* sys = &score->pages[p].systems[y];
  tm_insist(sys->nofstaves > 0 && sys->staves[0].nofbars > 0);
  if (b > 0) return !mscrptio_barlinenormal(&sys->staves[0].bars[b - 1]);
  // The last bar of the system before (across a page's start).
  int pp = p, yy = y - 1;
  // A page without systems leaves yy at -1, so the loop goes on to the page before it. Running out
  // of pages means there is no earlier bar.
  while (yy < 0) {
    if (--pp < 0) return 1;
    yy = score->pages[pp].nofsystems - 1;
  }
  const MScriptSystem* prev = &score->pages[pp].systems[yy];
  tm_insist(prev->nofstaves > 0 && prev->staves[0].nofbars > 0);
  return !mscrptio_barlinenormal(&prev->staves[0].bars[prev->staves[0].nofbars - 1]);
}

// Gives the bar's real length: the nominal time for an ordinary bar, the sum of its bars for a
// multi-bar rest, or the longest guess where the bar may be partial. Working measures are
// overwritten here, so the caller must fill its own afterwards.
int findactualbartime(const MScriptScore* score, int p, int y, int b) {
  const MScriptSystem* sys = &score->pages[p].systems[y];
  const int nominal = sys->staves[0].bars[b].bartime;
  int mmrest = 0;
  for (int k = 0; k < sys->nofstaves; ++k) {
    const MScriptBar* bar = &sys->staves[k].bars[b];
    for (int i = 0; i < bar->nofitems; ++i)
      if (bar->items[i].kind == MSCRIPT_CHORD && bar->items[i].chord.notes[0].shape == MultiBarRest)
        mmrest = bar->items[i].chord.nofmmrestbars;
  }
  // A rest of 5 bars in 3/4 makes the bar 15/4 long.
  if (mmrest > 0) return mulniffrats(makeniffratfromint(mmrest), nominal);
  const int partial = barhaspartialstart(score, p, y, b);
  int running = zero();
  for (int k = 0; k < sys->nofstaves; ++k) {
    const int pair = groupispair(sys, k);
    const MScriptBar* top = &sys->staves[k].bars[b];
    // A guess is needed when either end of the bar could cut it short; between normal barlines the
    // nominal time is taken on trust.
    if (partial || !mscrptio_barlinenormal(top)) {
      int guess = zero();
      fillmeasure(top, 0, &topmeasure, topmeasurestems, topitems);
      int ok;
      if (pair) {
        fillmeasure(&sys->staves[k + 1].bars[b], 0, &botmeasure, botmeasurestems, botitems);
        ok = vardentv_gs_guesspartialtime(&topmeasure, &botmeasure, nominal, &guess);
      } else {
        ok = vardentv_guesspartialtime(&topmeasure, nominal, &guess);
      }
      // A failed guess is ignored and the longest good one kept, because a stave with missing
      // notes reads too short.
      if (ok == 0 && cmpniffrats(guess, running) > 0) running = guess;
    } else {
      running = nominal;
    }
    if (pair) ++k;
  }
  // The nominal time is a ceiling: in 4/4, guesses of 1/4 and 1/2 give 1/2, while a guess of 5/4
  // gives 4/4.
  return cmpniffrats(running, nominal) > 0 ? nominal : running;
}

// -------------------------------------------------------------- one bar

void initialisetimesvoicesinbar(MScriptBar* bar, int spec) {
  // Clears the results of an earlier run. With spec 2 the triplet marks are removed from the
  // score's own chords, so a later run with another spec will not find them.
  for (int i = 0; i < bar->nofitems; ++i) {
    MScriptBarItem* it = &bar->items[i];
    switch (it->kind) {
      case MSCRIPT_CHORD: {
        MScriptChord* c = &it->chord;
        c->time = impossibleniffrat();
        c->basicduration = mscrptio_shapetobasicduration(c);
        if (c->notes[0].shape == MultiBarRest && !niffratisimpossible(bar->bartime))
          c->basicduration = mulniffrats(c->basicduration, bar->bartime);
        c->voiceID = c->timeindex = -1;
        if (niffratisimpossible(c->tuplettransform)) c->tuplettransform = makeniffrat(1, 1);
        if (spec == 2 && cmpniffrats(c->tuplettransform, maketwothirdsniffrat()) == 0) {
          c->tuplettransform = makeniffrat(1, 1);
          c->tupletID = -1;
        }
        break;
      }
      case MSCRIPT_CLEF: it->clef.timeslice = impossibleniffrat(); break;
      case MSCRIPT_KEYSIG: it->keysig.timeslice = impossibleniffrat(); break;
      case MSCRIPT_TIMESIG: it->timesig.timeslice = impossibleniffrat(); break;
      default: it->barline.timeslice = impossibleniffrat(); break;
    }
  }
}

// Copies the answers back through the item list made by the same fillmeasure call; a mismatched
// list would write to the wrong chords. Chords past the measure's room are not touched and keep
// their reset values.
void retrievetimesvoices(MScriptBar* bar, const tvmeasure* m, const int* items) {
  for (int n = 0; n < m->nofstems; ++n) {
    const tvstem* s = &m->stems[n];
    MScriptChord* c = &bar->items[items[n]].chord;
    c->time = s->time;
    c->voiceID = s->voice;
    c->timeindex = s->timeindex;
    c->tupletID = s->tupletid;
    c->tuplettransform = s->tuplettransform;
    // Just the virtual stems take a direction from the solver; a stem seen on the page keeps its
    // own.
    if (c->virtualstem && !mscrptio_chordisarest(c)) {
      if (s->stemdir == TVSTEM_UP) c->stemup = 1;
      if (s->stemdir == TVSTEM_DOWN) c->stemup = 0;
    }
    // A semibreve rest can stand for a whole bar of any length, so it takes the duration the
    // solver used rather than that of its shape.
    if (c->notes[0].shape == SBreveRest) c->basicduration = s->duration;
  }
}

int chordisvoiced(const MScriptChord* c) {
  return !mscrptio_chordisarest(c) && !mscrptio_chordisgrace(c) && c->voiceID >= 0 && !niffratisimpossible(c->time);
}

// Looks right first, since a grace note leads into the chord it decorates: p is the next voiced
// chord and q a later one sounding at the same time. If nothing voiced follows, the nearest voiced
// chord to the left serves, and failing that the answer is -1.
int voiceIDforgrace(const MScriptBar* bar, int at) {
  const MScriptChord* g = &bar->items[at].chord;
  const MScriptChord *p = nullptr, *q = nullptr, *r = nullptr;
  for (int i = at + 1; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD || !chordisvoiced(&bar->items[i].chord)) continue;
    const MScriptChord* c = &bar->items[i].chord;
    if (p == nullptr) {
      p = c;
    } else if (cmpniffrats(c->time, p->time) == 0) {
      q = c;
      break;
    }
  }
  for (int i = at - 1; i >= 0 && r == nullptr; --i)
    if (bar->items[i].kind == MSCRIPT_CHORD && chordisvoiced(&bar->items[i].chord)) r = &bar->items[i].chord;
  if (p != nullptr && q == nullptr) return p->voiceID;
  // Between two simultaneous chords the stem direction decides. A grace note with its stem up,
  // before p down and q up, takes q's voice; where this does not single out q, p wins.
  if (p != nullptr) return (g->stemup != p->stemup && g->stemup == q->stemup) ? q->voiceID : p->voiceID;
  return r != nullptr ? r->voiceID : -1;
}

int itemcolumn(const MScriptBarItem* it) {
  switch (it->kind) {
    case MSCRIPT_CHORD: return mscrptio_xposnofchordforcmp(&it->chord);
    case MSCRIPT_CLEF: return it->clef.centre.column;
    case MSCRIPT_KEYSIG: return it->keysig.centre.column;
    case MSCRIPT_TIMESIG: return it->timesig.centre.column;
    default: return it->barline.leftlinex;
  }
}

// Turns a column into a time by taking the smaller of two bounds: the latest end among chords to
// the left and the earliest start among chords to the right. If the left ones end at 1/4 and 1/2
// and the next starts at 1/4, the answer is 1/4. A chord exactly at x gives neither bound, and
// with nothing to the right the bar time is the limit.
int findtimeofxfromchords(const MScriptBar* bar, int x) {
  int latestend = zero(), earliest = bar->bartime;
  for (int i = 0; i < bar->nofitems; ++i) {
    if (bar->items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord* c = &bar->items[i].chord;
    if (mscrptio_chordisgrace(c) || niffratisimpossible(c->time)) continue;
    const int col = mscrptio_xposnofchordforcmp(c);
    if (col < x) {
      const int end = addniffrats(c->time, mscrptio_chordduration(c));
      if (cmpniffrats(end, latestend) > 0) latestend = end;
    } else if (col > x && cmpniffrats(c->time, earliest) < 0) {
      earliest = c->time;
    }
  }
  return cmpniffrats(latestend, earliest) > 0 ? earliest : latestend;
}

// Needs the ordinary chords' times in place. Grace chords get theirs here too, and as
// findtimeofxfromchords skips them, the order of the items does not affect the result.
void fillintimeslicesfornonchords(MScriptBar* bar, int actual) {
  for (int i = 0; i < bar->nofitems; ++i) {
    MScriptBarItem* it = &bar->items[i];
    if (it->kind == MSCRIPT_BARLINE) continue;
    if (it->kind == MSCRIPT_CHORD && !mscrptio_chordisgrace(&it->chord)) continue;
    const int t = findtimeofxfromchords(bar, itemcolumn(it));
    switch (it->kind) {
      case MSCRIPT_CHORD: it->chord.time = t; break;
      case MSCRIPT_CLEF: it->clef.timeslice = t; break;
      case MSCRIPT_KEYSIG: it->keysig.timeslice = t; break;
      default: it->timesig.timeslice = t; break;
    }
  }
  // The closing barline takes the bar's actual end rather than a time read from its column. A
  // barline elsewhere in the bar keeps the impossible time it was reset to.
  tm_insist(bar->nofitems > 0 && bar->items[bar->nofitems - 1].kind == MSCRIPT_BARLINE);
  bar->items[bar->nofitems - 1].barline.timeslice = actual;
}

// Runs after retrievetimesvoices, because it borrows voices from chords that have already been
// placed.
void gracevoices(MScriptBar* bar) {
  for (int i = 0; i < bar->nofitems; ++i)
    if (bar->items[i].kind == MSCRIPT_CHORD && mscrptio_chordisgrace(&bar->items[i].chord))
      bar->items[i].chord.voiceID = voiceIDforgrace(bar, i);
}

// A stave's bar is marked ok when its chords are all placed and fill the time. The test depends on
// whether the bar is shorter than its nominal time, and a multi-bar rest on any stave passes the
// whole bar.
void fillinbarokflags(MScriptSystem* sys, int b, int actual) {
  int mmrest = 0, isshort = 0;
  for (int k = 0; k < sys->nofstaves; ++k) {
    const MScriptBar* bar = &sys->staves[k].bars[b];
    if (cmpniffrats(bar->bartime, actual) > 0) isshort = 1;
    for (int i = 0; i < bar->nofitems; ++i)
      if (bar->items[i].kind == MSCRIPT_CHORD && bar->items[i].chord.notes[0].shape == MultiBarRest &&
          !mscrptio_chordisgrace(&bar->items[i].chord))
        mmrest = 1;
  }
  int clear = 0;
  for (int k = 0; k < sys->nofstaves; ++k) {
    MScriptBar* bar = &sys->staves[k].bars[b];
    if (mmrest) {
      bar->barok = 1;
      continue;
    }
    int complete = 1, end = zero();
    for (int i = 0; i < bar->nofitems; ++i) {
      if (bar->items[i].kind != MSCRIPT_CHORD) continue;
      const MScriptChord* c = &bar->items[i].chord;
      if (mscrptio_chordisgrace(c)) continue;
      // One unplaced chord spoils the stave, but the loop goes on so that the end of the placed
      // ones is still known.
      if (c->voiceID < 0 || niffratisimpossible(c->time)) {
        complete = 0;
        continue;
      }
      const int e = addniffrats(c->time, mscrptio_chordduration(c));
      if (cmpniffrats(e, end) > 0) end = e;
    }
    if (isshort) {
      bar->barok = complete ? 1 : 0;
      // In a short bar the length was itself guessed, so the staves must confirm it exactly. With
      // an actual length of 1/4, a stave ending at 1/2 shows the guess was wrong for all of them.
      // Invented staves have no say.
      if (!sys->staves[k].invented && cmpniffrats(end, actual) != 0) clear = 1;
    } else {
      // At full length a stave may run past the end but not stop before it: in 4/4, an end of 3/4
      // fails and 5/4 passes.
      bar->barok = complete && cmpniffrats(end, actual) >= 0 ? 1 : 0;
    }
  }
  // Done after the loop because staves marked ok before the disagreement was found must be cleared
  // as well.
  if (clear)
    for (int k = 0; k < sys->nofstaves; ++k) sys->staves[k].bars[b].barok = 0;
}

void dobartimevoices(MScriptScore* score, int p, int y, int b, int spec) {
  MScriptSystem* sys = &score->pages[p].systems[y];
  // All staves are reset before the length is worked out. findactualbartime fills its measures
  // with spec 0, so under spec 2 it sees plain durations just because the triplet marks have been
  // removed here.
  for (int k = 0; k < sys->nofstaves; ++k) initialisetimesvoicesinbar(&sys->staves[k].bars[b], spec);
  const int actual = findactualbartime(score, p, y, b);
  timevoicespec.duration = actual;
  for (int k = 0; k < sys->nofstaves; ++k) {
    const int pair = groupispair(sys, k);
    MScriptBar* top = &sys->staves[k].bars[b];
    // Filled afresh, since findactualbartime may have left another stave in the same working
    // measure.
    nofleftout += fillmeasure(top, spec, &topmeasure, topmeasurestems, topitems);
    if (pair) {
      MScriptBar* bot = &sys->staves[k + 1].bars[b];
      nofleftout += fillmeasure(bot, spec, &botmeasure, botmeasurestems, botitems);
      vardentv_dograndstaffmeasure(&topmeasure, &botmeasure, actual, timevoicespec.maxvoices, timevoicespec.options);
      nofleftout += vardentv_nofleftout();
      retrievetimesvoices(top, &topmeasure, topitems);
      retrievetimesvoices(bot, &botmeasure, botitems);
    } else {
      vardentv_dosinglemeasure(&topmeasure, actual, timevoicespec.maxvoices, timevoicespec.options);
      nofleftout += vardentv_nofleftout();
      retrievetimesvoices(top, &topmeasure, topitems);
    }
    for (int j = k; j <= k + pair; ++j) {
      MScriptBar* bar = &sys->staves[j].bars[b];
      // The solver's answers are in the chords by now; grace notes and the other items are fitted
      // around them.
      gracevoices(bar);
      fillintimeslicesfornonchords(bar, actual);
    }
    // The lower stave of a grand staff was solved with the upper one and must not be solved again
    // alone.
    if (pair) ++k;
  }
  fillinbarokflags(sys, b, actual);
}

// Specs 1 and 2 both let the solver look for triplets; spec 2 also discards the printed ones
// first, in the two fill and reset functions.
void setspec(int spec) { timevoicespec.options[TVOPT_TRIPLETS] = spec == 1 || spec == 2 ? 1 : 0; }

}  // namespace

void timevoic_doscore(MScriptScore* score, int spec) { timevoic_dopages(score, 0, score->nofpages, spec); }

void timevoic_dopages(MScriptScore* score, int firstpage, int endpage, int spec) {
  nofleftout = 0;
  // Covers the whole score even when a few pages are asked for, as their time may come from an
  // earlier signature.
  assignallbartimes(score);
  timevoicespec.maxvoices = MAXVOICES;
  setspec(spec);
  timevoicespec.options[TVOPT_PARTIAL] = config_partialvoices() ? 1 : 0;
  timevoicespec.options[TVOPT_OPTIMISTIC] = config_optimistic() ? 1 : 0;
  timevoicespec.options[TVOPT_OVERSPILL] = config_allowoverspill() ? 1 : 0;
  // The end page is exclusive and is cut to the score's length.
  for (int p = firstpage; p < endpage && p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y)
      for (int b = 0; b < stave(score, p, y, 0)->nofbars; ++b) dobartimevoices(score, p, y, b, spec);
}

// Redoes one bar from the chords as they now stand, with the triplet search off. Other bars keep
// their voices, though their nominal times are refreshed.
void timevoic_updatebar(MScriptScore* score, int page, int system, int bar) {
  nofleftout = 0;
  assignallbartimes(score);
  timevoicespec.options[TVOPT_TRIPLETS] = 0;
  dobartimevoices(score, page, system, bar, 0);
}

// For a change that affects what follows, such as a new time signature: the given system and bar
// apply to the starting page, and later pages and systems are done from their first bar.
void timevoic_updatefrombar(MScriptScore* score, int page, int system, int bar, int spec) {
  nofleftout = 0;
  assignallbartimes(score);
  setspec(spec);
  for (int p = page; p < score->nofpages; ++p)
    for (int y = p == page ? system : 0; y < score->pages[p].nofsystems; ++y)
      for (int b = (p == page && y == system) ? bar : 0; b < stave(score, p, y, 0)->nofbars; ++b)
        dobartimevoices(score, p, y, b, spec);
}

// Tests the barlines at both ends without guessing a length, so it tells where findactualbartime
// might shorten a bar, not that it did.
int timevoic_barmaybepartial(const MScriptScore* score, int page, int system, int bar) {
  const MScriptStave* s = stave(score, page, system, 0);
  tm_insist(bar >= 0 && bar < s->nofbars);
  return !mscrptio_barlinenormal(&s->bars[bar]) || barhaspartialstart(score, page, system, bar);
}

// The answer is the one set by the last run over a score, or an unprinted 4/4 before any run.
timevoic_tsig timevoic_getinitialtsig() { return defaultinittsig; }

// The count starts again with each scoring or update call, so after timevoic_updatebar it covers
// that one bar.
int timevoic_nofleftout() { return nofleftout; }

void timevoic_tidyup() {}
