% A grand staff: system barlines, beams of one to four levels with slopes
% and hooks, repeats, two voices, slurs, ties, hairpins, dynamics, scripts,
% a tempo mark and expressions.
\version "2.24.0"
\header { title = "Little Piano Piece" composer = "Tallowmere corpus" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 18)
right = \relative c'' {
  \clef treble \key d \major \time 4/4 \tempo "Allegretto" 4 = 108
  \repeat volta 2 {
    d8\p( e fis g) a16( b cis d) e32 d cis b a g fis e |
    d8.\< e16 fis8. g16\! a4-. b-> |
    c64[ b a g f e d c] d8 e16 f32 g a4~ a8 b4 |
    g4-- fis\fermata e2\> | d1\! |
  }
  \repeat volta 2 {
    << { a'4 b cis d | e2 d } \\ { fis,4 g a b | cis2 b } >> |
    a8[ d,] a'[ d,] b'16[ cis d e] fis,8[ b'] |
    cis,16[ d] e8 fis16[ g a b] c4~ c16 b a g |
  }
  \alternative { { fis1\mf } { fis2^"rit." d\ff | } }
  d16[ a' fis d] e'8[ a,,] r4 r8. g16 |
  d'1 \bar "|."
}
left = \relative c {
  \clef bass \key d \major \time 4/4
  \repeat volta 2 {
    d4 fis a d | g, b d g | fis,8 a d fis a,2 | b4 a g2 | d1 |
  }
  \repeat volta 2 {
    << { a'2 b4 cis | d2 d } \\ { d,2 d4 e | fis2 g } >> |
    d8 a' d, a' g, b' g, d' | a,4( b cis d) |
  }
  \alternative { { d1 } { d2~ d | } }
  d8 fis a d, a2 | d,1 \bar "|."
}
\score {
  \new PianoStaff << \new Staff \right \new Staff \left >>
  \layout { }
}
