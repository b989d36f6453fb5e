% A short anthem of our own: two choir staves over a braced piano part.
\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") }
upper = \relative c'' { \repeat unfold 4 { g4 a b c | d2 c | b4 a g a | g1 | } }
lower = \relative c' { \clef bass \repeat unfold 4 { b4 c d e | f2 e | d4 c b c | b1 | } }
right = \relative c'' { \repeat unfold 4 { <g b>2 <a c> | <b d> <a c> | <g b> <fis a> | <g b>1 | } }
left = \relative c { \clef bass \repeat unfold 4 { g2 f | g a | d, d | g1 | } }
\score {
  <<
    \new ChoirStaff << \new Staff \upper \new Staff \lower >>
    \new PianoStaff << \new Staff \right \new Staff \left >>
  >>
  \layout { }
}
