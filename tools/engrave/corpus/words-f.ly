%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "Evening Prayer"
  subtitle = "for two voices"
  composer = "Oskar Vale"
  poet = "Ruth Hill"
  copyright = "Copyright 2019 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 21)
melody = \relative c' {
  \clef treble \key bes \major \time 3/4 \tempo "Adagio"
  bes4\p c d | es2 d4 | c4 bes c | d2. |
  f4\mf^\markup { \italic "espressivo" } es d | c2 bes4 | c4^"arco" d c | bes2. \bar "|." 
}
verseOne = \lyricmode { Now the day is o -- ver and the night is near may the stars keep watch }
verseTwo = \lyricmode { Now the sun is set -- ting and the moon is clear may the an -- gels sing }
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
