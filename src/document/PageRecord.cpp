// The three page records of the run and the shown page's staves.
#include "document/PageRecord.h"

readscanattr openScan;
readscanattr readScan;
readscanattr previewScan;
StaveData pagestaves[kPageRecordStaves];
int pagenstaves;
