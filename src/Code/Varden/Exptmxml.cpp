// The MusicXML writers' document, parts and measures; see Exptmxml.h.
//
//   exptmxml_mscripttofile   divisions, the stave-to-part map, the state's
//                            resets, the temporary file and its rename
//   writepart                the measures of a part: zero-time bars share a
//                            measure, fictitious bars take no number, a
//                            multi-bar rest takes one number a bar
//   writebarforpart          one measure: breaks (1.1: the print element),
//                            forward repeat, ending start, attributes, the
//                            staves' bars, ending stop
//   writebardata             the walk over a stave's bar with the running
//                            time in divisions
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Code/Varden/Config.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptmxml.h"
#include "Code/Varden/Exptmxmli.h"
#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"

// Writes a prepared score as a partwise MusicXML 1.0 or 1.1 document, part by part and measure by
// measure. The entry point points mx at the state of the requested version, and the writers below
// read divisions, layout and stream from there, so two exports cannot run at once. Divisions, the
// stave-to-part map and the layout must be set before the first element goes out. Within a
// measure, the leading clefs, keys and time signatures are gathered first, and the bar walk then
// skips them. Write failures collect in the state and are judged once, before the temporary file
// is renamed.
mxmlstate* mx = nullptr;

namespace {

// Serves both as the ceiling for the common denominator and as the divisions value used when that
// ceiling is passed.
enum { MAXDIVISIONS = 16384 };
// Whether writebarforpart writes both measure tags, only the opening one or only the closing one.
// An open-only call must be followed by a close-only call, or the measure element stays
// unbalanced.
enum { MODE_WHOLE = 0, MODE_OPENONLY = 1, MODE_CLOSEONLY = 2 };

mxmlstate mxml10state, mxml11state;
// Negative means nothing was asked for, so the configured option decides; 0 and 1 override it
// until exptmxml_setbreaks is called again.
int systembreaksasked = -1, pagebreaksasked = -1;
int firstpartmeasures = 0;

const char kSystemId[] = "http://www.musicxml.org/dtds/partwise.dtd";

// ------------------------------------------------------------ divisions

int divisionrequiredforbar(const MScriptBar& bar, int running) {
  // Extends the running least common multiple by the denominator of each chord's duration. With
  // running 8 and a chord of 1/12, the gcd is 4 and the result 8 / 4 * 12 = 24. Chords with an
  // impossible duration or tuplet ratio add nothing.
  for (int i = 0; i < bar.nofitems; ++i) {
    if (bar.items[i].kind != MSCRIPT_CHORD) continue;
    const MScriptChord& c = bar.items[i].chord;
    if (niffratisimpossible(c.basicduration) || niffratisimpossible(c.tuplettransform)) continue;
    const int d = niffratreduce(mscrptio_chordduration(&c));
    const int den = getniffratbottom(d);
    if (den <= 0) continue;
    // Dividing before multiplying, in 64 bits, keeps the product from overflowing before the range
    // test sees it. The -1 tells the caller that no usable common denominator exists.
    const long long l = (long long)running / findgcd(running, den) * den;
    if (l < 1 || l > MAXDIVISIONS) return -1;
    running = int(l);
  }
  return running;
}

// The result is the number of divisions in a quarter note, while the multiple found is a
// denominator of whole notes. A score without chords gives 1.
int divisionrequiredforscore(const MScriptScore* score) {
  int l = 1;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int k = 0; k < sys.nofstaves; ++k)
        for (int b = 0; b < sys.staves[k].nofbars; ++b) {
          l = divisionrequiredforbar(sys.staves[k].bars[b], l);
          // The search stops at once, because a running value of -1 must not be fed into the next
          // bar. With 16384 divisions, power-of-two denominators up to 65536 still come out whole;
          // others are truncated in niffrattoxmltime.
          if (l < 0) return MAXDIVISIONS;
        }
    }
  // Divides by gcd(l, 4), since a whole note holds four quarters. A multiple of 24 gives 6
  // divisions, so 1/8 lasts 3 and 1/12 lasts 2. A multiple of 2 gives 1, so a half note lasts 2.
  // An odd multiple cannot be divided and stays as it is.
  if (l % 2 == 1) return l;
  if ((l / 2) % 2 == 1) return l / 2;
  return l / 4;
}

// A model the preparation has been through: every stave has its slot and
// every bar its length.
int scoreisprepared(const MScriptScore* score) {
  // The first page must hold a system, because page 0, system 0 is where the opening attributes
  // and the first system's margins are written.
  if (score->nofpages <= 0 || score->pages[0].nofsystems <= 0) return 0;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      if (sys.nofstaves <= 0) return 0;
      for (int k = 0; k < sys.nofstaves; ++k) {
        const MScriptStave& st = sys.staves[k];
        // Equal bar counts let the rest of the code take the count from stave record 0 and index
        // every stave with it. The range test on outindex is the same one recordofslot insists on
        // later.
        if (st.outindex < 0 || st.outindex >= sys.nofstaves || st.nofbars != sys.staves[0].nofbars) return 0;
        for (int b = 0; b < st.nofbars; ++b) {
          const MScriptBar& bar = st.bars[b];
          // closingbarline depends on this: the last item of each bar has to be a barline.
          if (niffratisimpossible(bar.bartime) || bar.nofitems <= 0 ||
              bar.items[bar.nofitems - 1].kind != MSCRIPT_BARLINE)
            return 0;
        }
      }
    }
  return 1;
}

int systembreaks() { return systembreaksasked >= 0 ? systembreaksasked : config_getmxmlsystembreaks(); }
int pagebreaks() { return pagebreaksasked >= 0 ? pagebreaksasked : config_getmxmlpagebreaks(); }

