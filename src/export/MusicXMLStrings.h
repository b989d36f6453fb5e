// The MusicXML vocabulary: every element name, attribute fragment and fixed
// value the export writes, as constant UTF-16 texts.
//
// Names with attribute syntax are written between the angle brackets as they
// stand: the element name, a blank, each attribute as name="value", then,
// for entries that end in an attribute name (MXMLSTR_SLURTYPESTART ends in
// "number"), the attribute whose value the writer appends; empty elements
// end in a slash.
//
// Values follow the MusicXML 1.0 DTD: the percussion clef sign is
// "percussion" and the double flat "flat-flat".
#ifndef TALLOWMERE_EXPORT_MUSICXMLSTRINGS_H
#define TALLOWMERE_EXPORT_MUSICXMLSTRINGS_H

// The words form the content of a type element, which gives the printed note shape only; the time
// a note takes is stated apart from it, in duration.
inline constexpr char16_t MXMLSTR_128TH[] = u"128th";
inline constexpr char16_t MXMLSTR_16TH[] = u"16th";
inline constexpr char16_t MXMLSTR_32ND[] = u"32nd";
inline constexpr char16_t MXMLSTR_64TH[] = u"64th";
inline constexpr char16_t MXMLSTR_ABOVE[] = u"above";
inline constexpr char16_t MXMLSTR_ACCENT[] = u"accent/";
inline constexpr char16_t MXMLSTR_ACCIDENTAL[] = u"accidental";
// Notes of a tuplet actually played in the time of normal-notes. A triplet has 3 actual and 2
// normal: with 6 divisions per quarter a plain eighth lasts 3, a triplet eighth 3 * 2 / 3 = 2.
inline constexpr char16_t MXMLSTR_ACTUALNOTES[] = u"actual-notes";
// Semitones added to the step, negative for flats: B flat is step B with alter -1. In a pitch it
// must stand between step and octave.
inline constexpr char16_t MXMLSTR_ALTER[] = u"alter";
inline constexpr char16_t MXMLSTR_ARTICULATIONS[] = u"articulations";
inline constexpr char16_t MXMLSTR_ATTRIBUTES[] = u"attributes";
// Moves the time position back by its duration so that another voice can start. A full 4/4 bar at
// 2 divisions per quarter needs a backup of 8.
inline constexpr char16_t MXMLSTR_BACKUP[] = u"backup";
inline constexpr char16_t MXMLSTR_BACKWARD[] = u"backward";
inline constexpr char16_t MXMLSTR_BARLINE[] = u"barline";
// Fits a start tag only. End tags carry no attributes, so the element is closed with the bare
// name, here MXMLSTR_BARLINE; the same holds for the other pairs of this kind.
inline constexpr char16_t MXMLSTR_BARLINELOCATION[] = u"barline location";
inline constexpr char16_t MXMLSTR_BARSTYLE[] = u"bar-style";
inline constexpr char16_t MXMLSTR_BASS[] = u"bass";
inline constexpr char16_t MXMLSTR_BASSALTER[] = u"bass-alter";
inline constexpr char16_t MXMLSTR_BASSSTEP[] = u"bass-step";
inline constexpr char16_t MXMLSTR_BEAM[] = u"beam";
// The number is the beam level, counted from 1 for the eighth beam: a pair of 16ths needs levels 1
// and 2 on both notes.
inline constexpr char16_t MXMLSTR_BEAMNUMBER[] = u"beam number";
inline constexpr char16_t MXMLSTR_BEATS[] = u"beats";
inline constexpr char16_t MXMLSTR_BEATTYPE[] = u"beat-type";
inline constexpr char16_t MXMLSTR_BEGIN[] = u"begin";
inline constexpr char16_t MXMLSTR_BREVE[] = u"breve";
// Marks a note that sounds together with the note before it and does not move time on. The first
// note of a chord must go without it.
inline constexpr char16_t MXMLSTR_CHORD[] = u"chord/";
// Semitones from the written to the sounding pitch: -2 for an instrument in B flat, whose written
// C sounds as B flat.
inline constexpr char16_t MXMLSTR_CHROMATIC[] = u"chromatic";
inline constexpr char16_t MXMLSTR_CLEF[] = u"clef";
// Whole octaves by which the clef shifts its notes, -1 for a treble clef with an 8 below.
inline constexpr char16_t MXMLSTR_CLEFOCTAVECHANGE[] = u"clef-octave-change";
inline constexpr char16_t MXMLSTR_CONTINUE[] = u"continue";
inline constexpr char16_t MXMLSTR_CREATOR[] = u"creator";
inline constexpr char16_t MXMLSTR_CREATORTYPECOMPOSER[] = u"creator type=\"composer\"";
inline constexpr char16_t MXMLSTR_CREATORTYPEPOET[] = u"creator type=\"poet\"";
inline constexpr char16_t MXMLSTR_CUE[] = u"cue/";
inline constexpr char16_t MXMLSTR_DEGREE[] = u"degree";
inline constexpr char16_t MXMLSTR_DEGREEALTER[] = u"degree-alter";
inline constexpr char16_t MXMLSTR_DEGREETYPE[] = u"degree-type";
// Counted from the chord root. An added flat ninth has value 9, alter -1 and type add, written in
// that order.
inline constexpr char16_t MXMLSTR_DEGREEVALUE[] = u"degree-value";
inline constexpr char16_t MXMLSTR_DIRECTION[] = u"direction";
inline constexpr char16_t MXMLSTR_DIRECTIONPLACEMENT[] = u"direction placement";
inline constexpr char16_t MXMLSTR_DIRECTIONTYPE[] = u"direction-type";
// Together with display-step this gives an unpitched note its place on the stave, not a sound;
// under a percussion clef it is read as in the treble clef.
inline constexpr char16_t MXMLSTR_DISPLAYOCTAVE[] = u"display-octave";
inline constexpr char16_t MXMLSTR_DISPLAYSTEP[] = u"display-step";
// Parts into which a quarter is cut, and the unit of every duration. With 12, a 16th is 3 and a
// triplet eighth is 4, both whole numbers.
inline constexpr char16_t MXMLSTR_DIVISIONS[] = u"divisions";
// Brings its own angle brackets, unlike the element names, so it has to be written as it stands.
// The root element must be score-partwise to agree with it.
inline constexpr char16_t MXMLSTR_DOCTYPESCOREPARTWISE[] = u"<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">";
inline constexpr char16_t MXMLSTR_DOT[] = u"dot/";
inline constexpr char16_t MXMLSTR_DOUBLEFLAT[] = u"flat-flat";
inline constexpr char16_t MXMLSTR_DOUBLESHARP[] = u"double-sharp";
inline constexpr char16_t MXMLSTR_DOWN[] = u"down";
inline constexpr char16_t MXMLSTR_DOWNBOW[] = u"down-bow/";
inline constexpr char16_t MXMLSTR_DURATION[] = u"duration";
inline constexpr char16_t MXMLSTR_DYNAMICS[] = u"dynamics";
inline constexpr char16_t MXMLSTR_EDITORIAL[] = u"editorial";
inline constexpr char16_t MXMLSTR_EIGHT[] = u"eighth";
inline constexpr char16_t MXMLSTR_EMPTY[] = u"";
inline constexpr char16_t MXMLSTR_ENCODER[] = u"encoder";
inline constexpr char16_t MXMLSTR_ENCODING[] = u"encoding";
inline constexpr char16_t MXMLSTR_ENCODINGDATE[] = u"encoding-date";
inline constexpr char16_t MXMLSTR_ENCODINGDESCRIPTION[] = u"encoding-description";
inline constexpr char16_t MXMLSTR_END[] = u"end";
inline constexpr char16_t MXMLSTR_MIDDLE[] = u"middle";
// Signed count of the key signature: sharps positive, flats negative, so D major is 2 and E flat
// major is -3.
inline constexpr char16_t MXMLSTR_FIFTHS[] = u"fifths";
inline constexpr char16_t MXMLSTR_FLAT[] = u"flat";
inline constexpr char16_t MXMLSTR_FORWARD[] = u"forward";
inline constexpr char16_t MXMLSTR_FORWARDSLASH[] = u"/";
inline constexpr char16_t MXMLSTR_FRET[] = u"fret";
// Stands first in a note and takes the place of duration, since a grace note uses up no time in
// the bar.
inline constexpr char16_t MXMLSTR_GRACE[] = u"grace/";
inline constexpr char16_t MXMLSTR_HALF[] = u"half";
inline constexpr char16_t MXMLSTR_HARMONY[] = u"harmony";
inline constexpr char16_t MXMLSTR_HEAVYHEAVY[] = u"heavy-heavy";
// Read from left to right: a section to be repeated opens with heavy-light and closes with
// light-heavy.
inline constexpr char16_t MXMLSTR_HEAVYLIGHT[] = u"heavy-light";
inline constexpr char16_t MXMLSTR_IDENTIFICATION[] = u"identification";
// The leading blank is needed because this follows a finished attribute, as in measure number="0"
// implicit="yes". It marks a bar outside the printed count, such as an upbeat.
inline constexpr char16_t MXMLSTR_IMPLICIT[] = u" implicit=\"yes\"";
// Used inside a note. Its value has to equal an id declared by a score-instrument in the part
// list, or the reference leads nowhere.
inline constexpr char16_t MXMLSTR_INSTRUMENTID[] = u"instrument id";
inline constexpr char16_t MXMLSTR_INSTRUMENTNAME[] = u"instrument-name";
inline constexpr char16_t MXMLSTR_KEY[] = u"key";
inline constexpr char16_t MXMLSTR_KIND[] = u"kind";
inline constexpr char16_t MXMLSTR_LEFT[] = u"left";
inline constexpr char16_t MXMLSTR_LIGHTHEAVY[] = u"light-heavy";
inline constexpr char16_t MXMLSTR_LIGHTLIGHT[] = u"light-light";
// Counted from the bottom line of the stave: the treble G clef sits on 2, the bass F clef on 4 and
// the alto C clef on 3.
inline constexpr char16_t MXMLSTR_LINE[] = u"line";
inline constexpr char16_t MXMLSTR_LYRIC[] = u"lyric";
// The number tells the verses apart, so that the syllables of one verse can be joined from note to
// note.
inline constexpr char16_t MXMLSTR_LYRICNUMBER[] = u"lyric number";
inline constexpr char16_t MXMLSTR_MEASURE[] = u"measure";
inline constexpr char16_t MXMLSTR_MEASURENUMBER[] = u"measure number";
inline constexpr char16_t MXMLSTR_MEASURESTYLE[] = u"measure-style";
inline constexpr char16_t MXMLSTR_MIDICHANNEL[] = u"midi-channel";
inline constexpr char16_t MXMLSTR_MIDIINSTRUMENT[] = u"midi-instrument";
inline constexpr char16_t MXMLSTR_MIDIINSTRUMENTID[] = u"midi-instrument id";
// Counts from 1 to 128, one more than the byte of a MIDI program change: the first General MIDI
// piano is 1 here and 0 in the message.
inline constexpr char16_t MXMLSTR_MIDIPROGRAM[] = u"midi-program";
inline constexpr char16_t MXMLSTR_MIDIUNPITCHED[] = u"midi-unpitched";
inline constexpr char16_t MXMLSTR_MOVEMENTNUMBER[] = u"movement-number";
inline constexpr char16_t MXMLSTR_MOVEMENTTITLE[] = u"movement-title";
// Holds a number of bars. It changes only the look of the rests, so the bars it spans still need
// their own measure elements.
inline constexpr char16_t MXMLSTR_MULTIPLEREST[] = u"multiple-rest";
inline constexpr char16_t MXMLSTR_MUSICXMLFILE[] = u"MusicXML 1.0 file";
inline constexpr char16_t MXMLSTR_NATURAL[] = u"natural";
inline constexpr char16_t MXMLSTR_MORVANTICTALLOWMERE[] = u"Morvantic Tallowmere";
inline constexpr char16_t MXMLSTR_NEWLINE[] = u"\r\n";
inline constexpr char16_t MXMLSTR_NORMALNOTES[] = u"normal-notes";
// Needed where the normal notes have another value than the note itself, such as a quarter inside
// a triplet counted in eighths.
inline constexpr char16_t MXMLSTR_NORMALTYPE[] = u"normal-type";
inline constexpr char16_t MXMLSTR_NOTATIONS[] = u"notations";
inline constexpr char16_t MXMLSTR_NOTE[] = u"note";
inline constexpr char16_t MXMLSTR_NOTEHEAD[] = u"notehead";
// Octaves run from C to B, and octave 4 starts at middle C; the B just below middle C is therefore
// in octave 3.
inline constexpr char16_t MXMLSTR_OCTAVE[] = u"octave";
inline constexpr char16_t MXMLSTR_OFFSET[] = u"offset";
// An XML ID may not start with a digit, so a bare part number would be invalid; a letter in front,
// as in P1, makes it acceptable.
inline constexpr char16_t MXMLSTR_P[] = u"P";
inline constexpr char16_t MXMLSTR_PART[] = u"part";
inline constexpr char16_t MXMLSTR_PARTABBREVIATION[] = u"part-abbreviation";
// Must repeat an id given by a score-part of the part list, which comes before the parts.
inline constexpr char16_t MXMLSTR_PARTID[] = u"part id";
inline constexpr char16_t MXMLSTR_PARTLIST[] = u"part-list";
inline constexpr char16_t MXMLSTR_PARTNAME[] = u"part-name";
inline constexpr char16_t MXMLSTR_PITCH[] = u"pitch";
inline constexpr char16_t MXMLSTR_PRINTNEWSYSTEM[] = u"print new-system=\"yes\"/";
inline constexpr char16_t MXMLSTR_QUARTER[] = u"quarter";
inline constexpr char16_t MXMLSTR_RELATIVEX[] = u"relative-x";
inline constexpr char16_t MXMLSTR_RELATIVEY[] = u"relative-y";
inline constexpr char16_t MXMLSTR_REPEATDIRECTION[] = u"repeat direction";
// Stands where a pitched note has its pitch; the note around it still needs a duration.
inline constexpr char16_t MXMLSTR_REST[] = u"rest/";
inline constexpr char16_t MXMLSTR_RIGHT[] = u"right";
inline constexpr char16_t MXMLSTR_RIGHTS[] = u"rights";
inline constexpr char16_t MXMLSTR_ROOT[] = u"root";
inline constexpr char16_t MXMLSTR_ROOTALTER[] = u"root-alter";
inline constexpr char16_t MXMLSTR_ROOTSTEP[] = u"root-step";
inline constexpr char16_t MXMLSTR_SCANNEDSHEETMUSIC[] = u"Scanned sheet music";
inline constexpr char16_t MXMLSTR_SCOREINSTRUMENT[] = u"score-instrument";
inline constexpr char16_t MXMLSTR_SCOREINSTRUMENTID[] = u"score-instrument id";
inline constexpr char16_t MXMLSTR_SCOREPART[] = u"score-part";
inline constexpr char16_t MXMLSTR_SCOREPARTID[] = u"score-part id";
inline constexpr char16_t MXMLSTR_SCOREPARTWISE[] = u"score-partwise";
inline constexpr char16_t MXMLSTR_SHARP[] = u"sharp";
inline constexpr char16_t MXMLSTR_SIGN[] = u"sign";
inline constexpr char16_t MXMLSTR_SIGN_C[] = u"C";
inline constexpr char16_t MXMLSTR_SIGN_F[] = u"F";
inline constexpr char16_t MXMLSTR_SIGN_G[] = u"G";
inline constexpr char16_t MXMLSTR_SIGN_PERCUSSION[] = u"percussion";
// XML values are case-sensitive, so the capitals matter.
inline constexpr char16_t MXMLSTR_SIGN_TAB[] = u"TAB";
inline constexpr char16_t MXMLSTR_SINGLE[] = u"single";
// The number pairs a start with its stop while several slurs are open, so both ends must carry the
// same one.
inline constexpr char16_t MXMLSTR_SLURTYPESTART[] = u"slur type=\"start\" number";
inline constexpr char16_t MXMLSTR_SLURTYPESTOP[] = u"slur type=\"stop\" number";
inline constexpr char16_t MXMLSTR_SOFTWARE[] = u"software";
// A percentage of the default forte velocity, which is 90: the value 100 stands for velocity 90,
// not for the MIDI maximum of 127.
inline constexpr char16_t MXMLSTR_SOUNDDYNAMICS[] = u"sound dynamics";
// Always in quarter notes per minute, whatever beat is printed: a dotted quarter at 60 has to be
// given as 90.
inline constexpr char16_t MXMLSTR_SOUNDTEMPO[] = u"sound tempo";
inline constexpr char16_t MXMLSTR_SOURCE[] = u"source";
inline constexpr char16_t MXMLSTR_STACCATISSIMO[] = u"staccatissimo/";
inline constexpr char16_t MXMLSTR_STACCATO[] = u"staccato/";
inline constexpr char16_t MXMLSTR_STAFFDETAILS[] = u"staff-details";
inline constexpr char16_t MXMLSTR_STAFFLINES[] = u"staff-lines";
inline constexpr char16_t MXMLSTR_STAFFTUNING[] = u"staff-tuning";
inline constexpr char16_t MXMLSTR_STAFFTUNINGLINE[] = u"staff-tuning line";
inline constexpr char16_t MXMLSTR_STAFFTYPE[] = u"staff-type";
inline constexpr char16_t MXMLSTR_STEM[] = u"stem";
inline constexpr char16_t MXMLSTR_STEP[] = u"step";
inline constexpr char16_t MXMLSTR_STRING[] = u"string";
inline constexpr char16_t MXMLSTR_STRONGACCENT[] = u"strong-accent/";
// Takes single, begin, middle or end. Some of these texts also serve beams and barlines, so
// changing one alters more than the lyrics.
inline constexpr char16_t MXMLSTR_SYLLABIC[] = u"syllabic";
inline constexpr char16_t MXMLSTR_TAB[] = u"\t";
inline constexpr char16_t MXMLSTR_TECHNICAL[] = u"technical";
inline constexpr char16_t MXMLSTR_TENUTO[] = u"tenuto/";
inline constexpr char16_t MXMLSTR_TEXT[] = u"text";
// The drawn tie, placed inside notations. The tie elements below state the sound and stand
// directly in the note; a note in the middle of a chain has both a stop and a start.
inline constexpr char16_t MXMLSTR_TIEDTYPESTART[] = u"tied type=\"start\"/";
inline constexpr char16_t MXMLSTR_TIEDTYPESTOP[] = u"tied type=\"stop\"/";
inline constexpr char16_t MXMLSTR_TIETYPESTART[] = u"tie type=\"start\"/";
inline constexpr char16_t MXMLSTR_TIETYPESTOP[] = u"tie type=\"stop\"/";
inline constexpr char16_t MXMLSTR_TIME[] = u"time";
inline constexpr char16_t MXMLSTR_TIMEMODIFICATION[] = u"time-modification";
// Changes only the printed sign. Beats and beat-type must still be given as 4 and 4, and the end
// tag is plain MXMLSTR_TIME.
inline constexpr char16_t MXMLSTR_TIMESYMBOLCOMMON[] = u"time symbol=\"common\"";
inline constexpr char16_t MXMLSTR_TIMESYMBOLCUT[] = u"time symbol=\"cut\"";
inline constexpr char16_t MXMLSTR_TRANSPOSE[] = u"transpose";
inline constexpr char16_t MXMLSTR_TUNINGOCTAVE[] = u"tuning-octave";
inline constexpr char16_t MXMLSTR_TUNINGSTEP[] = u"tuning-step";
// Describes the bracket only; the arithmetic of the tuplet is in the time-modification of each
// note.
inline constexpr char16_t MXMLSTR_TUPLETTYPESTART[] = u"tuplet type=\"start\" number";
inline constexpr char16_t MXMLSTR_TUPLETTYPESTOP[] = u"tuplet type=\"stop\" number";
inline constexpr char16_t MXMLSTR_TYPE[] = u"type";
inline constexpr char16_t MXMLSTR_UNPITCHED[] = u"unpitched";
inline constexpr char16_t MXMLSTR_UP[] = u"up";
inline constexpr char16_t MXMLSTR_UPBOW[] = u"up-bow/";
// Punctuation and the blank only, so a test against this list alone would refuse letters and
// digits. Absent are &, < and >, which are markup in XML, and the double quote, which would end an
// attribute value.
inline constexpr char16_t MXMLSTR_VALID_CHARS[] = u" !$%^*()-=_+[]{};'#:@~,./?";
inline constexpr char16_t MXMLSTR_VOICE[] = u"voice";
// Spread is the opening at that end: a crescendo starts at 0 and has its width at the stop, a
// diminuendo the other way round.
inline constexpr char16_t MXMLSTR_WEDGETYPECRESCENDO[] = u"wedge type=\"crescendo\" spread";
inline constexpr char16_t MXMLSTR_WEDGETYPEDIMINUENDO[] = u"wedge type=\"diminuendo\" spread";
inline constexpr char16_t MXMLSTR_WEDGETYPESTOP[] = u"wedge type=\"stop\" spread";
inline constexpr char16_t MXMLSTR_WHOLE[] = u"whole";
inline constexpr char16_t MXMLSTR_WORDS[] = u"words";
inline constexpr char16_t MXMLSTR_WORK[] = u"work";
inline constexpr char16_t MXMLSTR_WORKNUMBER[] = u"work-number";
inline constexpr char16_t MXMLSTR_WORKTITLE[] = u"work-title";
inline constexpr char16_t MXMLSTR_X[] = u"x";
// Must be the very first thing in the file, with not even a blank before it. It promises UTF-8
// while these texts are UTF-16, so they need converting on the way out.
inline constexpr char16_t MXMLSTR_XMLVERSION[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";

// Chord kinds of harmony elements.
inline constexpr char16_t MXMLSTR_CHORD_KIND_TrMAJ[] = u"major";
inline constexpr char16_t MXMLSTR_CHORD_KIND_TrMIN[] = u"minor";
inline constexpr char16_t MXMLSTR_CHORD_KIND_TrAUG[] = u"augmented";
inline constexpr char16_t MXMLSTR_CHORD_KIND_TrDIM[] = u"diminished";
inline constexpr char16_t MXMLSTR_CHORD_KIND_06MAJ[] = u"major-sixth";
inline constexpr char16_t MXMLSTR_CHORD_KIND_06MIN[] = u"minor-sixth";
// Major triad with a minor seventh, C E G B flat; the major seventh chord below has B natural
// instead.
inline constexpr char16_t MXMLSTR_CHORD_KIND_07DOM[] = u"dominant";
inline constexpr char16_t MXMLSTR_CHORD_KIND_07MAJ[] = u"major-seventh";
inline constexpr char16_t MXMLSTR_CHORD_KIND_07MIN[] = u"minor-seventh";
inline constexpr char16_t MXMLSTR_CHORD_KIND_07DIM[] = u"diminished-seventh";
// Differs from diminished-seventh in the top note only: C E flat G flat with B flat here, with B
// double flat there.
inline constexpr char16_t MXMLSTR_CHORD_KIND_07HDM[] = u"half-diminished";
// Minor triad with a major seventh, C E flat G B; the name is easily taken for the dominant chord.
inline constexpr char16_t MXMLSTR_CHORD_KIND_07MAM[] = u"major-minor";
inline constexpr char16_t MXMLSTR_CHORD_KIND_09DOM[] = u"dominant-ninth";
inline constexpr char16_t MXMLSTR_CHORD_KIND_09MAJ[] = u"major-ninth";
inline constexpr char16_t MXMLSTR_CHORD_KIND_09MIN[] = u"minor-ninth";
inline constexpr char16_t MXMLSTR_CHORD_KIND_11DOM[] = u"dominant-11th";
inline constexpr char16_t MXMLSTR_CHORD_KIND_11MIN[] = u"minor-11th";
inline constexpr char16_t MXMLSTR_CHORD_KIND_13DOM[] = u"dominant-13th";
inline constexpr char16_t MXMLSTR_CHORD_KIND_13MAJ[] = u"major-13th";
inline constexpr char16_t MXMLSTR_CHORD_KIND_13MIN[] = u"minor-13th";
inline constexpr char16_t MXMLSTR_CHORD_KIND_SUS02[] = u"suspended-second";
inline constexpr char16_t MXMLSTR_CHORD_KIND_SUS04[] = u"suspended-fourth";

// Degree types of harmony degrees.
inline constexpr char16_t MXMLSTR_CHORD_DEGREETYPE_ADD[] = u"add";
// Changes a note the kind already contains, where add brings in a new one: a dominant chord with a
// flat fifth has value 5, alter -1 and this type.
inline constexpr char16_t MXMLSTR_CHORD_DEGREETYPE_ALTER[] = u"alter";
inline constexpr char16_t MXMLSTR_CHORD_DEGREETYPE_SUBTRACT[] = u"subtract";

// Empty elements inside dynamics.
inline constexpr char16_t MXMLSTR_DYN_P[] = u"p/";
inline constexpr char16_t MXMLSTR_DYN_PP[] = u"pp/";
inline constexpr char16_t MXMLSTR_DYN_PPP[] = u"ppp/";
inline constexpr char16_t MXMLSTR_DYN_PPPP[] = u"pppp/";
inline constexpr char16_t MXMLSTR_DYN_MP[] = u"mp/";
inline constexpr char16_t MXMLSTR_DYN_MF[] = u"mf/";
inline constexpr char16_t MXMLSTR_DYN_F[] = u"f/";
inline constexpr char16_t MXMLSTR_DYN_FF[] = u"ff/";
inline constexpr char16_t MXMLSTR_DYN_FFF[] = u"fff/";
inline constexpr char16_t MXMLSTR_DYN_FFFF[] = u"ffff/";
inline constexpr char16_t MXMLSTR_DYN_FP[] = u"fp/";
inline constexpr char16_t MXMLSTR_DYN_FZ[] = u"fz/";
inline constexpr char16_t MXMLSTR_DYN_SF[] = u"sf/";
inline constexpr char16_t MXMLSTR_DYN_SFZ[] = u"sfz/";
// MusicXML 1.0 has no element of its own for "sp": it is written as
// <other-dynamics>sp</other-dynamics> through the same tag writer.
inline constexpr char16_t MXMLSTR_DYN_SP[] = u"other-dynamics>sp</other-dynamics";
inline constexpr char16_t MXMLSTR_DYN_CRESC[] = u"cresc/";
inline constexpr char16_t MXMLSTR_DYN_CRESCENDO[] = u"crescendo/";
inline constexpr char16_t MXMLSTR_DYN_DIM[] = u"dim/";
inline constexpr char16_t MXMLSTR_DYN_DIMINUENDO[] = u"diminuendo/";

// The General MIDI percussion names of keys 35 to 81, in key order.
constexpr int kMXMLFirstDrumKey = 35;
// 81 - 35 + 1 = 47. A longer list would not compile, but a shorter one would, leaving null
// pointers at its end.
constexpr int kMXMLDrumCount = 47;
// Indexed by key less kMXMLFirstDrumKey: key 38 gives entry 3, Acoustic Snare, and key 81 the
// last, entry 46. Keys outside 35 to 81 must be kept away, and inserting a name shifts all later
// keys.
inline constexpr const char16_t* MXMLSTR_DRUM[kMXMLDrumCount] = {
    u"Acoustic Bass Drum",
    u"Bass Drum 1",
    u"Side Stick",
    u"Acoustic Snare",
    u"Hand Clap",
    u"Electric Snare",
    u"Low Floor Tom",
    u"Closed Hi-Hat",
    u"High Floor Tom",
    u"Pedal Hi-Hat",
    u"Low Tom",
    u"Open Hi-Hat",
    u"Low-Mid Tom",
    u"Hi-Mid Tom",
    u"Crash Cymbal 1",
    u"High Tom",
    u"Ride Cymbal 1",
    u"Chinese Cymbal",
    u"Ride Bell",
    u"Tambourine",
    u"Splash Cymbal",
    u"Cowbell",
    u"Crash Cymbal 2",
    u"Vibraslap",
    u"Ride Cymbal 2",
    u"Hi Bongo",
    u"Low Bongo",
    u"Mute Hi Conga",
    u"Open Hi Conga",
    u"Low Conga",
    u"Hi Timbale",
    u"Low Timbale",
    u"High Agogo",
    u"Low Agogo",
    u"Cabasa",
    u"Maracas",
    u"Short Whistle",
    u"Long Whistle",
    u"Short Guiro",
    u"Long Guiro",
    u"Claves",
    u"Hi Wood Block",
    u"Low Wood Block",
    u"Mute Cuica",
    u"Open Cuica",
    u"Mute Triangle",
    u"Open Triangle",
};

#endif
