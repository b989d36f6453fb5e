// slurtext: the slurs, lyrics, stave texts, dynamics, flow controls and
// floating symbols found into the score model. Not built yet: the finders
// behind it find nothing, so it adds nothing.
#ifndef TALLOWMERE_CODE_VARDEN_SLURTEXT_H
#define TALLOWMERE_CODE_VARDEN_SLURTEXT_H

void slurtext_interpretslurs();
void slurtext_interplyrics();
void slurtext_interpstavetext();
void slurtext_interpdynamics();
void slurtext_interpflowcontrol();
void slurtext_interpfloatingsymbols();
void slurtext_tidyup();

#endif
