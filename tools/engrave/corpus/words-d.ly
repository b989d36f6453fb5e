%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "Song of the Sea"
  subtitle = "for voice and piano"
  composer = "Hugo Lind"
  poet = "Ellen Park"
  copyright = "Copyright 2021 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
melody = \relative c' {
  \clef treble \key d \major \time 4/4 \tempo "Lento"
  d4\pp e fis g | a2 fis | g4 fis e d | e1 |
  fis4\mp^\markup { \italic "dolce" } g a b | a2 fis^"pizz." | e4\mf fis g e | d1 \bar "|." 
}
verseOne = \lyricmode { Far on the o -- cean the ships sail a -- way and the gulls fol -- low them through the day }
verseTwo = \lyricmode { Deep in the wa -- ter the fish -- es swim on and the tide car -- ries ev -- ery song }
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
