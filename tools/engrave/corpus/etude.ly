% One stave a system: beamed runs, triplets and a sextuplet, dotted
% rhythms, rests of every length, accidentals, a repeat opened and closed
% within the line, a double barline, key and time changes, a passage in two
% voices and a clef change at a bar.
\version "2.24.0"
\header { title = "Etude in Motion" composer = "Tallowmere corpus" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
tune = \relative c'' {
  \clef treble \key a \major \time 4/4
  a8 b cis d e fis gis a | a4. gis8 fis4 e | \tuplet 3/2 { d8 e fis } \tuplet 3/2 { e d cis } b4 r |
  cis16 d e fis e d cis b a2 |
  \repeat volta 2 {
    e'4. d16 cis b8 a gis fis | e2 r8 e fis gis | \tuplet 6/4 { a16 b cis d e fis } e4 d8. cis16 b4 |
    a2. r4 |
  }
  \key f \major \time 3/4
  f4 a8 g f e | d2 r4 | bes'8.( a16) g8.( f16) e8 d | c2. |
  << { a'4 bes c | d2 c4 | bes a g | f2. } \\ { f4 g a | bes2 a4 | g f e | c2. } >> |
  \time 2/4 r8 c16 d e f g a | bes8 a g f | \tuplet 3/2 { e8 f g } \tuplet 3/2 { a bes c } | f,2 \bar "||"
  \clef bass \time 4/4 \key d \minor d,,4 e f g | a2 a, | d4 r r2 | r1 |
  \clef treble d''4 e8 f g a bes a | gis4 a2 cis,4 | d1 \bar "|."
}
\score {
  \new Staff \tune
  \layout { }
}