// ------------------------------------------------------------ the part

struct mxmlpart {
  // One part as the bar writers see it. It occupies slots s1 and, when c is 2, s1 + 1; slots are
  // turned into stave records separately for each system, as the order may differ. The upper and
  // lower flags say which stem directions of a shared stave belong to the part, and both are set
  // when it has the stave to itself.
  const MScriptScore* score;
  int part;
  int s1, c;  // first slot, staves
  int upper, lower;
};

// What the leading attributes of one bar hold, filled by findattributesforbarofpart and read by
// writebarattributes. Clef and time signature are indices into the items of their bar, so they are
// valid only for that bar.
struct gathered {
  int clef[2];  // item index, -1 none
  int key, haskey;
  int timesig;  // item index in `timestave`, -1 none
  int timestave;
  // For each staff, the index just past the first chord. Clefs and keys before it belong to the
  // leading attributes; those from it onward are written where they stand.
  int attribend[2];
  int first;
  int twostaves, cue, show, hide;  // 1.1
};

double unitmm(const MScriptScore* score, int page) { return exptutil_mrounitinmm(score, page); }

// The outindex stored at position `slot` is the record of the stave printed in that slot, not the
// slot of the record at that position. mxmlslotofstave does the reverse lookup.
int recordofslot(const MScriptSystem& sys, int slot) {
  tm_insist(slot >= 0 && slot < sys.nofstaves);
  const int k = sys.staves[slot].outindex;
  tm_insist(k >= 0 && k < sys.nofstaves);
  return k;
}

int clefline(const MScriptClef& clef) {
  switch (clef.pitchposn) {
    case 4: return 1;
    case 2: return 2;
    case -2: return 4;
    case -4: return 5;
    default: return 3;
  }
}

int writeclefdata(const MScriptClef& clef, int number) {
  const char* sign = "G";
  int line = 2, change = 0;
  switch (clef.shape) {
    case Treble: break;
    case Bass: sign = "F", line = clef.pitchposn == 0 ? 3 : 4; break;
    case Alto: sign = "C", line = clefline(clef); break;
    case TrebleUp8: change = 1; break;
    case TrebleDown8: change = -1; break;
    case BassUp8: sign = "F", line = 4, change = 1; break;
    case BassDown8: sign = "F", line = 4, change = -1; break;
    // A shape without a MusicXML equivalent here is treated as a broken invariant, so a new clef
    // shape needs its own case above.
    default: environ_tm_insist(__FILE__, __LINE__);
  }
  writelinedeeper("<clef number = \"%d\">", number);
  writeindentedstringelement("sign", sign);
  writeindentedintelement("line", line);
  writeindentedintelement("clef-octave-change", change);
  return writeindentedstringhigher("</clef>");
}

int writekeysigdata(int key) {
  writeindentedstringdeeper("<key>");
  // The key is passed on unchanged as MusicXML's fifths: positive counts sharps, negative counts
  // flats.
  writeindentedintelement("fifths", key);
  return writeindentedstringhigher("</key>");
}

int writetimesigdata(int showasalpha, int top, int bottom) {
  // Only a signature shown as a letter gets a special symbol: with a bottom of 2 it is cut time,
  // otherwise common time. The beats are still written as numbers.
  writelinedeeper("<time symbol=\"%s\">", !showasalpha ? "normal" : bottom == 2 ? "cut" : "common");
  writeindentedintelement("beats", top);
  writeindentedintelement("beat-type", bottom);
  return writeindentedstringhigher("</time>");
}

const MScriptBar& barof(const MScriptSystem& sys, int record, int bar) {
  const MScriptStave& st = sys.staves[record];
  tm_insist(bar >= 0 && bar < st.nofbars);
  return st.bars[bar];
}

// Scans up to and including the first chord. A later clef, key or time signature replaces an
// earlier one, and since the second staff is scanned after the first, its key and time signature
// win. For clef, key, chord, clef, barline, attribend becomes 3, which leaves the second clef to
// the bar walk. Without a chord, attribend is the item count and nothing is left over.
void gatherattributesinbar(const MScriptBar& bar, int s, int record, gathered* g) {
  int i = 0;
  for (; i < bar.nofitems; ++i) {
    const MScriptBarItem& it = bar.items[i];
    if (it.kind == MSCRIPT_CHORD) {
      ++i;
      break;
    }
    if (it.kind == MSCRIPT_CLEF) g->clef[s] = i;
    if (it.kind == MSCRIPT_KEYSIG) g->key = it.keysig.key, g->haskey = 1;
    if (it.kind == MSCRIPT_TIMESIG) g->timesig = i, g->timestave = record;
  }
  g->attribend[s] = i;
}

// The part's stave size lies nearer the cue-stave height.
int partstaveiscue(const MScriptScore* score, int page, const MScriptSystem& sys, int r1, int r2) {
  const exptutil_layout& l = mx->exportlayoutinfo;
  // Without a usable cue height no stave can be classed as cue size.
  if (l.cuestaveheight <= 1.0) return 0;
  double size = sys.staves[r1].size;
  // A two-staff part is judged by the mean of its staves. With heights of 7 for normal and 5 for
  // cue, a size of 5.5 mm lies 0.5 from cue and 1.5 from normal, so it counts as cue; an exact tie
  // counts as normal.
  if (r2 >= 0) size = (size + sys.staves[r2].size) / 2.0;
  size *= unitmm(score, page);
  return std::fabs(size - l.cuestaveheight) < std::fabs(size - l.staveheight);
}

