// slurtext: see Slurtext.h.
#include "Code/Varden/Slurtext.h"

void slurtext_interpretslurs() {}
void slurtext_interplyrics() {}
void slurtext_interpstavetext() {}
void slurtext_interpdynamics() {}
void slurtext_interpflowcontrol() {}
void slurtext_interpfloatingsymbols() {}
void slurtext_tidyup() {}
