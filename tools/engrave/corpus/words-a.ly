%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "Morning Hymn"
  subtitle = "for voice and strings"
  composer = "Anna Berg"
  poet = "John Field"
  copyright = "Copyright 2024 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
melody = \relative c' {
  \clef treble \key c \major \time 4/4 \tempo "Andante"
  c4\p d e f | g2 g4 a | g4\mf^\markup { \italic "dolce" } f e d | c1 |
  e4 f g a | b2^"pizz." c4 b | a4\f g f e | d1 |
  e4\p^\markup { \italic "espressivo" } f g e | c2 d4 e | d4 c b c | c1 \bar "|." 
}
verseOne = \lyricmode { The morn -- ing comes with light a -- gain and all the world a -- wakes to sing the song of day }
verseTwo = \lyricmode { The riv -- er runs with sil -- ver bright and all the birds are call -- ing out to greet the sun }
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