// Whether the attributes are due; what they hold in *g.
int findattributesforbarofpart(const mxmlpart& pt, int page, int system, int bar, int mmrest, gathered* g) {
  const MScriptSystem& sys = pt.score->pages[page].systems[system];
  const int r1 = recordofslot(sys, pt.s1), r2 = pt.c == 2 ? recordofslot(sys, pt.s1 + 1) : -1;
  std::memset(g, 0, sizeof *g);
  // Zero is a valid item index, so after the memset the absent markers have to be set to -1
  // explicitly.
  g->clef[0] = g->clef[1] = g->timesig = -1;
  gatherattributesinbar(barof(sys, r1, bar), 0, r1, g);
  if (r2 >= 0) gatherattributesinbar(barof(sys, r2, bar), 1, r2, g);
  g->first = page == 0 && system == 0 && bar == 0;
  // A system that starts without a key signature is read as having no sharps or flats. If another
  // key was in force, this writes the change to 0; if not, the repeat test below drops it again.
  if (bar == 0 && !g->haskey) g->key = 0, g->haskey = 1;
  for (int s = 0; s < pt.c; ++s) {
    const int record = s == 0 ? r1 : r2;
    // Clefs restated at the start of a system are dropped here. Their index lies below attribend,
    // so the bar walk does not write them either.
    if (g->clef[s] >= 0 &&
        mscrutil_clefisrepeat(pt.score, page, system, record,
                              mscrutil_cleftypefromshapeposn(&barof(sys, record, bar).items[g->clef[s]].clef)))
      g->clef[s] = -1;
  }
  if (g->haskey && mscrutil_keyisrepeat(pt.score, page, system, r1, g->key)) g->haskey = 0;
  // The first bar always needs attributes for its divisions, and a multi-bar rest needs them
  // because its measure-style element lives inside.
  int due = g->clef[0] >= 0 || g->clef[1] >= 0 || g->haskey || g->timesig >= 0 || g->first || mmrest > 0;
  if (mx->version == EXPTMXML_11) {
    g->twostaves = pt.c == 2;
    if (bar == 0) {
      g->cue = partstaveiscue(pt.score, page, sys, r1, r2);
      const symindex prev = mscrutil_prevstave(pt.score, page, system, r1);
      const int previnvented =
          prev.page >= 0 && pt.score->pages[prev.page].systems[prev.system].staves[prev.stave].invented;
      // Visibility is written only where it changes: hide when an invented stave opens the score
      // or follows a printed one, show when a printed stave follows an invented one. A run of
      // invented staves therefore gets a single hide.
      if (sys.staves[r1].invented) g->hide = prev.page < 0 || !previnvented;
      else g->show = prev.page >= 0 && previnvented;
    }
    due = due || g->cue || g->show || g->hide;
  }
  return due;
}

int writestaffdetails(const gathered& g, int staves) {
  const char* attr = g.hide ? " print-object=\"no\"" : g.show ? " print-object=\"yes\"" : "";
  const exptutil_layout& l = mx->exportlayoutinfo;
  // Cue size as a percentage of the normal stave height: 5 mm against 7 mm gives 71. A zero normal
  // height falls back to 100 and avoids the division.
  const int cuesize = l.staveheight > 0 ? nearestint(100.0 * l.cuestaveheight / l.staveheight) : 100;
  for (int s = 1; s <= staves; ++s) {
    writelinedeeper("<staff-details number=\"%d\" %s>", s, attr);
    if (g.cue) {
      writeindentedstringelement("staff-type", "cue");
      writeindentedintelement("staff-size", cuesize);
    }
    writeindentedstringhigher("</staff-details>");
  }
  return mxmlok();
}

int writebarattributes(const mxmlpart& pt, int page, int system, int bar, int mmrest, const gathered& g) {
  const MScriptSystem& sys = pt.score->pages[page].systems[system];
  const int r1 = recordofslot(sys, pt.s1), r2 = pt.c == 2 ? recordofslot(sys, pt.s1 + 1) : -1;
  // The order of the children is fixed by the MusicXML DTD: divisions, key, time, staves, clefs,
  // staff details, measure style. A new element must go into its DTD position or the file will not
  // validate.
  writeindentedstringdeeper("<attributes>");
  if (g.first) writeindentedintelement("divisions", mx->divisionforscore);
  if (g.haskey) writekeysigdata(g.key);
  if (g.timesig >= 0) {
    const MScriptTimeSig& ts = barof(sys, g.timestave, bar).items[g.timesig].timesig;
    writetimesigdata(ts.showasalpha, ts.top, ts.bottom);
  } else if (g.first) {
    // A score that opens without a time signature is declared as 4/4 with normal figures.
    writetimesigdata(0, 4, 4);
  }
  if (g.first) writeindentedintelement("staves", pt.c);
  for (int s = 0; s < pt.c; ++s)
    if (g.clef[s] >= 0) writeclefdata(barof(sys, s == 0 ? r1 : r2, bar).items[g.clef[s]].clef, s + 1);
  if (mx->version == EXPTMXML_11 && (g.cue || g.show || g.hide)) writestaffdetails(g, pt.c);
  if (mmrest > 0) {
    writeindentedstringdeeper("<measure-style>");
    writeindentedintelement("multiple-rest", mmrest);
    writeindentedstringhigher("</measure-style>");
  }
  return writeindentedstringhigher("</attributes>");
}

// ------------------------------------------------------------ barlines

const MScriptBarline& closingbarline(const MScriptBar& bar) {
  tm_insist(bar.nofitems > 0 && bar.items[bar.nofitems - 1].kind == MSCRIPT_BARLINE);
  return bar.items[bar.nofitems - 1].barline;
}

