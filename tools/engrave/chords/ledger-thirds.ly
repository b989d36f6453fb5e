% Chords of thirds on ledger lines above and below the staves: their heads
% touch, one stem through them all.
\version "2.24.0"
\header { tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 14)
upper = \relative c''' {
  \clef treble \time 4/4
  <c e g>4 <a c e> <b d f> <c e g> | <a c e>8 <b d f> <c e g> <a c e> <b d f>2 |
  <g b d>4 <a c e> <c e g>2 | <b d f>8 <c e g> <a c e> <b d f> <c e g>4 <a c e> |
  <c e g>4 <b d f> <a c e> <g b d> | <a c e>8 <c e g> <b d f> <a c e> <c e g>2 \bar "|."
}
lower = \relative c, {
  \clef bass \time 4/4
  <a c e>4 <g b d> <f a c> <e g b> | <g b d>8 <f a c> <e g b> <g b d> <f a c>2 |
  <e g b>4 <f a c> <g b d>2 | <f a c>8 <e g b> <g b d> <f a c> <e g b>4 <g b d> |
  <g b d>4 <f a c> <e g b> <g b d> | <f a c>8 <e g b> <g b d> <f a c> <e g b>2 \bar "|."
}
\score {
  \new PianoStaff << \new Staff \upper \new Staff \lower >>
  \layout { }
}
