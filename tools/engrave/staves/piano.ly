% A short piano piece of our own: four systems of braced grand staves.
\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") }
right = \relative c'' { \time 4/4 \repeat unfold 6 { c4 e g c | b g d g | a f c a' | g1 | } }
left = \relative c { \clef bass \repeat unfold 6 { c2 g' | g, d' | f, c' | g,1 | } }
\score {
  \new PianoStaff << \new Staff \right \new Staff \left >>
  \layout { }
}