int writebarlinedata(const MScriptBarline& line) {
  // An invented barline has no counterpart on the page, so the measure end is drawn without a
  // line, whatever type is stored.
  if (line.invented) {
    writeindentedstringdeeper("<barline location=\"right\">");
    writeindentedstring("<bar-style>none</bar-style>");
    return writeindentedstringhigher("</barline>");
  }
  switch (line.type) {
    case Double:
      writeindentedstringdeeper("<barline>");
      writeindentedstring("<bar-style>light-light</bar-style>");
      return writeindentedstringhigher("</barline>");
    case Leftrepeat:
    // A back-to-back repeat is split in two: the backward half closes this measure, and
    // writebarforpart writes the forward half at the start of the next one.
    case Backtobackrepeat:
      writeindentedstringdeeper("<barline>");
      writeindentedstring("<bar-style>light-heavy</bar-style>");
      writeindentedstring("<repeat direction=\"backward\"/>");
      return writeindentedstringhigher("</barline>");
    case ThinThick:
      writeindentedstringdeeper("<barline>");
      writeindentedstring("<bar-style>light-heavy</bar-style>");
      return writeindentedstringhigher("</barline>");
    // Other types write nothing, which MusicXML readers take as a regular barline. A Rightrepeat
    // also ends here, because its sign belongs to the left edge of the following measure.
    default: return mxmlok();
  }
}

int writeforwardrepeat() {
  writeindentedstringdeeper("<barline location=\"left\">");
  writeindentedstring("<bar-style>heavy-light</bar-style>");
  writeindentedstring("<repeat direction=\"forward\"/>");
  return writeindentedstringhigher("</barline>");
}

// The first attached ending of stave record 0 starting (stopping) at the
// bar; -1 for none.
int findending(const MScriptSystem& sys, int bar, int stop) {
  // Endings are looked up on record 0 for every part, so all parts carry the same ones. Unattached
  // endings are passed over, as their bar numbers cannot be relied on.
  const MScriptStave& st = sys.staves[0];
  for (int f = 0; f < st.nofflowcontrols; ++f) {
    const MScriptFlowControl& fc = st.flowcontrols[f];
    if (!exptutil_flowcontrolisending(&fc) || !exptutil_endingisattached(&fc)) continue;
    if ((stop ? fc.endbar : fc.bar) == bar) return f;
  }
  return -1;
}

int writeending(const MScriptFlowControl& fc, int stop) {
  static const char* const numbers[] = {"1", "2", "3", "4"};
  // The subtraction below needs Ending1 to Ending4 to be consecutive enum values.
  tm_insist(fc.type >= Ending1 && fc.type <= Ending4);
  const char* number = numbers[fc.type - Ending1];
  writeindentedstringdeeper(stop ? "<barline location=\"right\">" : "<barline location=\"left\">");
  // MusicXML 1.0 gives an ending no position.
  if (mx->version == EXPTMXML_11)
    writeline("<ending type=\"%s\" number=\"%s\" default-y=\"%d\"/>", stop ? "stop" : "start", number,
              mxmldefaulty(fc.r));
  else
    writeline("<ending type=\"%s\" number=\"%s\"/>", stop ? "stop" : "start", number);
  return writeindentedstringhigher("</barline>");
}

// --------------------------------------------------------- the bar walk

int writeinventedrest(mxmlbar* b, int h) {
  writeindentedstringdeeper("<note>");
  writeindentedstring("<rest/>");
  writeindentedintelement("duration", h - b->t);
  writeindentedintelement("voice", 1);
  if (b->c == 2) writeindentedintelement("staff", b->i + 1);
  b->t = h;
  return writeindentedstringhigher("</note>");
}

int writeendofbartimecorrection(mxmlbar* b, int h) {
  writeindentedstringdeeper("<forward>");
  writeindentedintelement("duration", h - b->t);
  // The voice is named only if the part has already written one; -1 marks that none has been
  // written.
  if (mx->lastmxmlvoiceoutput >= 0) writeindentedintelement("voice", mx->lastmxmlvoiceoutput);
  writeindentedintelement("staff", b->i + 1);
  b->t = h;
  return writeindentedstringhigher("</forward>");
}

int chordtobewritten(const MScriptChord& c, const mxmlbar& b) {
  // Where two parts share a stave, the upper one takes the stem-up chords and the lower one the
  // stem-down chords. A part with both flags takes all of them. A negative voiceID leaves the
  // chord out for either part.
  return c.voiceID >= 0 && (c.stemup || b.lower) && (!c.stemup || b.upper);
}

