% A song: chord names, a voice with two verses of lyrics (hyphens and
% extenders), tuplets whole and broken around the number, and a piano.
\version "2.24.0"
\header { title = "Evening Song" subtitle = "for voice and piano" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 19)
harmonies = \chordmode { c1 | a:m | f2 g:7 | c1 | e:m | f | g:sus4 | c | d:m7 | g | c2 f | c1 }
melody = \relative c'' {
  \clef treble \key c \major \time 4/4 \tempo "Andante"
  g4 e8( f) g4 c | a2 e4 r | \tuplet 3/2 { f4 g a } g4. f8 | e1 |
  \override TupletBracket.bracket-visibility = ##t
  g4^\markup { \italic "dolce" } \tuplet 3/2 { g8 a b } c4 g | a2. r4 |
  \tuplet 3/2 { d,8 e f } \tuplet 3/2 { g a b } c4 b | c1 |
  \once \omit TupletNumber \tuplet 3/2 { a4 g f } e4 d | \tuplet 5/4 { b'16 c b a g } g2. |
  e4 f g a | c1 \bar "|."
}
verseOne = \lyricmode {
  The eve -- ning light is fad -- ing, the hills are grey and still __
  and all the birds are sing -- ing their soft -- est song a -- gain __
  to the qui -- et wait -- ing night -- fall, good night __
}
verseTwo = \lyricmode {
  The riv -- er runs to mor -- ning, the stars come out to play __
  and ev -- ery lit -- tle win -- dow is glow -- ing warm and bright __
  a -- cross the slow -- ly sleep -- ing town, sleep well __
}
upper = \relative c' {
  \clef treble \key c \major \time 4/4
  <c e g>2 <c e g> | <c e a>2 <c e a> | <c f a>2 <b d g> | <c e g>1 |
  <b e g>2 <b e g> | <a c f>2 <a c f> | <b d g>2 <c d g> | <c e g>1 |
  <a d f>2 <c d f> | <b d g>2 <b d f> | <c e g>2 <c f a> | <c e g>1 |
}
lower = \relative c {
  \clef bass \key c \major \time 4/4
  c2 g | a e | f g | c1 | e,2 b' | f1 | g2 g | c1 | d2 a | g1 | c2 f | c1 |
}
\score {
  <<
    \new ChordNames \harmonies
    \new Staff \new Voice = "tune" \melody
    \new Lyrics \lyricsto "tune" \verseOne
    \new Lyrics \lyricsto "tune" \verseTwo
    \new PianoStaff << \new Staff \upper \new Staff \lower >>
  >>
  \layout { }
}
