%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "Lullaby"
  subtitle = "for mother and child"
  composer = "Ingrid Dahl"
  poet = "William Stone"
  copyright = "Copyright 2017 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
melody = \relative c' {
  \clef treble \key f \major \time 4/4 \tempo "Larghetto"
  f4\pp^\markup { \italic "tranquillo" } g a f | c'2 a | bes4 a g f | g1 |
  a4\p bes c a | d2^"pizz." c | bes4\mp a g e | f1 |
  c'4^\markup { \italic "morendo" } a bes g | a2 f | g4 e f g | f1 \bar "|."
}
verseOne = \lyricmode { Sleep my lit -- tle one the night is still and the stars are watch -- ing from the hill so close your eyes and dream }
verseTwo = \lyricmode { Hush my dar -- ling now the moon is high and the clouds go sail -- ing through the sky so rest un -- til the dawn }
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