int writebardata(mxmlbar* b, int attribend) {
  const MScriptSystem& sys = b->score->pages[b->page].systems[b->system];
  const MScriptStave& st = sys.staves[b->stave];
  const MScriptBar& bar = barof(sys, b->stave, b->bar);
  // The running time counts divisions from the start of the bar. Whatever writes a duration must
  // advance it, since later forward and backup elements are computed from it.
  b->t = 0;
  for (int g = 0; g < bar.nofitems && mxmlok(); ++g) {
    const MScriptBarItem& it = bar.items[g];
    const int h = findxmlsymtime(&it);
    for (int above = 1; above >= 0; --above)
      if (therearexmldirectionsbefore(b, g, above)) {
        writetimecorrection(b, h);
        writexmldirectionsbefore(b, g, above);
      }
    if (therearexmlharmonysat(b, g)) {
      writetimecorrection(b, h);
      writexmlharmonysat(b, g);
    }
    switch (it.kind) {
      case MSCRIPT_CLEF:
        // Items before attribend were already handled with the leading attributes, either written
        // or dropped as repeats.
        if (g >= attribend) {
          writetimecorrection(b, h);
          writeindentedstringdeeper("<attributes>");
          writeclefdata(it.clef, b->i + 1);
          writeindentedstringhigher("</attributes>");
        }
        break;
      case MSCRIPT_KEYSIG:
        if (g >= attribend) {
          writetimecorrection(b, h);
          writeindentedstringdeeper("<attributes>");
          writekeysigdata(it.keysig.key);
          writeindentedstringhigher("</attributes>");
        }
        break;
      case MSCRIPT_CHORD:
        if (chordtobewritten(it.chord, *b)) {
          // Chords of a second voice can start earlier than the running time. With t at 12 and a
          // chord at 6, this writes a backup of 6 first.
          writetimecorrection(b, h);
          writechorddata(b, g);
        }
        break;
      case MSCRIPT_BARLINE:
        if (st.invented && b->t < h) writeinventedrest(b, h);
        // A bar whose written voices stop short of the barline is padded to its full length, so
        // that the next measure starts at the right time.
        if (b->t < h) writeendofbartimecorrection(b, h);
        // The barline belongs to the whole measure, so in a two-staff part only the last staff
        // writes it.
        if (b->i == b->c - 1) writebarlinedata(it.barline);
        break;
      default: break;
    }
    for (int above = 1; above >= 0; --above)
      if (therearexmldirectionsafter(b, g, above)) writexmldirectionsafter(b, g, above);
  }
  // Both staves share one measure, so the time goes back to its start before the second staff is
  // written. After a full bar of 24 divisions this is a backup of 24.
  if (b->i < b->c - 1) writetimecorrection(b, 0);
  return mxmlok();
}

// ------------------------------------------------- multi-bar rests

int writeonebarrestinmmrest(int duration, int staff) {
  writeindentedstringdeeper("<note>");
  writeindentedstring("<rest/>");
  writeindentedintelement("duration", duration);
  writeindentedintelement("voice", 1);
  // A staff of 0 means a one-staff part, whose notes carry no staff element.
  if (staff > 0) writeindentedintelement("staff", staff);
  return writeindentedstringhigher("</note>");
}

int writemmrestlastbardata(const MScriptBar& bar, int attribend, int number) {
  // Clefs and keys standing after the rest take effect at its end, so they go into the last
  // measure of the run, which is still open when this is called.
  for (int g = attribend; g < bar.nofitems; ++g) {
    const MScriptBarItem& it = bar.items[g];
    if (it.kind != MSCRIPT_CLEF && it.kind != MSCRIPT_KEYSIG) continue;
    writeindentedstringdeeper("<attributes>");
    if (it.kind == MSCRIPT_CLEF) writeclefdata(it.clef, number);
    else writekeysigdata(it.keysig.key);
    writeindentedstringhigher("</attributes>");
  }
  return mxmlok();
}

int writemmrest(const mxmlpart& pt, int page, int system, int bar, int k, int number, const gathered& g) {
  const MScriptSystem& sys = pt.score->pages[page].systems[system];
  const int duration = niffrattoxmltime(barof(sys, 0, bar).bartime);
  // One bar of the model becomes k measures of equal length. The caller has opened the first and
  // will close the last, so only the boundaries between them are written here. For k = 3 and
  // number 5, the measures are 5, 6 and 7.
  for (int m = 0; m < k; ++m) {
    if (m > 0) {
      writeindentedstringhigher("</measure>");
      writelinedeeper("<measure number = \"%d\">", number + m);
    }
    writeonebarrestinmmrest(duration, pt.c == 2 ? 1 : 0);
    if (pt.c == 2) {
      // The backup returns to the start of the measure so that the second staff's rest runs
      // alongside the first.
      writeindentedstringdeeper("<backup>");
      writeindentedintelement("duration", duration);
      writeindentedstringhigher("</backup>");
      writeonebarrestinmmrest(duration, 2);
    }
  }
  writemmrestlastbardata(barof(sys, recordofslot(sys, pt.s1), bar), g.attribend[0], 1);
  if (pt.c == 2) writemmrestlastbardata(barof(sys, recordofslot(sys, pt.s1 + 1), bar), g.attribend[1], 2);
  return mxmlok();
}

// ---------------------------------------------------- 1.1 layout

int mscriptendxofbar(const MScriptBar& bar) { return closingbarline(bar).rightlinex; }

// The end positions are x values from the left edge of the system, so the first bar's end is also
// its width; for later bars the previous end is subtracted.
int mscriptwidthofbar(const MScriptStave& st, int bar) {
  const int end = mscriptendxofbar(st.bars[bar]);
  return bar == 0 ? end : end - mscriptendxofbar(st.bars[bar - 1]);
}

// The nearest slot above `slot` whose stave is printed; -1 for none.
int printedslotabove(const MScriptSystem& sys, int slot) {
  for (int s = slot - 1; s >= 0; --s)
    if (!sys.staves[recordofslot(sys, s)].invented) return s;
  return -1;
}

