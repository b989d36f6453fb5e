%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "Harvest Home"
  subtitle = "a round for children"
  composer = "Lena Moor"
  poet = "David Lake"
  copyright = "Copyright 2020 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 19)
melody = \relative c' {
  \clef treble \key c \major \time 2/4 \tempo "Allegro"
  c8\f d e f | g4 g | a8 g f e | d4 d |
  e8\mp^\markup { \italic "leggiero" } f g a | g4 e | f8 e d c | c4 c |
  g'8\ff f e d | c4 e | d8 c b d | c2 \bar "|." 
}
verseOne = \lyricmode { Bring in the corn and the bar -- ley too fill up the barn with the gold -- en hay and sing a -- way }
verseTwo = \lyricmode { Call all the neigh -- bours to come and see dance in the field till the end of the day and play a -- way }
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
