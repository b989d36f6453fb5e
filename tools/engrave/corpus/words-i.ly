%% Texts of a page: title, subtitle, composer, lyricist and copyright,
%% a tempo mark, dynamics, expression words (italic markups) and technique
%% words (plain markups), and two verses of lyrics under the tune.
\version "2.24.0"
\header {
  title = "The Miller's Daughter"
  subtitle = "an old tune"
  composer = "Sofia Brenner"
  poet = "Oliver Grant"
  copyright = "Copyright 2016 Tallowmere Press"
  tagline = ##f
}
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 19)
melody = \relative c' {
  \clef treble \key e \minor \time 6/8 \tempo "Allegro"
  e8\f fis g a4 g8 | fis4 e8 dis4. | e8 fis g b4 a8 | g4. fis |
  g8\mf^\markup { \italic "leggero" } a b c4 b8 | a4 g8 fis4. | e8^"pizz." fis g fis4 dis8 | e2. |
  b'8\p^\markup { \italic "dolce" } c b a4 g8 | fis4 g8 a4. | g8 fis e dis4 fis8 | e2. \bar "|."
}
verseOne = \lyricmode { Down by the mill where the wa -- ter runs clear lives the mill -- er's daugh -- ter so fair and so dear and she sings all the day }
verseTwo = \lyricmode { Up on the hill where the sheep wan -- der free walks the shep -- herd boy by the old ap -- ple tree and he plays on his pipe }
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