int writepagesystemstavelayout(const mxmlpart& pt, int page, int system, int systembreak, int pagebreak) {
  const MScriptScore* score = pt.score;
  const MScriptSystem& sys = score->pages[page].systems[system];
  const double u = unitmm(score, page);
  const int r1 = recordofslot(sys, pt.s1), r2 = pt.c == 2 ? recordofslot(sys, pt.s1 + 1) : -1;
  if (systembreak && pagebreak) writeindentedstringdeeper("<print new-system=\"yes\" new-page=\"yes\">");
  else if (pagebreak) writeindentedstringdeeper("<print new-page=\"yes\">");
  else if (systembreak) writeindentedstringdeeper("<print new-system=\"yes\">");
  else writeindentedstringdeeper("<print>");
  writeindentedstringdeeper("<system-layout>");
  if (page == 0 && system == 0) {
    double least = sys.left * u;
    // The first system's indent is measured against the leftmost system of page 0. The system
    // itself is among those compared, so the result cannot be negative.
    for (int y = 0; y < score->pages[0].nofsystems; ++y) least = std::fmin(least, score->pages[0].systems[y].left * u);
    int indent = mxmltenths(sys.left * u - least);
    // 40 tenths are one stave height; a smaller indent is taken for unevenness of the page and not
    // for an intended indentation.
    if (indent <= 40) indent = 0;
    writeindentedstringdeeper("<system-margins>");
    writeline("<left-margin>%d</left-margin>", indent);
    writeindentedstring("<right-margin>0</right-margin>");
    writeindentedstringhigher("</system-margins>");
  }
  const int above = printedslotabove(sys, pt.s1);
  // Only a part with no printed stave above it carries the distance to the system before; parts
  // further down give their distance to the stave above instead.
  if (above < 0) {
    if (system == 0) {
      writeline("<top-system-distance>%d</top-system-distance>", mxmltenths(mx->exportlayoutinfo.topsystemdistance));
    } else {
      const MScriptSystem& prev = score->pages[page].systems[system - 1];
      // The distance runs from the bottom of the lowest printed stave of the previous system.
      // Invented staves have no real position and are skipped, and at least one printed stave must
      // remain.
      int last = -1;
      for (int s = 0; s < prev.nofstaves; ++s)
        if (!prev.staves[recordofslot(prev, s)].invented) last = recordofslot(prev, s);
      tm_insist(last >= 0);
      writeline("<system-distance>%d</system-distance>",
                mxmltenths((sys.top - prev.staves[last].top - prev.staves[last].size) * u));
    }
  }
  writeindentedstringhigher("</system-layout>");
  if (above >= 0 && !sys.staves[r1].invented) {
    const MScriptStave& a = sys.staves[recordofslot(sys, above)];
    writeindentedstringdeeper("<staff-layout number=\"1\">");
    writeline("<staff-distance>%d</staff-distance>", mxmltenths((sys.staves[r1].top - a.top - a.size) * u));
    writeindentedstringhigher("</staff-layout>");
  }
  if (r2 >= 0 && r2 == r1 + 1) {
    writeindentedstringdeeper("<staff-layout number=\"2\">");
    writeline("<staff-distance>%d</staff-distance>",
              mxmltenths((sys.staves[r2].top - sys.staves[r1].top - sys.staves[r1].size) * u));
    writeindentedstringhigher("</staff-layout>");
  }
  return writeindentedstringhigher("</print>");
}

// ----------------------------------------------------------- a measure

int writebarforpart(const mxmlpart& pt, int page, int system, int bar, int mode, int number, int mmrest) {
  const MScriptScore* score = pt.score;
  const MScriptSystem& sys = score->pages[page].systems[system];
  const int r1 = recordofslot(sys, pt.s1), r2 = pt.c == 2 ? recordofslot(sys, pt.s1 + 1) : -1;
  // A part with two staves may not share its first stave with another part, so it must take both
  // stem directions.
  tm_insist(pt.c == 1 || (pt.upper && pt.lower));
  if (mode != MODE_CLOSEONLY) {
    if (mx->version == EXPTMXML_11 && !sys.staves[r1].invented)
      writelinedeeper("<measure number=\"%d\" width=\"%d\">", number,
                      mxmltenths(mscriptwidthofbar(sys.staves[r1], bar) * unitmm(score, page)));
    else if (mx->version == EXPTMXML_11)
      writelinedeeper("<measure number=\"%d\">", number);
    else
      writelinedeeper("<measure number = \"%d\">", number);
  }
  // The first system of a later page counts as both a system break and a page break if both
  // options are on. The very first system never gets a break.
  const int systembreak = systembreaks() && bar == 0 && (page > 0 || system > 0);
  const int pagebreak = pagebreaks() && bar == 0 && system == 0 && page > 0;
  if (mx->version == EXPTMXML_11) {
    // In 1.1 the print element also carries the layout, so the first bar of each system gets one
    // even when no break is asked for.
    if (systembreak || pagebreak || bar == 0) writepagesystemstavelayout(pt, page, system, systembreak, pagebreak);
  } else if (systembreak && pagebreak) {
    writeindentedstring("<print new-system=\"yes\" new-page=\"yes\"/>");
  } else if (pagebreak) {
    writeindentedstring("<print new-page=\"yes\"/>");
  } else if (systembreak) {
    writeindentedstring("<print new-system=\"yes\"/>");
  }
  if (bar > 0) {
    const int type = closingbarline(barof(sys, r1, bar - 1)).type;
    if (type == Rightrepeat || type == Backtobackrepeat) writeforwardrepeat();
  }
  const int start = findending(sys, bar, 0);
  if (start >= 0) writeending(sys.staves[0].flowcontrols[start], 0);
  // g is filled even when no attributes are due, because the bar walk and the multi-bar rest both
  // need its attribend values.
  gathered g;
  if (findattributesforbarofpart(pt, page, system, bar, mmrest, &g))
    writebarattributes(pt, page, system, bar, mmrest, g);
  if (mmrest > 0) {
    writemmrest(pt, page, system, bar, mmrest, number, g);
  } else {
    for (int s = 0; s < pt.c; ++s) {
      mxmlbar b{score, page, system, bar, s == 0 ? r1 : r2, s, pt.c, pt.upper, pt.lower, 0};
      writebardata(&b, g.attribend[s]);
    }
  }
  const int stop = findending(sys, bar, 1);
  if (stop >= 0) writeending(sys.staves[0].flowcontrols[stop], 1);
  if (mode != MODE_OPENONLY) writeindentedstringhigher("</measure>");
  return writeseparatorcommentline();
}

