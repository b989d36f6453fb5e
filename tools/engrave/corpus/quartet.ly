% A string quartet: four staves bracketed, an alto clef, key and time
% changes, tuplets with hooks, hairpins, slurs across beams and dynamics.
\version "2.24.0"
\header { title = "Quartet Movement" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 16)
vone = \relative c'' {
  \override TupletBracket.bracket-visibility = ##t
  \clef treble \key bes \major \time 3/4
  bes4\mf( c d) | \tuplet 3/2 { es8 d c } bes4 r | f'2.\< | g4\! f es |
  \key e \major \time 2/4 e8[ dis cis b] | \tuplet 3/2 { a16[ gis fis] } e8 r4 |
  gis16[( a b cis] dis8) e | e2\> | e4\! r |
  \time 4/4 \key c \major c8 d e f g2 | g1 \bar "|."
}
vtwo = \relative c'' {
  \clef treble \key bes \major \time 3/4
  d4( es f) | g2 f4 | a2.\< | bes4\! a g |
  \key e \major \time 2/4 cis8 b a gis | fis4 e | e2 | cis2\> | b4\! r |
  \time 4/4 \key c \major e8 f g a b2 | b1 \bar "|."
}
viola = \relative c' {
  \override TupletBracket.bracket-visibility = ##t
  \override TupletBracket.direction = #DOWN
  \clef alto \key bes \major \time 3/4
  f4\p f f | es2 d4 | c2.\< | d4\! d es |
  \key e \major \time 2/4 a4 b | \tuplet 3/2 { cis8 b a } gis4 | b2 | a\> | gis4\! r |
  \time 4/4 \key c \major g4 g g g | g1 \bar "|."
}
cello = \relative c {
  \clef bass \key bes \major \time 3/4
  bes4\p bes bes | bes2 bes4 | f'2.\< | es4\! f g |
  \key e \major \time 2/4 a,4 b | cis b | e2~ | e\> | e4\! r |
  \time 4/4 \key c \major c4 e g e | c1 \bar "|."
}
\score {
  \new StaffGroup << \new Staff \vone \new Staff \vtwo \new Staff \viola \new Staff \cello >>
  \layout { }
}
