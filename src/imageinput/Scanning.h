// Scanning: from the scan command to a stored page.
//
// Three interfaces: 0 automatic (no dialog, the whole page through the
// capture plug-in), 1 the scan dialog over the capture plug-in, 2 the scan
// program (or, as tested code only, direct TWAIN, see Twain.h). A scanned
// picture becomes the page picture "scan" (1, 4 or 8 bits, rows padded to
// 4 bytes, 0 black, a set bit ink with bit 0 leftmost), is named,
// pre-processed and stored as a new scan, and the batch goes on or reading
// starts. Everything runs on the main thread.
//
// The capture plug-in "ImageCapture.so" (beside the program, else in the
// build's capture folder) is loaded with dlopen and its 20 entry points are
// looked up by name; the scan program "tallowmere-scan" is started without
// a shell and writes the transfer file "Transfers/Scan.mtms" in the page
// store.
#ifndef TALLOWMERE_IMAGEINPUT_SCANNING_H
#define TALLOWMERE_IMAGEINPUT_SCANNING_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imageinput/Preprocess.h"

// ---- scanning state -------------------------------------------------------

extern int g_ScanningInterface;        // 0 automatic, 1 the scan dialog, 2 TWAIN
extern bool g_UseTallowmereScanTWAIN;  // interface 2 through the scan program
extern bool g_UsingTWAIN;
extern bool twainacqgoing;
extern int16_t twPendingXfers;
extern bool ScanningFirstPage;
extern bool ScanningOnePageOnly;
extern bool g_ScanningAnotherPage;
extern int DefaultDpi;
extern bool g_AutomaticScanFaster;
extern bool WaitForUserBeforeScanning;

// Capabilities of the chosen system scanner.
struct ScannerInfo {
  bool UIcontrollable = false;
  bool canGrey = false;
  bool canBW = false;
  int resolutions[16] = {};
  int nReses = 0;
  int previewdpi = 300;
  float pageWidth = 0;   // inches
  float pageHeight = 0;  // inches; 0 with a document feeder
  int16_t Units = 0;
  bool autoDocumentFeeder = false;
  int currRes = 0;
  int currPixType = 0;
};
extern ScannerInfo g_ScannerInfo;
extern std::u16string g_SystemScannerName;
extern int g_SystemScannerResolution;
extern int g_SystemScannerPixelType;

// ---- the capture plug-in --------------------------------------------------

// Its entry points as the program calls them (sizes and positions in
// thousandths of an inch; texts in UTF-8).
struct CaptureEntries {
  int (*Initialise)() = nullptr;
  void (*Finalise)() = nullptr;
  int (*GetScannerList)() = nullptr;
  int (*GetScannerList1)(char (*names)[256], int max) = nullptr;
  int (*GetScannerList2)() = nullptr;
  int (*OpenScanner)(const char* name) = nullptr;
  int (*GetColourDepthsSupported)() = nullptr;
  int (*GetColourDepthsSupported1)(int* depths, int max) = nullptr;
  int (*GetResolutionsSupported)() = nullptr;
  int (*GetResolutionsSupported1)(int* resolutions, int max) = nullptr;
  unsigned (*GetPageWidth)() = nullptr;
  unsigned (*GetPageHeight)() = nullptr;
  int (*HasAutoDocumentFeeder)() = nullptr;
  int (*GetImageBitDepth)() = nullptr;
  int (*GetImageResolution)() = nullptr;
  int (*PrepareForScan)(int dpi, int bits, int flags) = nullptr;
  int (*PrepareForScanOfRegion)(int dpi, int bits, int left, int right, int top, int bottom,
                                int flags) = nullptr;
  int (*PerformScan)() = nullptr;  // pending pictures; -1 no document, -2 failed
  void (*GetImageLocation)(char* folder, int size) = nullptr;
  const char* (*GetImageName)() = nullptr;
};

// Loads the plug-in once; false (and nothing loaded) when it or any entry
// point is missing.
bool InitialiseImageAcquisitionLib();
void DeinitialiseImageAcquisitionLib();
// Where the plug-in is looked for ("" goes back to the usual places), or a
// ready table in its place (null: none); both unload what was loaded.
void SetImageAcquisitionLibPath(const std::string& path);
void UseCaptureEntries(const CaptureEntries* entries);

bool systemScanningInterfaceAvailable();
// Lists the scanners (into `menu` when given, with the chosen one's index in
// `selected`); true when there is at least one. With none, the menu holds
// the one disabled entry 1166.
bool useSystemScanning(std::vector<std::u16string>* menu, int* selected);
void GetSystemScannerInfo(ScannerInfo* info);
bool ValidRes(int dpi, int* previewDpi);
// rect: left, top, right, bottom in thousandths of an inch (bottom 0: all).
bool ScanPage_System(bool grey, int dpi, const int rect[4], int units);
bool ScanPage_TWAIN(bool grey, int dpi, const int rect[4], int units);
bool ScanPage(bool grey, int dpi, const int rect[4], int units);
void TWreverseEndian(uint8_t* byte);

