/* A capture plug-in lacking one entry point ("GetResolutionsSupported1"):
   the program must refuse to load it. */
int Initialise(void) { return 1; }
/* As this is C, the function names are exported without mangling and can be looked up as they are
   spelt. */
void Finalise(void) {}
int GetScannerList(void) { return 0; }
/* Reports no scanners and leaves names untouched. */
int GetScannerList1(char (*names)[256], int max) { (void)names; (void)max; return 0; }
int GetScannerList2(void) { return 0; }
int OpenScanner(const char* name) { (void)name; return 0; }
int GetColourDepthsSupported(void) { return 0; }
int GetColourDepthsSupported1(int* d, int max) { (void)d; (void)max; return 0; }
/* Scanner names and colour depths have a second function ending in 1; resolutions must not get
   one, or the plug-in would load and the test would lose its point. */
int GetResolutionsSupported(void) { return 0; }
unsigned GetPageWidth(void) { return 0; }
unsigned GetPageHeight(void) { return 0; }
int HasAutoDocumentFeeder(void) { return 0; }
int GetImageBitDepth(void) { return 0; }
int GetImageResolution(void) { return 0; }
int PrepareForScan(int dpi, int bits, int flags) { (void)dpi; (void)bits; (void)flags; return 0; }
int PrepareForScanOfRegion(int dpi, int bits, int l, int r, int t, int b, int f) {
  (void)dpi; (void)bits; (void)l; (void)r; (void)t; (void)b; (void)f; return 0;
}
int PerformScan(void) { return -1; }
/* Writes the empty text only when the buffer has room for its terminator. */
void GetImageLocation(char* folder, int size) { if (folder && size > 0) folder[0] = 0; }
const char* GetImageName(void) { return ""; }
