% A guitar part: a five-line stave (treble clef an octave down) over its
% six-line tablature, the same music on both. Frets 0 to 24 on every
% string (two digits from 10), three-string chords, notes from whole to
% sixteenth, dotted and beamed, and rests in the stave above (the
% tablature draws none). Every note names its string (\1 to \6), so its
% fret is fixed.
\version "2.24.0"
\header { title = "Study in Frets" tagline = ##f }
\paper { #(set-paper-size "a4") }
#(set-global-staff-size 20)
music = {
  \key c \major \time 4/4
  e,4\6 e4\5 e'4\4 e'4\3 | c8\5 c'8\4 c''8\3 b'8\2 <d\5 gis\4 b\3>4 ais,4\6 |
  dis'2\4 dis''4\3 cis'4\2 | e'4.\3 dis''8\2 dis''2\1 |
  e'16\2 e''16\1 b16\6 r16 dis16\4 dis'16\3 d''16\2 d''16\1 <c''\3 f''\2 b''\1>4 cis4\5 | dis''2\1 ais2\6 |
  e,1\6 | e8\5 e'8\4 e'8\3 d'8\2 d''8\1 a8\6 a'8\5 r8 |
  <b'\3 dis''\2 gis''\1>4 r4 f'4\2 f''4\1 | dis''8\3 cis'8\2 cis''8\1 gis8\6 gis'4\5 <f\6 ais\5 dis'\4>4 |
  r2 a'4\1 e4\6 | b'4.\1 f,8\6 f2\5 |
  g16\6 g'16\5 fis16\4 fis'16\3 f'16\2 e'16\1 b,16\6 b16\5 b'4\4 <g,\6 ais,\5 dis\4>4 | c2\5 c'2\4 |
  g'1\4 | g'8\3 f'8\2 f''8\1 r8 f'8\5 e8\4 e'8\3 dis''8\2 |
  ais'4\2 a'4\1 <dis''\3 fis''\2 ais''\1>4 a4\5 | b'8\1 f,8\6 r8 ais8\4 ais'4\3 a'4\2 |
  gis,2\6 <f\4 gis\3 cis'\2>4 cis'4\4 | <ais,\6 cis\5 gis\4>4. r8 cis''2\3 |
  d16\4 d'16\3 cis''16\2 cis''16\1 g,16\6 g16\5 r16 c''16\3 b'4\2 ais'4\1 | r2 c''2\2 |
  g'1\2 | fis'8\1 cis8\6 cis'8\5 cis''8\4 c'8\3 b'8\2 b'8\1 f,8\6 |
  <e,\6 b,\5 e\4 gis\3 b\2 e'\1>1 \bar "|."
}
\score {
  <<
    \new Staff \with { \omit StringNumber } { \clef "treble_8" \music }
    % The fret font named outright: the SVG and PDF backends would measure
    % the default one differently.
    \new TabStaff \with { \override TabNoteHead.font-name = "TeX Gyre Heros" } { \music }
  >>
  \layout { }
}
