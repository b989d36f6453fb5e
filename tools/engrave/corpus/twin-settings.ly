% The twin of a corpus page: the same layout with the stave lines left out
% of the drawing (they keep their place, so nothing else moves).
\include "grob-tags.ly"
\layout {
  \context { \Staff \override StaffSymbol.transparent = ##t }
  \context { \TabStaff \override StaffSymbol.transparent = ##t }
}