const char* partidfrompartnum(int part) {
  // The id lives in a buffer of the shared state, so the next call overwrites it; use the result
  // before asking for another. Part 0 becomes P1.
  std::snprintf(mx->partid, sizeof mx->partid, "P%d", part + 1);
  return mx->partid;
}

int writepart(const MScriptScore* score, int part) {
  resetrunninghairpins();
  // Voices, running slurs and lyric words belong to their part.
  mx->lastmxmlvoiceoutput = -1;
  resetrunningslurs();
  resetversehyphens();
  mxmlpart pt{score, part, 0, 1, 0, 0};
  unsigned char two = 0;
  pt.s1 = exptutil_firststaveofpart(score, part, &two);
  pt.c = two ? 2 : 1;
  const exptutil_partrange range = exptutil_partsofstave(pt.s1);
  // The range is half open, so its last part is end - 1. A part alone on its stave is both first
  // and last and gets both flags.
  pt.upper = part == range.first;
  pt.lower = part == range.end - 1;
  int number = 1;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      const int bars = sys.nofstaves > 0 ? sys.staves[0].nofbars : 0;
      for (int l = 0; l < bars; ++l) {
        // This test comes before the fictitious one, so a zero-time bar is joined to its successor
        // whatever else it is. The extra increment skips that successor. A zero-time bar at the
        // end of a system has no partner and goes through the tests below.
        if (mscrutil_bariszerotime(&sys, l) && l + 1 < bars) {
          writebarforpart(pt, p, y, l, MODE_OPENONLY, number, 0);
          writebarforpart(pt, p, y, l + 1, MODE_CLOSEONLY, number, 0);
          ++number;
          ++l;
        } else if (mscrutil_barisfictitious(&sys, l)) {
          continue;
        } else {
          const int k = mscrutil_mmrestnofbars(&sys, l);
          writebarforpart(pt, p, y, l, MODE_WHOLE, number, k > 0 ? k : 0);
          // A zero-time bar with its successor, followed by a four-bar rest, is numbered 1 and
          // then 2 to 5; number ends at 6 and five measures are reported.
          number += k > 0 ? k : 1;
        }
      }
    }
  mx->measures = number - 1;
  return mxmlok();
}

int writefileheader() {
  writeindentedstring("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
  writeindentedstring("<!DOCTYPE score-partwise");
  writeindentedstring(mx->version == EXPTMXML_11 ? "PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\""
                                                 : "PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\"");
  writeline("\"%s\">", kSystemId);
  writeemptyline();
  return writeemptyline();
}

int writescoreidentification() {
  writeindentedstringdeeper("<identification>");
  writeindentedstringdeeper("<encoding>");
  writeindentedstring("<software>Quillmar Music Reader 2</software>");
  writeindentedstring("<encoding-description>Scanning program</encoding-description>");
  writeindentedstringhigher("</encoding>");
  writeindentedstringhigher("</identification>");
  return writeemptyline();
}

int writescoredefaults() {
  const exptutil_layout& l = mx->exportlayoutinfo;
  writeindentedstringdeeper("<defaults>");
  writeindentedstringdeeper("<scaling>");
  // Sets the scale for every layout value in the file: 40 tenths correspond to this many
  // millimetres. mxmltenths uses the same height, so the two must change together.
  writeline("<millimeters>%0.2f</millimeters>", l.staveheight);
  writeindentedstring("<tenths>40</tenths>");
  writeindentedstringhigher("</scaling>");
  writeindentedstringdeeper("<page-layout>");
  writeline("<page-height>%d</page-height>", mxmltenths(l.pageheight));
  writeline("<page-width>%d</page-width>", mxmltenths(l.pagewidth));
  writeindentedstringdeeper("<page-margins type=\"both\">");
  writeline("<left-margin>%d</left-margin>", mxmltenths(l.leftmargin));
  writeline("<right-margin>%d</right-margin>", mxmltenths(l.rightmargin));
  writeline("<top-margin>%d</top-margin>", mxmltenths(l.topmargin));
  writeline("<bottom-margin>%d</bottom-margin>", mxmltenths(l.bottommargin));
  writeindentedstringhigher("</page-margins>");
  writeindentedstringhigher("</page-layout>");
  writeindentedstringdeeper("<system-layout>");
  writeindentedstringdeeper("<system-margins>");
  writeindentedstring("<left-margin>0</left-margin>");
  writeindentedstring("<right-margin>0</right-margin>");
  writeindentedstringhigher("</system-margins>");
  writeindentedstringhigher("</system-layout>");
  writeindentedstringhigher("</defaults>");
  return writeemptyline();
}

int writepartlist(int parts) {
  writeindentedstringdeeper("<part-list>");
  for (int n = 0; n < parts; ++n) {
    // The id must match the one on the part element written later; both come from
    // partidfrompartnum with the same number.
    writelinedeeper("<score-part id=\"%s\">", partidfrompartnum(n));
    writeline("<part-name>Part_%d</part-name>", n + 1);
    writeindentedstringhigher("</score-part>");
  }
  writeindentedstringhigher("</part-list>");
  return writeemptyline();
}

int writepartwisescore(const MScriptScore* score) {
  writeindentedstringdeeper(mx->version == EXPTMXML_11 ? "<score-partwise version=\"1.1\">" : "<score-partwise>");
  writescoreidentification();
  if (mx->version == EXPTMXML_11) writescoredefaults();
  const int parts = exptutil_nofpartsinscore(score);
  writepartlist(parts);
  for (int n = 0; n < parts; ++n) {
    writelinedeeper("<part id=\"%s\">", partidfrompartnum(n));
    writepart(score, n);
    if (n == 0) firstpartmeasures = mx->measures;
    writeindentedstringhigher("</part>");
    writeemptyline();
  }
  return writeindentedstringhigher("</score-partwise>");
}

void resetstate(mxmlstate* s, int version) {
  // Clearing by memset requires the state to remain plain data. It also clears the failure flag
  // and the indentation level of an earlier export.
  std::memset(s, 0, sizeof *s);
  s->version = version;
  s->lastmxmlvoiceoutput = -1;
}

}  // namespace

