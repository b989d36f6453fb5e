% Whole-bar and multi-bar rests: one-bar rests (a whole rest alone in its
% bar) in 4/4, 3/4 and 2/2 on one stave while the other plays, and two or
% three bars on both staves compressed into church rests (a breve rest; a
% breve and a whole rest), with bars of notes and of half rests between.
\version "2.24.0"
\header { title = "Rest Study" composer = "Tallowmere corpus" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
upper = \relative c'' {
  \clef treble \key c \major \time 4/4
  c4 d e f | R1 | g2 e | R1*2 | c4 c d d | R1*3 | e2 r2 | R1 |
  f4 e d c | R1*2 | r2 d2 | g4 f e d | R1*3 |
  \time 3/4 c4 d e | R2. | f2. | R2.*2 | e4 d c |
  \time 2/2 c2 d | R1 | e1 | R1*3 | d2 c | R1 \bar "|."
}
lower = \relative c {
  \clef bass \key c \major \time 4/4
  c1 | e2 g | R1 | R1*2 | d2 f | R1*3 | c1 | e4 f g a | R1 |
  R1*2 | c,1 | R1 | R1*3 |
  \time 3/4 R2. | c2. | R2. | R2.*2 | d2. |
  \time 2/2 R1 | c2 e | R1 | R1*3 | g1 | c,1 \bar "|."
}
\score {
  \compressMMRests << \new Staff \upper \new Staff \lower >>
  \layout { }
}
