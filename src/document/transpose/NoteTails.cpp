// Stems are kept as they are until the editor's stem rules take this over.
#include "document/transpose/NoteTails.h"

void updateNoteTailDirection(int, int32_t) {}