// ------------------------------------------------------------- shared

int niffrattoxmltime(int t) {
  // An impossible fraction or a zero denominator gives time 0 and never reaches the division.
  if (niffratisimpossible(t)) return 0;
  const long long den = getniffratbottom(t);
  if (den == 0) return 0;
  // Fractions are parts of a whole note, hence the factor 4. With 6 divisions a quarter, 3/8 gives
  // 3 * 6 * 4 / 8 = 9. The multiplication runs in 64 bits, and a remainder is truncated.
  return int((long long)getniffrattop(t) * mx->divisionforscore * 4 / den);
}

int findxmlsymtime(const MScriptBarItem* item) {
  switch (item->kind) {
    case MSCRIPT_CHORD: return niffrattoxmltime(item->chord.time);
    case MSCRIPT_CLEF: return niffrattoxmltime(item->clef.timeslice);
    case MSCRIPT_KEYSIG: return niffrattoxmltime(item->keysig.timeslice);
    case MSCRIPT_TIMESIG: return niffrattoxmltime(item->timesig.timeslice);
    // Any kind not listed above is read as a barline, so a new item kind with its own time field
    // needs its own case.
    default: return niffrattoxmltime(item->barline.timeslice);
  }
}

int mxmltenths(double mm) {
  const double h = mx->exportlayoutinfo.staveheight;
  // A stave height of 8 mm makes 20 mm into 100 tenths. Without a stave height the result is 0.
  return h > 0 ? nearestint(mm * 40.0 / h) : 0;
}

// Rows count downward and default-y upward, hence the minus sign. Sixteen rows make one gap
// between lines, which is 10 tenths: row 32 gives -20.
int mxmldefaulty(int row) { return idiv(-10 * row, 16); }

void writetimecorrection(mxmlbar* b, int h) {
  if (b->t < h) {
    writeindentedstringdeeper("<forward>");
    writeindentedintelement("duration", h - b->t);
    writeindentedstringhigher("</forward>");
  } else if (h < b->t) {
    writeindentedstringdeeper("<backup>");
    writeindentedintelement("duration", b->t - h);
    writeindentedstringhigher("</backup>");
  }
  // Afterwards the running time equals h in all cases; if it already did, no element was written.
  b->t = h;
}

int mxmlslotofstave(const MScriptSystem& sys, int stave) {
  // The inverse of recordofslot: searches for the slot that prints the given record, and gives -1
  // if none does.
  for (int s = 0; s < sys.nofstaves; ++s)
    if (sys.staves[s].outindex == stave) return s;
  return -1;
}

const MScriptStave& mxmlslotstave(const MScriptSystem& sys, int slot) { return sys.staves[recordofslot(sys, slot)]; }

// ------------------------------------------------------------ entries

int exptmxml_measureswritten() { return firstpartmeasures; }

// The settings hold for all later exports; a negative value hands the choice back to the
// configuration.
void exptmxml_setbreaks(int systembreaks, int pagebreaks) {
  systembreaksasked = systembreaks;
  pagebreaksasked = pagebreaks;
}

const char* exptmxml_mscripttofile(const MScriptScore* score, const char* path, int version) {
  // mx has to be set first, since the division, layout and writing helpers all go through it. The
  // reset removes whatever the last export of this version left behind.
  mx = version == EXPTMXML_11 ? &mxml11state : &mxml10state;
  resetstate(mx, version);
  firstpartmeasures = 0;
  if (!scoreisprepared(score)) return "Xunprepxml";
  mx->divisionforscore = divisionrequiredforscore(score);
  // The map must exist before parts are counted or looked up by stave, which the writing below
  // does.
  exptutil_makestavetopartmap(score);
  if (version == EXPTMXML_11) mx->exportlayoutinfo = exptutil_findlayoutinfo(score);
  else mx->exportlayoutinfo = exptutil_layout{};
  if (path == nullptr || path[0] == '\0') return "Xopenxml";
  // Writing goes to a sibling file, so the existing file at path stays untouched until the new one
  // is complete.
  const std::string temporary = std::string(path) + ".part";
  mx->fp = getfpath_fopen(temporary.c_str(), "w");
  if (mx->fp == nullptr) return "Xopenxml";
  // A broken model invariant unwinds: the stream and the temporary file go
  // first.
  try {
    writefileheader();
    writepartwisescore(score);
  } catch (...) {
    std::fclose(mx->fp);
    mx->fp = nullptr;
    std::remove(temporary.c_str());
    throw;
  }
  // The close is checked too, because buffered data may reach the disk only at this point. It must
  // also come before the rename.
  const int closed = std::fclose(mx->fp) == 0;
  mx->fp = nullptr;
  // The order matters: after a failed write or close the rename is not attempted, and the partial
  // file is removed.
  if (mx->failed || !closed || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return "Xwritexml";
  }
  // Every element opened with a deeper call must have been closed with a higher one; anything but
  // 0 means the document's tags do not balance.
  tm_insist(mx->indentationlevel == 0);
  return nullptr;
}
