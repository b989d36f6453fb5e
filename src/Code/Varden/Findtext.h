// findtext: the text lines of the music page (lyric lines and stave texts).
// Not built yet: it finds no line, so its stores stay empty.
#ifndef TALLOWMERE_CODE_VARDEN_FINDTEXT_H
#define TALLOWMERE_CODE_VARDEN_FINDTEXT_H

// Looks for lyric lines when `lyrics` is set and stave texts when `stavetext`
// is set; needs the page's components (Origccs.h).
void findtext_find(int lyrics, int stavetext);
int findtext_noflyriclines();
int findtext_nofstavetexts();
void findtext_tidyup();

#endif
