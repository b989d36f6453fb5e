// The MusicXML writers' notes; see Exptmxml.h.
//
//   writechorddata          one note element a note of the chord
//   writebeamdata           the beam lines of a chord, from its neighbours
//                           in its beamed group (worked out per chord, so
//                           a bar of any length is written whole)
//   writenotenotations      marks, tied, slurs numbered 1-6, tuplets
//   writelyricsyllablesat   lyrics with their syllabic value
#include <cstring>

#include "Code/Varden/Environ.h"
#include "Code/Varden/Exptmxml.h"
#include "Code/Varden/Exptmxmli.h"
#include "Code/Varden/Exptutil.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Mscrptio.h"
#include "Code/Varden/Mscrutil.h"

namespace {

// Writes a chord as one MusicXML note element for each of its notes, in the fixed child order the
// format demands. Pitch, ties and slurs are worked out for each note, while beams, marks, tuplet
// brackets and lyrics go with the first note only. Running slurs and open lyric words are kept in
// mx between calls, so chords have to be written in playing order and the reset functions called
// where that memory must not carry on. Write errors are not checked line by line; the sticky
// failure flag is asked at the end.
const char kSteps[] = "CDEFGAB";

// The type is the note's denominator, with 0 for the breve; an unknown value falls back to
// quarter, so the element is never empty.
const char* notetypetoxmlstring(int type) {
  switch (type) {
    case 0: return "breve";
    case 1: return "whole";
    case 2: return "half";
    case 4: return "quarter";
    case 8: return "eighth";
    case 16: return "16th";
    case 32: return "32nd";
    case 64: return "64th";
    case 128: return "128th";
    case 256: return "256th";
    default: return "quarter";
  }
}

const char* accidentaltext(int accid) {
  switch (accid) {
    // Null tells writechorddata to leave the accidental element out; a value not listed here ends
    // in the insist.
    case None: return nullptr;
    case Sharp: return "sharp";
    case Flat: return "flat";
    case Natural: return "natural";
    case DoubleSharp: return "double-sharp";
    case DoubleFlat: return "flat-flat";
    case NaturalSharp: return "natural-sharp";
    case NaturalFlat: return "natural-flat";
    default: environ_tm_insist(__FILE__, __LINE__);
  }
}

// Steps count from 0 for C to 6 for B; buf needs room for the letter and its zero.
char steptext(int step, char* buf) {
  tm_insist(step >= 0 && step <= 6);
  buf[0] = kSteps[step];
  buf[1] = '\0';
  return buf[0];
}

const MScriptSystem& systemof(const mxmlbar* b) { return b->score->pages[b->page].systems[b->system]; }
const MScriptBar& barof(const mxmlbar* b) { return systemof(b).staves[b->stave].bars[b->bar]; }

// The alter element gives the sounding alteration and is left out when that is 0. The printed
// accidental is separate and comes from accid in writechorddata, so a note altered without a
// printed sign still sounds right.
int writepitchdata(const MScriptChord& c, int j) {
  const exptutil_pitch p = exptutil_getnotepitch(&c, j);
  char step[2];
  steptext(p.step, step);
  writeindentedstringdeeper("<pitch>");
  writeindentedstringelement("step", step);
  if (c.notes[j].alteration != 0) writeindentedintelement("alter", c.notes[j].alteration);
  // The engine counts octaves one higher than MusicXML: its 5 is written as 4, the octave that
  // starts at middle C.
  writeindentedintelement("octave", p.octave - 1);
  return writeindentedstringhigher("</pitch>");
}

int writerestpositiondata(const MScriptChord& c) {
  const int p = c.notes[0].p;
  // In this range the rest is written without a position and the reading program places it.
  // Otherwise step and octave are both given, as MusicXML accepts them only together.
  if (p >= -1 && p <= 1) return writeindentedstring("<rest/>");
  const exptutil_pitch pt = exptutil_getnotepitch(&c, 0);
  char step[2];
  steptext(pt.step, step);
  writeindentedstringdeeper("<rest>");
  writeindentedstringelement("display-step", step);
  writeindentedintelement("display-octave", pt.octave - 1);
  return writeindentedstringhigher("</rest>");
}

int chordduration(const MScriptChord& c) {
  // Grace notes take no time in the bar, so they must not move the position that writechorddata
  // keeps.
  if (mscrptio_chordisgrace(&c)) return 0;
  return niffrattoxmltime(mscrptio_chordduration(&c));
}

// ---------------------------------------------------------------- beams

struct beamcounts {
  int cont, begin, end, forward, backward;
};

// A beam with a single node joins nothing and is not written; rests inside a group get no beam
// lines of their own.
int isbeamedchord(const MScriptBarItem& it) {
  return it.kind == MSCRIPT_CHORD && !mscrptio_chordisarest(&it.chord) && it.chord.beam.nofnodes > 1;
}

// Compares the chord's beams on each side with those its nearest neighbours in the group turn
// towards it. What both have is a joined beam; what only this chord has is a hook. Example:
// nofleft 2, nofright 0 and a previous chord with nofright 1 give backward 1, l = 1, r = 0, so one
// end and one backward hook.
beamcounts beamsofitem(const MScriptBar& bar, int item) {
  beamcounts n{0, 0, 0, 0, 0};
  const MScriptBarItem& it = bar.items[item];
  if (!isbeamedchord(it)) return n;
  const MScriptBeam& beam = it.chord.beam;
  // These stay 0 when the group has no chord on that side within the bar, which turns any beam
  // pointing that way into a hook.
  int p = 0, q = 0;
  for (int i = item - 1; i >= 0; --i)
    if (bar.items[i].kind == MSCRIPT_CHORD && bar.items[i].chord.beam.id == beam.id) {
      p = bar.items[i].chord.beam.nofright;
      break;
    }
  for (int i = item + 1; i < bar.nofitems; ++i)
    if (bar.items[i].kind == MSCRIPT_CHORD && bar.items[i].chord.beam.id == beam.id) {
      q = bar.items[i].chord.beam.nofleft;
      break;
    }
  n.backward = imax(0, beam.nofleft - p);
  n.forward = imax(0, beam.nofright - q);
  const int l = beam.nofleft - n.backward, r = beam.nofright - n.forward;
  // Beams joined on both sides continue, and the surplus on one side begins or ends here. With l =
  // 1 and r = 2, beam 1 continues and beam 2 begins.
  n.cont = imin(l, r);
  n.begin = imax(0, r - l);
  n.end = imax(0, l - r);
  return n;
}

int writebeamdata(const mxmlbar* b, int item) {
  const beamcounts n = beamsofitem(barof(b), item);
  // One running number goes through all kinds, joined beams first, so hooks get the higher
  // numbers: an end with a backward hook is written as beam 1 end, beam 2 backward hook.
  int number = 1;
  for (int k = 0; k < n.cont; ++k) writeline("<beam number=\"%d\">continue</beam>", number++);
  for (int k = 0; k < n.begin; ++k) writeline("<beam number=\"%d\">begin</beam>", number++);
  for (int k = 0; k < n.end; ++k) writeline("<beam number=\"%d\">end</beam>", number++);
  for (int k = 0; k < n.forward; ++k) writeline("<beam number=\"%d\">forward hook</beam>", number++);
  for (int k = 0; k < n.backward; ++k) writeline("<beam number=\"%d\">backward hook</beam>", number++);
  return mxmlok();
}

// ---------------------------------------------------------------- slurs

mxmlslurend endof(const slurend& e) {
  return mxmlslurend{e.sym.page, e.sym.system, e.sym.stave, e.sym.bar, e.sym.item, e.note};
}

// Compares the raw bytes, so every field has to be filled, as endof does, and padding added to the
// struct would be compared as well.
int symbolindicesequal(const mxmlslurend& a, const mxmlslurend& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both ends on chords of the part's slot (and, on a split stave, of its
// stem direction).
int slurhasbothendsinsamepart(const mxmlbar* b, const slurend& l, const slurend& r) {
  // Both ends must exist before they are looked up; writenoteslurdata drops slurs with a negative
  // page first.
  const MScriptBarItem* li = mscrutil_symbolfromindex(b->score, l.sym);
  const MScriptBarItem* ri = mscrutil_symbolfromindex(b->score, r.sym);
  tm_insist(li->kind == MSCRIPT_CHORD && ri->kind == MSCRIPT_CHORD);
  const MScriptSystem& ls = b->score->pages[l.sym.page].systems[l.sym.system];
  const MScriptSystem& rs = b->score->pages[r.sym.page].systems[r.sym.system];
  // Output slots are compared and not stave indices, since the ends may lie in different systems
  // where the same part can have another index.
  if (mxmlslotofstave(ls, l.sym.stave) != mxmlslotofstave(rs, r.sym.stave)) return 0;
  if (b->upper != b->lower && !li->chord.stemup != !ri->chord.stemup) return 0;
  return 1;
}

// Gives the slur the lowest number no running slur holds: with 1 and 3 running, the new one gets
// 2. When the list is full it answers -1 and records nothing, so the start is left out and the
// matching end, not found later, is left out too.
int findlevelforslurstart(const mxmlslurend& l, const mxmlslurend& r) {
  if (mx->nofrunningslurinfo >= MXML_MAXRUNNINGSLURS) return -1;
  for (int number = 1; number <= MXML_MAXRUNNINGSLURS; ++number) {
    bool held = false;
    for (int k = 0; k < mx->nofrunningslurinfo; ++k) held = held || mx->runningslurinfo[k].number == number;
    if (held) continue;
    mx->runningslurinfo[mx->nofrunningslurinfo++] = mxmlrunningslur{l, r, number};
    return number;
  }
  return -1;
}

// A slur is known by both of its ends, so two slurs that share one end note are kept apart. The
// answer is -1 for a slur whose start was not written.
int findlevelforslurend(const mxmlslurend& l, const mxmlslurend& r) {
  int found = -1;
  for (int k = 0; k < mx->nofrunningslurinfo; ++k)
    if (symbolindicesequal(mx->runningslurinfo[k].left, l) && symbolindicesequal(mx->runningslurinfo[k].right, r))
      found = k;
  if (found < 0) return -1;
  const int number = mx->runningslurinfo[found].number;
  // Closing the gap keeps the entries in order and the list dense. The numbers are stored in the
  // entries, so moving them does not renumber slurs still running.
  for (int k = found; k + 1 < mx->nofrunningslurinfo; ++k) mx->runningslurinfo[k] = mx->runningslurinfo[k + 1];
  --mx->nofrunningslurinfo;
  return number;
}

int writenoteslurdata(const mxmlbar* b, int item, int j) {
  int idx[EXPTUTIL_MAXSLURSATNOTE];
  // Stops come before starts so that a slur ending on this note frees its number first; in a chain
  // of slurs the next one can then take the same number.
  for (int pass = 0; pass < 2; ++pass) {
    const int stop = pass == 0;
    const int n = stop ? exptutil_getslurendsatnote(b->score, b->page, b->system, b->stave, b->bar, item, j, idx)
                       : exptutil_getslurstartsatnote(b->score, b->page, b->system, b->stave, b->bar, item, j, idx);
    for (int k = 0; k < n; ++k) {
      const MScriptSlurEtc& s = systemof(b).slurs[idx[k]];
      const slurend l = mscrutil_findleftofslur(b->score, b->page, b->system, idx[k]);
      const slurend r = mscrutil_findrightofslur(b->score, b->page, b->system, idx[k]);
      // A slur with a missing end, or one that leaves the part, is skipped in both passes alike,
      // so no start is left without its stop.
      if (l.sym.page < 0 || r.sym.page < 0 || !slurhasbothendsinsamepart(b, l, r)) continue;
      const int number = stop ? findlevelforslurend(endof(l), endof(r)) : findlevelforslurstart(endof(l), endof(r));
      if (number > 0)
        writeline("<slur type=\"%s\" number=\"%d\" orientation=\"%s\"/>", stop ? "stop" : "start", number,
                  s.radius < 0 ? "over" : "under");
    }
  }
  return mxmlok();
}

// Some tuplet of the bar has chords stemmed both ways (as
// exputil_barcontainssplituplets, without renumbering the model's ids).
int barcontainssplituplets(const MScriptBar& bar) {
  // Comparing each chord with the later ones of its tuplet is enough to find two different
  // directions; a negative tupletID means no tuplet. The ! on both sides makes any non-zero stemup
  // count as the same.
  for (int i = 0; i < bar.nofitems; ++i) {
    if (bar.items[i].kind != MSCRIPT_CHORD || bar.items[i].chord.tupletID < 0) continue;
    for (int k = i + 1; k < bar.nofitems; ++k)
      if (bar.items[k].kind == MSCRIPT_CHORD && bar.items[k].chord.tupletID == bar.items[i].chord.tupletID &&
          !bar.items[k].chord.stemup != !bar.items[i].chord.stemup)
        return 1;
  }
  return 0;
}

int writegraphictupletdata(const mxmlbar* b, int item) {
  const MScriptBar& bar = barof(b);
  const int id = bar.items[item].chord.tupletID;
  // On a split stave the chords of such a tuplet belong to different parts, and a bracket could
  // start in one and stop in the other. One such tuplet leaves all tuplets of the bar without
  // brackets.
  if (b->upper != b->lower && barcontainssplituplets(bar)) return mxmlok();
  // The first chord of the tuplet in the bar starts the bracket and the last stops it. In a
  // triplet on items 2, 3 and 4, item 2 writes start, 3 nothing and 4 stop; a tuplet of one chord
  // writes both.
  bool earlier = false, later = false;
  for (int i = 0; i < bar.nofitems; ++i)
    if (i != item && bar.items[i].kind == MSCRIPT_CHORD && bar.items[i].chord.tupletID == id)
      (i < item ? earlier : later) = true;
  if (!earlier) writeindentedstring("<tuplet type=\"start\"/>");
  if (!later) writeindentedstring("<tuplet type=\"stop\"/>");
  return mxmlok();
}

// The tie arguments are negative when there is no tie. The notations element is written even if
// nothing goes into it, which MusicXML allows. Grace notes get only their slurs here.
int writenotenotations(const mxmlbar* b, int item, int j, int grace, int tiestart, int tieend) {
  const MScriptChord& c = barof(b).items[item].chord;
  writeindentedstringdeeper("<notations>");
  // Marks belong to the whole chord, so they are written with its first note; repeating them would
  // show them once for each note.
  if (!grace && j == 0) {
    if (c.trill || c.mordent || c.invmordent) {
      writeindentedstringdeeper("<ornaments>");
      if (c.trill) writeindentedstring("<trill-mark/>");
      if (c.mordent) writeindentedstring("<mordent/>");
      if (c.invmordent) writeindentedstring("<inverted-mordent/>");
      writeindentedstringhigher("</ornaments>");
    }
    if (c.upbow || c.downbow) {
      writeindentedstringdeeper("<technical>");
      if (c.downbow) writeindentedstring("<down-bow/>");
      if (c.upbow) writeindentedstring("<up-bow/>");
      writeindentedstringhigher("</technical>");
    }
    if (c.tenuto || c.accent || c.staccato || c.marcato || c.staccatissimo) {
      writeindentedstringdeeper("<articulations>");
      if (c.tenuto) writeindentedstring("<tenuto/>");
      if (c.accent) writeindentedstring("<accent/>");
      if (c.marcato) writeindentedstring("<strong-accent/>");
      if (c.staccato) writeindentedstring("<staccato/>");
      if (c.staccatissimo) writeindentedstring("<staccatissimo/>");
      writeindentedstringhigher("</articulations>");
    }
    if (c.pause) writeindentedstring("<fermata/>");
  }
  if (!grace) {
    if (tieend >= 0) writeindentedstring("<tied type=\"stop\"/>");
    if (tiestart >= 0) writeindentedstring("<tied type=\"start\"/>");
  }
  writenoteslurdata(b, item, j);
  if (!grace && j == 0 && c.tupletID >= 0) writegraphictupletdata(b, item);
  return writeindentedstringhigher("</notations>");
}

// --------------------------------------------------------------- lyrics

int writelyricsyllablesat(const mxmlbar* b, int item) {
  const MScriptStave& st = systemof(b).staves[b->stave];
  for (int n = 0; n < st.noflyriclines; ++n) {
    const MScriptLyricLine& line = st.lyriclines[n];
    // Lines past the flags' room keep no word open.
    unsigned char spare = 0;
    unsigned char& flag = n < MXML_MAXVERSES ? mx->versehyphens[n] : spare;
    for (int e = 0; e < line.nofelements; ++e) {
      const MScriptLyricElement& el = line.elements[e];
      if (el.bar != b->bar || el.item != item || el.text$[0] == '\0') continue;
      char text[MSCRIPT_LYRICTEXTSIZE + 1];
      // The stored text may fill its array without a closing zero, so one is added before the
      // string functions see it.
      std::memcpy(text, el.text$, sizeof el.text$);
      text[MSCRIPT_LYRICTEXTSIZE] = '\0';
      // An element made only of hyphens has no syllable to write but keeps the word open, so the
      // next syllable becomes middle or end.
      if (std::strspn(text, "-") == std::strlen(text)) {
        flag = 1;
        continue;
      }
      writelinedeeper("<lyric number=\"%d\">", n + 1);
      const size_t len = std::strlen(text);
      const int hyphenated = len > 0 && text[len - 1] == '-';
      // The hyphen is taken off the text because the syllabic value already expresses it.
      if (hyphenated) text[len - 1] = '\0';
      const char* syllabic = hyphenated ? (flag ? "middle" : "begin") : (flag ? "end" : "single");
      writeindentedstringelement("syllabic", syllabic);
      writeindentedstringelement("text", textISOtoUTF8(text));
      writeindentedstringhigher("</lyric>");
      // Set only after syllabic was chosen, as that choice needs the state left by the previous
      // syllable.
      flag = (unsigned char)hyphenated;
    }
  }
  return mxmlok();
}

}  // namespace

// The count alone empties the list; slurs still open are forgotten and their later ends are not
// written.
void resetrunningslurs() {
  std::memset(mx->runningslurinfo, 0, sizeof mx->runningslurinfo);
  mx->nofrunningslurinfo = 0;
}

// Closes any open word, so the next syllable of every verse is written as begin or single.
void resetversehyphens() { std::memset(mx->versehyphens, 0, sizeof mx->versehyphens); }

// Writes all notes of one chord or rest and moves b->t on by its duration. The order of the
// elements below is set by MusicXML and must be kept when something is added.
int writechorddata(mxmlbar* b, int item) {
  const MScriptBar& bar = barof(b);
  const MScriptChord& c = bar.items[item].chord;
  const int duration = chordduration(c);
  // Added once for the chord and not for each note, since its notes sound together.
  b->t += duration;
  const int grace = mscrptio_chordisgrace(&c);
  const int rest = mscrptio_chordisarest(&c);
  const int type = mscrutil_typeofnoteofchord(&c);
  // A whole rest that fills its bar may last something other than a whole note, such as three
  // quarters in 3/4, so its type is left out below. The bar time is checked first so that an
  // impossible ratio is not compared.
  const int wholebarrest = c.notes[0].shape == SBreveRest && !niffratisimpossible(bar.bartime) &&
                           cmpniffrats(mscrptio_chordduration(&c), bar.bartime) == 0;
  const int notes = imin(c.nofnotes, MSCRIPT_MAXNOTES);
  for (int j = 0; j < notes && mxmlok(); ++j) {
    writeindentedstringdeeper("<note>");
    if (grace) writeindentedstring(c.stemslash ? "<grace slash=\"yes\"/>" : "<grace/>");
    // Marks the note as starting together with the one before it; without it the notes would
    // follow one another in time.
    if (j > 0) writeindentedstring("<chord/>");
    if (rest) writerestpositiondata(c);
    else writepitchdata(c, j);
    int tieend = -1, tiestart = -1;
    exptutil_gettiesatnote(b->score, b->page, b->system, b->stave, b->bar, item, j, &tieend, &tiestart);
    if (!grace) {
      writeindentedintelement("duration", duration);
      // A note that ends one tie and starts the next names the stop first,
      // as readers expect of a chain of ties.
      if (tieend >= 0) writeindentedstring("<tie type=\"stop\"/>");
      if (tiestart >= 0) writeindentedstring("<tie type=\"start\"/>");
    }
    writeindentedintelement("voice", c.voiceID + 1);
    mx->lastmxmlvoiceoutput = c.voiceID + 1;
    if (!wholebarrest) writeindentedstringelement("type", notetypetoxmlstring(type));
    for (int d = 0; d < c.naugdots; ++d) writeindentedstring("<dot/>");
    const char* accid = accidentaltext(c.notes[j].accid);
    if (accid != nullptr) writeindentedstringelement("accidental", accid);
    // A ratio of equal halves changes nothing and is left out. The transform holds normal over
    // actual, so 2/3 is written as actual-notes 3 and normal-notes 2.
    if (!grace && !niffratisimpossible(c.tuplettransform) &&
        getniffrattop(c.tuplettransform) != getniffratbottom(c.tuplettransform)) {
      writeindentedstringdeeper("<time-modification>");
      writeindentedintelement("actual-notes", getniffratbottom(c.tuplettransform));
      writeindentedintelement("normal-notes", getniffrattop(c.tuplettransform));
      const int normal = mscrutil_normaltypenoteoftuplet(&bar, c.tupletID);
      // Needed only when the note differs from the tuplet's unit: a quarter in a triplet of
      // eighths names eighth here, while the eighths themselves do not.
      if (normal > 0 && normal != type) writeindentedstringelement("normal-type", notetypetoxmlstring(normal));
      writeindentedstringhigher("</time-modification>");
    }
    if (!c.virtualstem) writeindentedstring(c.stemup ? "<stem>up</stem>" : "<stem>down</stem>");
    if (b->c == 2) writeindentedintelement("staff", b->i + 1);
    // Beams hang on the shared stem, so only the first note carries them.
    if (j == 0) writebeamdata(b, item);
    writenotenotations(b, item, j, grace, tiestart, tieend);
    // Grace notes are passed over and leave the open-word flags as they were. Asking only for the
    // first note keeps a syllable from being written twice and its flag from being changed twice.
    if (!grace && j == 0) writelyricsyllablesat(b, item);
    writeindentedstringhigher("</note>");
  }
  return mxmlok();
}
