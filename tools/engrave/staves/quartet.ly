% A short string quartet movement of our own: four bracketed staves.
\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") }
one = \relative c'' { \repeat unfold 5 { e4 d c d | e e e2 | d4 d d2 | e4 g g2 | } }
two = \relative c'' { \repeat unfold 5 { c4 b a b | c c c2 | b4 b b2 | c4 e e2 | } }
viola = \relative c' { \clef alto \repeat unfold 5 { g4 g e g | g g g2 | g4 g g2 | g4 c c2 | } }
cello = \relative c { \clef bass \repeat unfold 5 { c4 g a g | c c c2 | g4 g g2 | c4 c c2 | } }
\score {
  \new StaffGroup << \new Staff \one \new Staff \two \new Staff \viola \new Staff \cello >>
  \layout { }
}
