%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "Spring Meadow"
  subtitle = "a song for the village"
  composer = "Olaf Sund"
  poet = "Sarah Oakes"
  copyright = "Copyright 2018 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
melody = \relative c'' {
  \clef treble \key g \major \time 3/4 \tempo "Andantino"
  g4\mf a b | d2 b4 | c4 b a | g2. |
  b4^\markup { \italic "cantabile" } c d | e2 d4 | c4\p b a | b2. |
  d4^"arco" c b | a2 g4 | fis4\f^\markup { \italic "marcato" } e fis | g2. \bar "|."
}
verseOne = \lyricmode { Lit -- tle flow -- ers in the mead -- ow open in the morn -- ing light and the bees are hum -- ming }
verseTwo = \lyricmode { Gold -- en grass -- es by the riv -- er shin -- ing in the sum -- mer sun and the wind is sing -- ing }
\score {
  <<
    \new Staff \new Voice = "tune" \melody
    \new Lyrics \lyricsto "tune" \verseOne
    \new Lyrics \lyricsto "tune" \verseTwo
  >>
  \layout {
    \context { \Lyrics
      \override LyricSpace.minimum-distance = #1.2
      \override LyricHyphen.minimum-distance = #1.2 }
  }
}
