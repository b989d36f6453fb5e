% A hymn on a grand staff, two voices on each stave: stems up and down,
% shared heads, rests in one voice, dotted notes, a flat key, 3/4 time,
% fermatas and a final barline.
\version "2.24.0"
\header { title = "Hymn of the Long Road" composer = "Tallowmere corpus" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
global = { \key es \major \time 3/4 }
soprano = \relative c'' {
  \global
  bes4 g es | f2 g4 | as4. g8 f4 | g2\fermata r4 |
  bes4 c d | es2 d4 | c4. bes8 as4 | g2. |
  g4 as bes | c2 bes4 | as g f | es2.\fermata \bar "|."
}
alto = \relative c' {
  \global
  es4 es es | d2 es4 | es4. es8 d4 | es2 r4 |
  f4 es f | g2 f4 | es4. d8 c4 | d2. |
  es4 f g | as2 g4 | f es d | bes2. \bar "|."
}
tenor = \relative c' {
  \global
  g4 bes bes | bes2 bes4 | c4. bes8 bes4 | bes2 r4 |
  bes4 as as | bes2 bes4 | as4. f8 f4 | bes2. |
  bes4 c es | es2 es4 | c bes as | g2. \bar "|."
}
bass = \relative c {
  \global
  es4 es g | bes2 es,4 | as,4. bes8 bes4 | es2 r4 |
  d4 c bes | es2 bes4 | f'4. bes,8 f4 | g2. |
  es'4 es es | as,2 es'4 | as, bes bes | es2. \bar "|."
}
\score {
  \new PianoStaff <<
    \new Staff << \clef treble \new Voice { \voiceOne \soprano } \new Voice { \voiceTwo \alto } >>
    \new Staff << \clef bass \new Voice { \voiceOne \tenor } \new Voice { \voiceTwo \bass } >>
  >>
  \layout { }
}