// ---- the flow ---------------------------------------------------------------

int twainacquire();
void ScanThread();
int twaininit();
void twainfinit();
int twainselect();

// The headless scan dialog 137: what the user does when it is shown.
struct ScanDialogAnswer {
  enum Button { Scan, Preview, Cancel } button = Scan;
  int item = 0;  // resolution radio button 8..11; 0 keeps the one checked
  int popupDpi = 0;  // with item 11: the pop-up entry chosen
};
using ScanDialogAnswerer = std::function<ScanDialogAnswer(int round)>;
void SetScanDialogAnswerer(ScanDialogAnswerer answerer);

// The dialog's state while it is up.
struct ScanDialogState {
  bool open = false;
  bool previewEnabled = false;
  int checkedItem = 0;             // 8..11
  bool popupEnabled = false;
  std::vector<int> popupDpis;      // the pop-up's entries
  int popupSelected = 0;           // index into popupDpis
  std::string title;
};
const ScanDialogState& ScanDialog();

void ScanDlgInit();
void ScanDlgScan();
void ScanDlgPreview();
void ScanDlgCancel();
void EndScanDialog();
void ScanDlgItem(int item);  // a click on a resolution radio button

int validateDpi(int wanted, const int* list, int count);
void PreviewOn(bool close);
void PreviewOff(bool close);
void SetPreview(bool on);
// Prepares the picture "scan" for a scanned picture; its first row (and row
// length in *rowBytes), or null after message 568 or 571.
uint8_t* SetupSprite(int width, int height, int dpi, bool grey, int bits, int* rowBytes);
int calcRowBytes(int width, int bits);

// A picture from a TWAIN source: rows top first, each `rowBytes` long, in
// the system's convention (8 bits 0 white, 1 bit leftmost pixel high).
struct TwainPicture {
  int width = 0, height = 0, bits = 0, rowBytes = 0;
  std::vector<uint8_t> rows;
};
// The image information that came with it.
struct TwainImageFacts {
  double xResolution = 0;
  bool centimetres = false;
  int bitsPerPixel = 0;
};
extern TwainImageFacts gTwainImageFacts;
void ScanFinished(const TwainPicture* picture);

// Bits per pixel of the last scanned picture taken in (1, 4 or 8).
int ScannedPictureBits();
void setScannedName();
void ShowScannameModalDlg();
void SetupMainSprite();
void ScanReceived();

// Buttons and commands the scan state enables.
struct ScanIcons {
  bool mainButtons = false;   // main window buttons 1 and 2
  bool scanBarButton = false; // scanned-image bar button 18
  int firstCommand = 23709;   // 23709, 23809 or 23909: the menu shown
  bool commands = false;
};
const ScanIcons& CurrentScanIcons();
void updateScanIcons();
// The preferences' system-scanner pop-up: its entries, and whether it (true)
// or the other control is shown.
struct ScannerControls {
  std::vector<std::u16string> entries;
  int selected = 0;
  bool popupShown = false;
  bool popupEnabled = false;
};
ScannerControls SetupScannerControls(bool systemInterfaceChosen);

int TWblackperc(const imageinput::PageImage& area);
void readLine(std::FILE* file, char* buffer, int length);

// ---- the scan program -----------------------------------------------------

// Sends 'ACQU', 'SELE' or 'QUIT' to the scan program, starting it for the
// first two ('SELE' waits for it and keeps the scanner it chose for the
// later scans). Answers 0.
int messageTallowmereScan(const char request[4]);
// The main loop's watch on the scan program: when a started 'ACQU' has
// ended (waiting for it with `wait`), takes the transfer file (ScanReceived)
// or reports why there is none. True when it ended.
bool PollScanProgram(bool wait);
// Where the program and the plug-in are looked for ("": the usual places).
void SetScanProgramPath(const std::string& path);
// Options the scan program is started with (device, resolution, bits).
struct ScanProgramOptions {
  std::string device;
  int dpi = 300;
  int bits = 8;
};
extern ScanProgramOptions g_ScanProgramOptions;
// The transfer file as a file-system path.
std::string TransferFilePath();

// ---- what scanning hands on ---------------------------------------------

struct ScanLinks {
  void (*setDpi)() = nullptr;             // stores the page (null: the page store's)
  void (*autoReadPages)(bool) = nullptr;  // starts reading
  // Asked before every further page of a batch; false ends it (null: Escape).
  bool (*carryOn)() = nullptr;
  void (*redraw)() = nullptr;             // the scanned-image and output windows
};
extern ScanLinks g_ScanLinks;

// The scanning state as at start-up (tests).
void ResetScanningForTesting();

#endif
