%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "The Quiet Valley"
  subtitle = "a song in two verses"
  composer = "Peter Holm"
  poet = "Mary Stone"
  copyright = "Copyright 2023 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 19)
melody = \relative c' {
  \clef treble \key g \major \time 3/4 \tempo "Allegretto"
  g4\mp a b | d2 b4 | c4 b a | g2. |
  b4 c d | e2^\markup { \italic "cresc." } d4 | c4\mf b a | b2. |
  d4\f c b | a2 g4 | fis4^"arco" e fis | g2. \bar "|." 
}
verseOne = \lyricmode { Down in the val -- ley the wa -- ter is still where the old wil -- low bends to the hill }
verseTwo = \lyricmode { Up on the moun -- tain the wind blows a -- gain and the clouds gath -- er soft -- ly with rain }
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
