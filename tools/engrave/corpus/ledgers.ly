% Ledger lines to four each side, seconds and clusters, dots, accidentals,
% every head and rest length, key and time changes.
\version "2.24.0"
\header { title = "Ledger Study" composer = "Tallowmere corpus" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
high = \relative c''' {
  \clef treble \key g \major \time 4/4
  a4 c e g | b2 g4 e | c1 | <a c e g>2 <c e g b> |
  <f,, g>4 <a b> <g a b c> <e' f g a> | d''4. c8 b4.. a16 | g,,\breve | r1 |
  \key f \major fis,4 ges aeses bisis | b!2 bes | \time 3/4 r4 r8 r16 r32 r64 r64 r4 |
  \time 6/8 c8 d e f4. | \time 2/2 g2 a | \key d \minor bes1 | r\breve \bar "|."
}
low = \relative c {
  \clef treble \key g \major \time 4/4
  c4 a f d | b2 d4 f | a1 | <b, d f a>2 <d f a c> |
  <c' d>4 <e f> <d e f g> <c d e f> | e4. d8 c4.. b16 | b1 | r2 r4 r8 r | c1 |
  \key f \major cis4 des c2 | c1 | \time 3/4 c2. | \time 6/8 d4. e | \time 2/2 f1 |
  \clef bass \key d \minor c,,4 a f d | b1 | r1 \bar "|."
}
\score {
  << \new Staff \high \new Staff \low >>
  \layout { }
}
