// Fixture scores of the MusicXML export tests, shared by the test files of
// this folder: each builds the item streams of one score (and sets the
// stave attributes it needs) for ScoreBuilder::Install().
#ifndef TALLOWMERE_TESTS_EXPORT_MUSICXML_MUSICXMLFIXTURES_H
#define TALLOWMERE_TESTS_EXPORT_MUSICXML_MUSICXMLFIXTURES_H

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/ManuscriptStore.h"
#include "support/score/StreamBuilder.h"

namespace musicxmlfixtures {

using testsupport::ChordFields;
using testsupport::GroupFields;
using testsupport::NoteByte;
using testsupport::ScoreBuilder;
using testsupport::StreamBuilder;

// Writes straight into the global stave arrays, so the values are not part of any ScoreBuilder and
// outlive the fixture that set them. The slot is used as an index unchecked; slot 0 carries the
// page texts in these fixtures, so staves start at 1.
inline void SetStave(int slot, const std::u16string& name, int lines = 5, bool tab = false,
              bool small = false) {
  // Cuts the name one unit short of the array, which leaves room for the terminating zero:
  // "Guitar" fills units 0 to 5 and the zero goes to unit 6. Units after the zero keep their old
  // content.
  std::u16string n = name.substr(0, kInstrumentNameUnits - 1);
  std::copy(n.begin(), n.end(), StaveInstrument[slot]);
  StaveInstrument[slot][n.size()] = 0;
  StaveNumLines[slot] = lines;
  TabStave[slot] = tab ? 1 : 0;
  SmallStave[slot] = small ? 1 : 0;
}

// Each step of the duration code doubles the length: 4 is an eighth (16 128ths), 5 a quarter (32),
// 6 a half (64) and 7 a whole (128). Four chords with the default code therefore fill a 4/4 bar.
inline ChordFields Chord(std::vector<uint8_t> notes, int duration = 5) {
  ChordFields c;
  c.notes = std::move(notes);
  c.duration = duration;
  return c;
}


// One system of one stave in 4/4 with a treble clef.
inline ScoreBuilder OneStave(const std::function<void(StreamBuilder&)>& body, int slots = 2) {
  ScoreBuilder score(slots);
  score.Slot(0).AbsoluteText(kMiscTitle, 100, 40, u"Fixture");
  // Slot 0 is left out because it holds the page texts. With more than two slots the body runs
  // once for each stave, so every stave gets the same music, 100 units below the one before.
  for (int s = 1; s < slots; ++s) {
    StreamBuilder& st = score.Slot(s);
    st.StavePosition(50, 200 + 100 * s).Clef(1).TimeSig(4, 5);
    body(st);
  }
  score.EndSystem().EndPage().EndScore();
  return score;
}


// A triplet of eighths, then a quarter and a half rest.
inline ScoreBuilder TripletOfEighths() {
  return OneStave([](StreamBuilder& s) {
    GroupFields t;
    t.type = kGroupTuplet;
    t.length = 32;   // sounds as two eighths
    t.byte3 = 3;     // three notes
    t.byte4 = 15;    // of an eighth (16 128ths)
    // The group item goes into the stream ahead of the chords it covers.
    s.Group(t);
    for (int i = 0; i < 3; ++i) s.Chord(Chord({NoteByte(14)}, 4));
    // The bar is full only if the triplet counts as 32 128ths and not as its written 3 * 16 = 48:
    // 32 + 32 (quarter rest) + 64 (half rest) = 128.
    s.Rest(5).Rest(6).Barline(0);
  });
}

// A sharp lasts to the barline in its octave, and across a tie into the
// next bar.
inline ScoreBuilder SharpThroughTheBarAndTie() {
  return OneStave([](StreamBuilder& s) {
    GroupFields tie;
    tie.type = kGroupTie;
    tie.length = 32;
    // Only this first note carries an accidental; the later ones must get theirs from the bar or
    // the tie. Position 20 lies seven steps above 13, hence the same letter an octave higher.
    s.Chord(Chord({NoteByte(13, 2)}))   // F#4
        .Chord(Chord({NoteByte(13)}))   // F4, still sharp
        .Chord(Chord({NoteByte(20)}))   // F5, another octave
        .Group(tie)
        .Chord(Chord({NoteByte(13)}))   // F#4 tied over the barline
        .Barline(0)
        .Chord(Chord({NoteByte(13)}))   // receives the tie: sharp
        .Chord(Chord({NoteByte(13)}))   // natural again
        .Rest(6)
        .Barline(0);
  });
}

inline ScoreBuilder EveryItemKind() {
  return OneStave([](StreamBuilder& s) {
    GroupFields slur;
    slur.type = kGroupSlur;
    slur.length = 64;
    ChordFields accent = Chord({NoteByte(14)});
    accent.articulations = 3;  // accent and marcato
    accent.stemDown = true;
    ChordFields grace = Chord({NoteByte(16)}, 4);
    grace.grace = true;
    grace.small = true;
    ChordFields cross = Chord({NoteByte(18)});
    cross.notehead = 1;
    // OneStave has already written the clef and 4/4, so the key follows the time signature here.
    // The grace note takes no time: the accented chord, the two other chords and the rest are four
    // quarters, which fill the bar without it.
    s.KeySig(2, false)
        .Group(slur)
        .Chord(accent)
        .RelativeText(kMiscDynamic, 0, 3, u"mf")
        .RelativeText(kMiscDynamic, 0, 3, u"sp")  // no element of its own in 1.0
        .RelativeText(kMiscTempo, 0, 8, u"Allegretto")
        .Chord(grace)
        .Chord(Chord({NoteByte(15, 3)}))
        .Chord(cross)
        .Rest(5)
        .Barline(0)
        .TimeSig(3, 5)
        .Clef(7)
        .MultiRest(1)
        .Barline(5);
  });
}

inline ScoreBuilder TwoPagesJoinedStaves() {
  ScoreBuilder score(3);
  score.Slot(0).AbsoluteText(kMiscTitle, 100, 40, u"Duet")
      .AbsoluteText(kMiscTitle, 100, 80, u"Second title")
      .AbsoluteText(kMiscSubtitle, 100, 120, u"Op. 1")
      .AbsoluteText(kMiscComposer, 800, 60, u"A. Composer & Sons");
  for (int page = 0; page < 2; ++page) {
    for (int system = 0; system < 2; ++system) {
      // The clefs are restated in every system, and the two staves keep 100 units apart: 200 and
      // 300 in the first system, 500 and 600 in the second.
      score.Slot(1).StavePosition(50, 200 + 300 * system).Clef(1);
      score.Slot(2).StavePosition(50, 300 + 300 * system).Clef(7);
      // The comma puts both calls under the condition, so the time signature appears once per
      // stave, in the first system of the first page, and holds from there on.
      if (page == 0 && system == 0) score.Slot(1).TimeSig(4, 5), score.Slot(2).TimeSig(4, 5);
      // The second bar is uneven on purpose of the data: this stave has a half note (64 128ths)
      // where the other has a whole rest (128).
      score.Slot(1).Chord(Chord({NoteByte(14)}, 7)).Barline(0).Chord(Chord({NoteByte(16)}, 6));
      score.Slot(2).Chord(Chord({NoteByte(12)}, 7)).Barline(0).Rest(7);
      score.Slot(1).Barline(0);
      score.Slot(2).Barline(0);
      score.EndSystem();
    }
    // Must come before EndPage() for the text to belong to the second page.
    if (page == 1) score.Slot(0).AbsoluteText(kMiscLyricist, 800, 80, u"Page two poet");
    score.EndPage();
  }
  score.EndScore();
  // A global like those of SetStave(), not part of the returned score; no function in this header
  // clears it.
  CurlyBracketId[1] = 1;
  return score;
}

inline ScoreBuilder Tablature() {
  ScoreBuilder score(2);
  // TabNoteByte takes the fret, then the string counted from 0. The first chord is string 0 open
  // with string 1 at fret 2, the second is string 5 at fret 3.
  score.Slot(1).Clef(8).TimeSig(4, 5)
      .Chord(Chord({testsupport::TabNoteByte(0, 0), testsupport::TabNoteByte(2, 1)}, 6))
      .Chord(Chord({testsupport::TabNoteByte(3, 5)}, 6))
      .Barline(0);
  score.EndSystem().EndPage().EndScore();
  // Six lines are needed because the music uses string 5; a string number has to stay below the
  // line count.
  SetStave(1, u"Guitar", 6, true);
  return score;
}

inline ScoreBuilder Percussion() {
  ScoreBuilder score(3);
  score.Slot(1).Clef(1).TimeSig(4, 5).Chord(Chord({NoteByte(14)}, 7)).Barline(0);
  // Two quarters and a half make 128 128ths, matching the whole note on the stave above.
  score.Slot(2).Clef(10).TimeSig(4, 5)
      .Chord(Chord({NoteByte(18)})).Chord(Chord({NoteByte(14)}))
      .Chord(Chord({NoteByte(14), NoteByte(18)}, 6)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  SetStave(2, u"Drums", 1);
  return score;
}

inline ScoreBuilder TwoVerses() {
  return OneStave([](StreamBuilder& s) {
    // The lower verse comes first in the stream, so stream order does not give the verse; the
    // offsets do. "one" and "la" share -10 and form one verse, while "two" at -20 has no syllable
    // on the second note.
    s.Chord(Chord({NoteByte(14)}, 6))
        .RelativeText(kMiscLyric, 0, -20, u"two")
        .RelativeText(kMiscLyric, 0, -10, u"one")
        .Chord(Chord({NoteByte(15)}, 6))
        .RelativeText(kMiscLyric, 0, -10, u"la")
        .Barline(0);
  });
}

// Syllables joined by hyphens: "beau-" "ti-" "ful", then "sun".
inline ScoreBuilder JoinedSyllables() {
  return OneStave([](StreamBuilder& s) {
    // The hyphen after "ti" is followed by a barline, so the word has to stay joined across bars.
    // "ful" has no hyphen and ends it.
    s.Chord(Chord({NoteByte(14)}, 6))
        .RelativeText(kMiscLyric, 0, -10, u"beau-")
        .Chord(Chord({NoteByte(15)}, 6))
        .RelativeText(kMiscLyric, 0, -10, u"ti-")
        .Barline(0)
        .Chord(Chord({NoteByte(14)}, 6))
        .RelativeText(kMiscLyric, 0, -10, u"ful")
        .Chord(Chord({NoteByte(15)}, 6))
        .RelativeText(kMiscLyric, 0, -10, u"sun")
        .Barline(0);
  });
}

inline ScoreBuilder ChordSymbols() {
  return OneStave([](StreamBuilder& s) {
    testsupport::ChordDiagramFields cm7;
    cm7.name = true;
    cm7.root = 1;   // C sharp
    cm7.type = 18;  // m7
    cm7.bass = 6;   // E
    testsupport::ChordDiagramFields b;
    b.name = true;
    b.root = 15;    // B flat
    b.type = 21;    // maj7#11
    // Same as the root, while the other symbol has a bass (6) that differs from its root (1): one
    // case with a separate bass note and one without.
    b.bass = 15;
    s.Chord(Chord({NoteByte(14)}, 6)).ChordDiagram(cm7)
        .Chord(Chord({NoteByte(14)}, 6)).ChordDiagram(b).Barline(0);
  });
}

inline ScoreBuilder Hairpins() {
  return OneStave([](StreamBuilder& s) {
    s.Hairpin(kMiscCrescendo, 0, 5, 30, 5, 2)
        .Hairpin(kMiscDiminuendo, 0, 5, 30, 5, 2)  // a second before the same note: ignored
        .Chord(Chord({NoteByte(14)}))
        .Chord(Chord({NoteByte(15)}))
        .Chord(Chord({NoteByte(16)}, 6))
        .Barline(0);
  });
}

inline ScoreBuilder Repeats() {
  return OneStave([](StreamBuilder& s) {
    // The first barline stands before any note, so it opens the first bar instead of closing one.
    s.Barline(2).Chord(Chord({NoteByte(14)}, 7)).Barline(4)
        .Chord(Chord({NoteByte(15)}, 7)).Barline(3);
  });
}

inline ScoreBuilder BaseStaveOnly() {
  ScoreBuilder score(1);
  score.Slot(0).AbsoluteText(kMiscTitle, 100, 40, u"Empty");
  // There is no EndSystem() here: the page ends without holding a single system.
  score.EndPage().EndScore();
  return score;
}

inline ScoreBuilder NoClefKeyOrTime() {
  ScoreBuilder score(2);
  score.Slot(1).Chord(Chord({NoteByte(14)}, 7)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  return score;
}

inline ScoreBuilder TiedCueNote() {
  ScoreBuilder score(2);
  GroupFields tie;
  tie.type = kGroupTie;
  ChordFields cue = Chord({NoteByte(14)}, 6);
  cue.small = true;
  // The same cue fields serve for both ends of the tie, so position and size match; two halves
  // fill the bar.
  score.Slot(1).Clef(1).TimeSig(4, 5).Group(tie).Chord(cue).Chord(cue).Barline(0);
  score.EndSystem().EndPage().EndScore();
  return score;
}

inline ScoreBuilder ShortSecondStave() {
  ScoreBuilder score(3);
  // A 3/4 bar holds 96 128ths. The first bar is full (64 + 32), the second has only 64. The other
  // stave has 32 in its first bar and no second bar at all.
  score.Slot(1).Clef(1).TimeSig(3, 5).Chord(Chord({NoteByte(14)}, 6)).Rest(5).Barline(0)
      .Chord(Chord({NoteByte(14)}, 6)).Barline(0);
  score.Slot(2).Clef(7).TimeSig(3, 5).Chord(Chord({NoteByte(14)}, 5)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  return score;
}

inline ScoreBuilder TwoVoices() {
  return OneStave([](StreamBuilder& s) {
    ChordFields upper = Chord({NoteByte(18)}, 6);
    ChordFields lower = Chord({NoteByte(12)}, 5);
    lower.voice = 1;
    // Copied after the voice is set, so both lower chords are in voice 1 and differ only in
    // sameTime.
    ChordFields lowerWith = lower;
    lowerWith.sameTime = true;
    // In 128ths, the upper halves start at 0 and 64. Each sameTime chord starts with its upper
    // note, and the plain lower chord follows a quarter later, at 32 and 96.
    s.Chord(upper).Chord(lowerWith).Chord(lower).Chord(upper).Chord(lowerWith).Chord(lower)
        .Barline(0);
  });
}

inline ScoreBuilder CommonTimeAndKeyChange() {
  ScoreBuilder score(2);
  score.Slot(1).Clef(1).KeySig(1, true).TimeSig(4, 5, 0x20).Chord(Chord({NoteByte(13)}, 7))
      .Barline(0);
  score.EndSystem();
  // The new system restates the clef and changes the key but gives no time signature, so the
  // earlier one stays in force for this whole note.
  score.Slot(1).Clef(1).KeySig(3, true).Chord(Chord({NoteByte(13)}, 7)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  return score;
}

// A quarter, then a dotted half tied over the system break (or the page
// break) to a half.
inline ScoreBuilder TieOverABreak(bool newPage) {
  ScoreBuilder score(2);
  GroupFields tie;
  tie.type = kGroupTie;
  ChordFields dotted = Chord({NoteByte(14)}, 6);
  dotted.dots = 1;
  // The tie stands before the chord it starts from. A quarter (32) and a dotted half (64 + 32)
  // fill the bar, so the tied note lasts right up to the break.
  score.Slot(1).StavePosition(50, 200).Clef(1).TimeSig(4, 5)
      .Chord(Chord({NoteByte(16)})).Group(tie).Chord(dotted).Barline(0);
  score.EndSystem();
  // The system is closed in either case; a page break only adds the end of the page after it.
  if (newPage) score.EndPage();
  // Position 14 again, as a tie needs the same note at its far end.
  score.Slot(1).StavePosition(50, 400).Clef(1).Chord(Chord({NoteByte(14)}, 6)).Rest(6)
      .Barline(5);
  score.EndSystem().EndPage().EndScore();
  return score;
}
inline ScoreBuilder TieOverASystemBreak() { return TieOverABreak(false); }

// Treble an octave down, alto in mid-bar, then baritone (F on line 3) an
// octave up.
inline ScoreBuilder OctaveClefs() {
  ScoreBuilder score(2);
  // The second argument of Clef() is the octave shift, 1 for down and 2 for up; the alto clef has
  // none. That clef falls after a half note, 64 of the bar's 128 128ths.
  score.Slot(1).StavePosition(50, 200).Clef(1, 1).TimeSig(4, 5)
      .Chord(Chord({NoteByte(14)}, 6)).Clef(4).Chord(Chord({NoteByte(16)}, 6)).Barline(0)
      .Clef(6, 2).Chord(Chord({NoteByte(16)}, 7)).Barline(0);
  score.EndSystem().EndPage().EndScore();
  return score;
}

}  // namespace musicxmlfixtures

#endif
