// makemocg: see Makemocg.h.
#include "Code/Varden/Makemocg.h"

void makemocg_addtextinterps() {}
void makemocg_addlnhinterps() {}
void makemocg_addfssedges() {}
void makemocg_dokeysignatures() {}
