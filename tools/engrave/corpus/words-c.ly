%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "Winter Carol"
  subtitle = "for choir"
  composer = "Clara Weiss"
  poet = "Thomas Reed"
  copyright = "Copyright 2022 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 21)
melody = \relative c' {
  \clef treble \key f \major \time 4/4 \tempo "Moderato"
  f4\p g a bes | c2 a | bes4 a g f | g1 |
  a4\mf^\markup { \italic "legato" } bes c d | c2 a | g4 a bes g | f1 \bar "|." 
}
verseOne = \lyricmode { Snow on the roof -- tops and frost on the pane the can -- dles are light -- ed a -- gain }
verseTwo = \lyricmode { Bells in the stee -- ple ring out through the night and all of the win -- dows are bright }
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
