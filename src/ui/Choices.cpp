// Loading, storing and the preferences dialog's exchange of the choices.
#include "ui/Choices.h"

#include <climits>
#include <cstdio>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniPrintf.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/Backup.h"
#include "document/ManuscriptStore.h"
#include "document/PageData.h"
#include "document/PageRecord.h"
#include "document/PageStoreLinks.h"
#include "document/RecentFiles.h"
#include "document/ScoreFile.h"
#include "document/StaveChannels.h"
#include "document/pagebuild/PageBuilder.h"
#include "export/MIDIWriter.h"
#include "host/Events.h"
#include "host/Window.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Scanning.h"
#include "pagetext/TextTypes.h"
#include "platform/DialogKit.h"
#include "platform/File.h"
#include "platform/Gfx.h"
#include "platform/Preferences.h"
#include "platform/ReadingState.h"
#include "platform/WindowLayer.h"
#include "platform/WorkFolder.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"
#include "reading/rhythm/Voices.h"
#include "reading/task/CopyPage.h"
#include "reading/task/ReadPage.h"
#include "reading/task/ReadingTask.h"
#include "rendering/BadTiming.h"
#include "rendering/EditorState.h"
#include "rendering/PageImageAA.h"
#include "rendering/ScoreRenderer.h"

// Moves the program's choices between its globals, the preference store and the preferences
// dialog. loadChoices and loadGChoices fill the globals from the store, supplying defaults and
// forcing some values into range, and saveChoices and updateGChoices write them back. Every write
// goes through SetText or SetNumber, which add to a list instead while ChoicesAsStored has
// g_Collect set. For the dialog, setupChoices must run first: it shows the globals and remembers
// the language. Then updateChoices takes the items back, applies what changed to the open windows
// and pages and ends in saveChoices, or cancelChoices puts the language back.
bool AutoRotate = true, QuickPrefs = true, SplashScreen = true;
bool ReadSmallNotes = false, ReadGuitarFrames = false;
int Language = 0, instLang = 0;
uint8_t OpenFilter = 0, SaveFilter = 0;
// Both hold 260 UTF-16 units with the closing zero, the capacity that loadGChoices passes when it
// reads or joins a path.
char16_t OpenDir[260], SaveDir[260];
char16_t WebBrowserFile[512];
bool ShowBWWarning = true, ShowPBWarning = true, ShowBadStavesWarning = true, BracketTuplet = true,
     InstallForMacOS9 = true, ShowTWAINWarning = true, ShowTigerScanWarning = true,
     DefaultGrey = true, ShowScannedPageWarning = false;
int g_TMViewPagesPaneSizeX = 260;
// Either hook used here may be empty, so each is tested before it is called.
ChoicesHooks g_ChoicesHooks;

namespace {

constexpr char16_t kTrue[] = u"True";
constexpr char16_t kFalse[] = u"False";

// The instrument language when the dialog opened.
int g_LanguageAtSetup = 0;

// Where the writers put the choices: the store, or a list (ChoicesAsStored).
std::vector<std::pair<std::u16string, std::u16string>>* g_Collect = nullptr;

// The comparison ignores case, and a text that is not `compare` gives false. With the usual kTrue
// a damaged entry therefore reads as off, whatever its default was. Passing kFalse turns the
// answer round.
bool ReadYesNo(const char16_t* key, const char16_t* def, const char16_t* compare = kTrue) {
  return _Uni_stricmp(ReadRegString(0, key, def, true), compare) == 0;
}
void SetText(const char16_t* key, const char16_t* text) {
  if (g_Collect) g_Collect->emplace_back(key, text);
  else SetRegString(0, key, text, true);
}
void SetYesNo(const char16_t* key, bool on) { SetText(key, on ? kTrue : kFalse); }
int ReadNumber(const char16_t* key, int def) { return ReadRegInt(0, key, unsigned(def), true); }
// The store takes an unsigned long, so a negative offset such as -16 goes in as its unsigned
// pattern. The list gets decimal text, narrowed to 32 bits and read as signed, so the same value
// appears there as "-16".
void SetNumber(const char16_t* key, long value) {
  if (!g_Collect) {
    SetRegInt(0, key, (unsigned long)value, true);
    return;
  }
  char16_t text[16];
  // The longest result, "-2147483648", needs 12 units with its closing zero, so 16 are enough.
  _Uni_sprintf(text, 16, u"%d", int(int32_t(uint32_t(value))));
  SetText(key, text);
}

// A stored text into a global of `capacity` units, cut to fit.
void ReadTextInto(const char16_t* key, char16_t* out, size_t capacity) {
  Uni_strlcpy(out, ReadRegString(0, key, u"", true), capacity);
  // Never leave half a surrogate pair at the cut.
  const size_t n = Uni_strlen(out);
  // A unit from 0xD800 to 0xDBFF is the first half of a pair. As the last unit it has lost its
  // second half, so the text ends one unit earlier.
  if (n > 0 && out[n - 1] >= 0xD800 && out[n - 1] < 0xDC00) out[n - 1] = 0;
}

// Holds a number to the nearest 16-bit limit: 40000 becomes 32767, where a bare cast would wrap it
// to -25536.
int16_t Clamp16(int v) { return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }
// Unlike Clamp16, an out-of-range number falls back to the default and not to the nearest limit:
// 300 with default 3 gives 3.
uint8_t Byte(int v, uint8_t def) { return v < 0 || v > 255 ? def : uint8_t(v); }

// The check box and radio items of the preferences dialog.
bool Item(int icon) { return Icon_GetSelect(prefsDlg, icon) != 0; }
void SetItem(int icon, bool on) { Icon_SetSelect(prefsDlg, icon, on ? 1 : 0); }

// The decimal number at the start of a text (0 when there is none).
int LeadingNumber(const char16_t* text) {
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  // One sign at most is taken, and the pointer moves past it whether it is plus or minus.
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  long long v = 0;
  // Digits stop being added once v reaches INT_MAX, so v stays far inside a long long however long
  // the text is. "9999999999" passes the limit on its tenth digit and is then cut to 2147483647; "
  // 12 min" gives 12.
  for (; *text >= u'0' && *text <= u'9'; ++text)
    if (v < INT_MAX) v = v * 10 + (*text - u'0');
  if (v > INT_MAX) v = INT_MAX;
  return int(negative ? -v : v);
}

void RedrawIfMade(WindowRef w) {
  // Window values up to 9 count as no window throughout these helpers. That covers both resting
  // values, 0 and the 1 used for outputWin.
  if (w > 9) Window_ForceWholeRedraw(w);
}

void SendWindowEvent(WindowRef w, uint32_t kind) {
  if (w <= 9) return;
  host::Event e(host::kWindowClass, kind);
  host::SendEvent(HostWindow(w), e);
}

// The variable is set to `notMade` even when there was nothing to dispose of, so no caller is left
// with the handle of a window that is gone.
void DisposeIfMade(WindowRef* w, WindowRef notMade) {
  if (*w > 9) FW_DisposeWindow(*w);
  *w = notMade;
}

// The keypad layout changed: the drawing set-up, the keypad palette and
// every window that draws keypad colours, then the score window and its
// companions are made again.
void ApplyKeypadLayout() {
  GFX_Setup();
  // The palette is remade before its redraw is asked for. Without the hook it is left alone here,
  // though it is still disposed of below when there is a score window.
  if (paletteWin > 9 && g_ChoicesHooks.remakeKeypad) {
    g_ChoicesHooks.remakeKeypad();
    Window_ForceWholeRedraw(paletteWin);
  }
  for (WindowRef w : {mainWin, outputBar, viewpagesPane, scannedBar, outimageWin, scannedWin})
    RedrawIfMade(w);
  // With no score window there is nothing to make again, and the redraws above are all that is
  // needed.
  if (outputWin <= 9) return;
  // The score window hears that it is no longer active while its handler
  // is still installed.
  SendWindowEvent(outputWin, host::kWindowDeactivated);
  // The companions go before the score window. outputWin is left at 1 and the others at 0, both of
  // which the tests against 9 read as not made.
  DisposeIfMade(&detailWin, 0);
  DisposeIfMade(&paletteWin, 0);
  DisposeIfMade(&outimageWin, 0);
  DisposeIfMade(&outputBar, 0);
  DisposeIfMade(&outputWin, 1);
  // These records have window fields of their own, which DisposeIfMade does not reach, so they are
  // cleared separately.
  detailToolWin.window = 0;
  paletteToolWin.window = 0;
  // The dialogs are sent a close event and not disposed of here, so closing is left to their own
  // handlers. Those not open are skipped by SendWindowEvent.
  for (DialogRef d : {instDlg, keysigDlg, transposeDlg, tupletDlg, mrestDlg, fingeringDlg,
                      texteditDlg, chorddiagramDlg, timesigDlg, clefDlg, symbolDlg, instsetupDlg})
    SendWindowEvent(d, host::kWindowClose);
  if (g_ChoicesHooks.createOutput) g_ChoicesHooks.createOutput();
}

}  // namespace

void loadChoices() {
  ReadSlursTies = ReadYesNo(u"Read slurs, hairpins and ties", kTrue);
  g_AutoReadAfterScan = ReadYesNo(u"Auto Read Always", kTrue);
  OneVoice = ReadYesNo(u"Read in one voice only", kFalse);
  AutoRotate = ReadYesNo(u"Auto rotate", kTrue);
  MoveOutImage = ReadYesNo(u"Move output scan", kFalse);
  // One stored number sets both globals, and cancelChoices likewise sets them as a pair.
  Language = instLang = ReadNumber(u"Instrument language", 0);
  // A stored 0 is turned into 1 just below, so after loading the value is never 0; only the
  // dialog's item 22 sets it to 0 here.
  g_ScanningInterface = ReadNumber(u"Scanning interface", 2);
  // The automatic scan is chosen for a run only, never from the store.
  if (g_ScanningInterface == 0) g_ScanningInterface = 1;
  g_SystemScannerName = ReadRegString(0, u"Selected scanner", u"", true);
  // Cuts an overlong stored name to 255 units.
  if (g_SystemScannerName.size() > 255) g_SystemScannerName.resize(255);
  g_SystemScannerResolution = ReadNumber(u"Scanner resolution", 300);
  g_SystemScannerPixelType = ReadNumber(u"Scanner pixel type", 1);
  g_AutomaticScanFaster = ReadYesNo(u"Faster automatic scan 2", kFalse);
  OutputDragMode = ReadNumber(u"Output Drag Mode", 0);
  QuickPrefs = ReadYesNo(u"Quick Prefs", kTrue);
  SplashScreen = ReadYesNo(u"Splash screen", kTrue);
  // The default is worked out at each load: on only when Q4Installed() answers true and
  // CantavelInstalled() false. It counts only while the key has no stored value.
  UseQ4KeyPad = ReadYesNo(u"Use Q4 Keypad", Q4Installed() && !CantavelInstalled() ? kTrue : kFalse);
  g_AutoPageMargins = ReadYesNo(u"Automatic page margins", kTrue);
  g_AutoSavePeriod = ReadNumber(u"Auto save period", 5);
  // Zero or a negative period becomes 5, the same rule that updateChoices applies to typed text.
  if (g_AutoSavePeriod <= 0) g_AutoSavePeriod = 5;
  // Choices for one run only.
  ReadText = false;
  for (uint8_t& t : ReadTextType) t = 0;
  ReadArticulation = false;
  ReadSmallNotes = false;
  ReadGuitarFrames = false;
  AdvancedCorrection = false;
  g_ReadUsingHNP = false;
  AntiAliase = true;
  Accuracy = 4;
  WaitForUserBeforeScanning = true;
}

void saveChoices() {
  SetYesNo(u"Read in one voice only", OneVoice);
  SetYesNo(u"Read slurs, hairpins and ties", ReadSlursTies);
  SetYesNo(u"Auto rotate", AutoRotate);
  SetYesNo(u"Move output scan", MoveOutImage);
  SetYesNo(u"Anti aliase image", AntiAliase);
  SetNumber(u"Instrument language", Language);
  SetNumber(u"Scanning interface", g_ScanningInterface);
  SetYesNo(u"Wait for user before scanning", WaitForUserBeforeScanning);
  SetYesNo(u"Faster automatic scan 2", g_AutomaticScanFaster);
  SetText(u"Selected scanner", g_SystemScannerName.c_str());
  SetNumber(u"Scanner resolution", g_SystemScannerResolution);
  SetNumber(u"Scanner pixel type", g_SystemScannerPixelType);
  SetNumber(u"Output Drag Mode", OutputDragMode);
  SetYesNo(u"Quick Prefs", QuickPrefs);
  SetYesNo(u"Auto Read Always", g_AutoReadAfterScan);
  SetYesNo(u"Splash screen", SplashScreen);
  SetYesNo(u"Use Q4 Keypad", UseQ4KeyPad);
  SetYesNo(u"Automatic page margins", g_AutoPageMargins);
  SetNumber(u"Auto save period", g_AutoSavePeriod);
  // While a list is being collected nothing has gone to the store, so there is nothing to
  // synchronise.
  if (!g_Collect) Prefs_Synchronise();
}

// Runs the ordinary writers with g_Collect pointing at a local list, so the pairs have the same
// keys and order as a real save: those of updateGChoices first, then those of saveChoices. The
// store is not written meanwhile.
std::vector<std::pair<std::u16string, std::u16string>> ChoicesAsStored() {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  g_Collect = &out;
  updateGChoices();
  saveChoices();
  // Must be cleared before returning. Otherwise later saves would go on adding to a list that no
  // longer belongs to this call and would not reach the store.
  g_Collect = nullptr;
  return out;
}

int loadGChoices() {
  detailToolWin.width = uint32_t(ReadNumber(u"Detail width", 132));
  detailToolWin.height = uint32_t(ReadNumber(u"Detail height", 194));
  DrawBeatCount = ReadYesNo(u"Show bad timing", kTrue);
  DrawAttachment = ReadYesNo(u"Show attachment", kTrue);
  ShowChannels = ReadYesNo(u"Show voice numbers", kTrue);
  ShadeUnhighlightedObjects = ReadYesNo(u"Shade unhighlighted music", kTrue);
  TranslucentWindows = ReadYesNo(u"Translucent Windows", kTrue);
  OpenFilter = Byte(ReadNumber(u"Open Filter", 0), 0);
  SaveFilter = Byte(ReadNumber(u"Save Filter", 0), 0);
  ReadTextInto(u"Open Directory", OpenDir, 260);
  ReadTextInto(u"Save Directory", SaveDir, 260);
  // One empty directory is enough to enter this block, and the loop then handles both: a stored
  // open directory is also replaced when only the save directory is empty.
  if (!OpenDir[0] || !SaveDir[0]) {
    char16_t name[257] = {};
    UniLoadString(nullptr, 1194, name, 257);
    char16_t documents[261];
    for (char16_t* dir : {OpenDir, SaveDir}) {
      // The order matters: the documents folder must be found before the leaf name is joined to
      // it, and the join writes straight into the global.
      if (GetUserDocumentsFolder(documents) &&
          File_JoinLeaf(dir, 260, documents, name)) {
        if (!File_Exists(dir)) File_NewDir(dir);
      } else {
        // When no default path could be built, the stored text is read again, so the global ends
        // with what the store holds, possibly empty. Comparing the pointer picks the matching key.
        ReadTextInto(dir == OpenDir ? u"Open Directory" : u"Save Directory", dir, 260);
      }
    }
  }
  (void)ReadYesNo(u"Print guitar tab rhythm", kTrue, kFalse);
  // The tab rhythm is chosen for each print, never kept.
  g_PrintGuitarTabRhythm = false;
  ReadTextInto(u"Web Browser File", WebBrowserFile, 512);
  ViewToolbar = ReadYesNo(u"View toolbar", kTrue);
  // The fields of Preview are 16 bits wide, hence the clamping. An area that was never stored
  // reads as -1 on all four sides.
  Preview.left = Clamp16(ReadNumber(u"Scanning preview area left", -1));
  Preview.right = Clamp16(ReadNumber(u"Scanning preview area right", -1));
  Preview.top = Clamp16(ReadNumber(u"Scanning preview area top", -1));
  Preview.bottom = Clamp16(ReadNumber(u"Scanning preview area bottom", -1));
  previewDpi = ReadNumber(u"Preview resolution", 50);
  ViewPalette = ReadYesNo(u"View palette", kTrue);
  ViewFullDetail = ReadYesNo(u"View full detail", kTrue);
  detailToolWin.xoffset = ReadNumber(u"Detail x-offset", -16);
  detailToolWin.yoffset = ReadNumber(u"Detail y-offset", 0);
  paletteToolWin.xoffset = ReadNumber(u"Palette x-offset", -16);
  paletteToolWin.yoffset = ReadNumber(u"Palette y-offset", -16);
  detailToolWin.corner = Byte(ReadNumber(u"Detail anchor", 1), 1);
  paletteToolWin.corner = Byte(ReadNumber(u"Palette anchor", 3), 3);
  DefaultDpi = ReadNumber(u"Scan resolution", 200);
  ShowBWWarning = ReadYesNo(u"Show BWWarning dialog", kTrue);
  ShowPBWarning = ReadYesNo(u"Show PBWarning dialog", kTrue);
  OptimiseMIDIForPlayback = ReadYesNo(u"Optimise MIDI for playback", kTrue);
  ShowBTWarning = ReadYesNo(u"Show BTWarning dialog", kTrue);
  ShowAccuracyWarning = ReadYesNo(u"Show AccuracyWarning dialog", kTrue);
  ShowHandwrittenWarning = ReadYesNo(u"Show HandwrittenWarning dialog", kTrue);
  ShowBadStavesWarning = ReadYesNo(u"Show BadStavesWarning dialog", kTrue);
  ShowPercussionStavesWarning = ReadYesNo(u"Show Percussion Staves Warning dialog", kTrue);
  // Both globals start from the same key, but updateGChoices writes it back from BracketTuplets.
  BracketTuplet = BracketTuplets = ReadYesNo(u"Bracket tuplets", kTrue);
  InstallForMacOS9 = ReadYesNo(u"Install for MacOS9", kTrue);
  ShowTWAINWarning = ReadYesNo(u"Show TWAIN Warning Dialog", kTrue);
  ShowTigerScanWarning = ReadYesNo(u"Show Tiger Scan Warning dialog", kTrue);
  int n = ReadNumber(u"Number of recent files", 0);
  // The count is held between 0 and kRecentFiles before it guides the loop. With 3 stored, entries
  // 0 to 2 are read from "Recent file 0" to "Recent file 2" and the remaining slots are blanked.
  g_NRecentFiles = n < 0 ? 0 : n > kRecentFiles ? kRecentFiles : n;
  for (int i = 0; i < kRecentFiles; ++i) {
    g_RecentFileList[i][0] = 0;
    if (i >= g_NRecentFiles) continue;
    char16_t key[32];
    _Uni_sprintf(key, 32, u"Recent file %d", i);
    ReadTextInto(key, g_RecentFileList[i], 260);
  }
  g_TMViewPagesPaneSizeX = ReadNumber(u"View Pages Pane Size X", 260);
  DefaultGrey = true;
  ShowScannedPageWarning = false;
  return g_TMViewPagesPaneSizeX;
}

// Does not synchronise the store itself; of the two writers only saveChoices does.
void updateGChoices() {
  SetNumber(u"Detail width", long(detailToolWin.width));
  SetNumber(u"Detail height", long(detailToolWin.height));
  SetYesNo(u"Show bad timing", DrawBeatCount);
  SetYesNo(u"Show voice numbers", ShowChannels);
  SetYesNo(u"Show attachment", DrawAttachment);
  SetYesNo(u"Shade unhighlighted music", ShadeUnhighlightedObjects);
  SetYesNo(u"Translucent Windows", TranslucentWindows);
  SetNumber(u"Open Filter", OpenFilter);
  SetNumber(u"Save Filter", SaveFilter);
  SetText(u"Open Directory", OpenDir);
  SetText(u"Save Directory", SaveDir);
  SetYesNo(u"Print guitar tab rhythm", g_PrintGuitarTabRhythm);
  SetText(u"Web Browser File", WebBrowserFile);
  SetYesNo(u"View toolbar", ViewToolbar);
  SetNumber(u"Scanning preview area left", Preview.left);
  SetNumber(u"Scanning preview area right", Preview.right);
  SetNumber(u"Scanning preview area top", Preview.top);
  SetNumber(u"Scanning preview area bottom", Preview.bottom);
  SetNumber(u"Preview resolution", previewDpi);
  SetYesNo(u"View palette", ViewPalette);
  SetYesNo(u"View full detail", ViewFullDetail);
  SetNumber(u"Detail x-offset", detailToolWin.xoffset);
  SetNumber(u"Detail y-offset", detailToolWin.yoffset);
  SetNumber(u"Detail anchor", detailToolWin.corner);
  SetNumber(u"Palette x-offset", paletteToolWin.xoffset);
  SetNumber(u"Palette y-offset", paletteToolWin.yoffset);
  SetNumber(u"Palette anchor", paletteToolWin.corner);
  SetYesNo(u"Scan in grey shades", DefaultGrey);
  SetNumber(u"Scan resolution", DefaultDpi);
  SetYesNo(u"Show BWWarning dialog", ShowBWWarning);
  SetYesNo(u"Show PBWarning dialog", ShowPBWarning);
  SetYesNo(u"Show Scanned Page Warning dialog", ShowScannedPageWarning);
  SetYesNo(u"Show Percussion Staves Warning dialog", ShowPercussionStavesWarning);
  SetYesNo(u"Optimise MIDI for playback", OptimiseMIDIForPlayback);
  SetYesNo(u"Show BTWarning dialog", ShowBTWarning);
  SetYesNo(u"Show AccuracyWarning dialog", ShowAccuracyWarning);
  SetYesNo(u"Show HandwrittenWarning dialog", ShowHandwrittenWarning);
  SetYesNo(u"Show BadStavesWarning dialog", ShowBadStavesWarning);
  SetYesNo(u"Bracket tuplets", BracketTuplets);
  SetYesNo(u"Install for MacOS9", InstallForMacOS9);
  SetYesNo(u"Show TWAIN Warning Dialog", ShowTWAINWarning);
  SetYesNo(u"Show Tiger Scan Warning dialog", ShowTigerScanWarning);
  // The count is limited again on the way out, so the loop cannot run past g_RecentFileList. Keys
  // left from a longer list are not erased here, but loadGChoices ignores them because it reads
  // only as many as the count.
  const int n = g_NRecentFiles < 0 ? 0 : g_NRecentFiles > kRecentFiles ? kRecentFiles : g_NRecentFiles;
  SetNumber(u"Number of recent files", n);
  for (int i = 0; i < n; ++i) {
    char16_t key[32];
    _Uni_sprintf(key, 32, u"Recent file %d", i);
    SetText(key, g_RecentFileList[i]);
  }
  SetNumber(u"View Pages Pane Size X", g_TMViewPagesPaneSizeX);
}

void setupChoices() {
  SetItem(1, ReadSlursTies);
  SetItem(2, ReadText);
  SetItem(4, AntiAliase);
  SetItem(5, MoveOutImage);
  SetItem(16, AutoRotate);
  SetItem(18, ReadArticulation);
  SetItem(19, ReadSmallNotes);
  SetItem(20, g_AutomaticScanFaster);
  SetItem(21, OneVoice);
  // Items 22, 23 and 24 stand for the interface values 0, 1 and 2; updateChoices maps them back
  // the same way.
  for (int v = 0; v < 3; ++v) SetItem(22 + v, g_ScanningInterface == v);
  SetItem(25, AdvancedCorrection);
  // Both items are cleared before one is set, so the two are never on together. Any mode other
  // than 1 shows as item 27.
  SetItem(27, false);
  SetItem(28, false);
  SetItem(OutputDragMode == 1 ? 28 : 27, true);
  SetItem(30, QuickPrefs);
  SetItem(31, SplashScreen);
  SetItem(32, WaitForUserBeforeScanning);
  SetItem(33, !UseQ4KeyPad);
  SetItem(34, UseQ4KeyPad);
  SetItem(35, ReadGuitarFrames);
  SetItem(36, g_AutoPageMargins);
  char16_t period[16];
  _Uni_sprintf(period, 16, u"%d", g_AutoSavePeriod);
  Icon_SetText(prefsDlg, 37, period);
  SetItem(38, g_AutoReadAfterScan);
  // Item 40 is shaded while ReadText is off or g_ReadUsingHNP is on.
  Icon_SetShade(prefsDlg, 40, !ReadText || g_ReadUsingHNP);
  SetItem(41, g_ReadUsingHNP);
  // Kept so that cancelChoices can undo a change of language made while the dialog is open.
  g_LanguageAtSetup = Language;
}

void updateChoices() {
  AutoRotate = Item(16);
  MoveOutImage = Item(5);
  // The anti-alias check box: the renderer smooths as the user chose, and
  // the two windows that show page images are drawn again.
  AntiAliase = Item(4);
  // The renderer is told first, so that the redraws asked for below use the new setting.
  CScoreRenderer::SetSmoothing(AntiAliase);
  RedrawIfMade(scannedWin);
  RedrawIfMade(outimageWin);
  ReadText = Item(2);
  ReadArticulation = Item(18);
  ReadSmallNotes = Item(19);
  ReadGuitarFrames = Item(35);
  ReadSlursTies = Item(1);
  AdvancedCorrection = Item(25);
  g_AutoReadAfterScan = Item(38);
  // Held in a local until the old value has been tested, so the warning appears only when the item
  // goes from off to on.
  const bool handwritten = Item(41);
  if (handwritten && !g_ReadUsingHNP) ShowHandwrittenWarningMessage();
  g_ReadUsingHNP = handwritten;
  // A reading under way is asked to stop whenever the dialog is accepted, whether or not a choice
  // changed.
  if (ReadingThread != 0) StopReading = true;
  OneVoice = Item(21);
  for (int v = 0; v < 3; ++v)
    if (Item(22 + v)) g_ScanningInterface = v;
  g_AutomaticScanFaster = Item(20);
  const bool margins = Item(36);
  // Must be worked out before g_AutoPageMargins takes its new value. Borders are applied only on
  // the change from off to on and when there are pages; turning the choice off leaves existing
  // pages as they are here.
  const bool marginsTurnedOn = margins && !g_AutoPageMargins;
  g_AutoPageMargins = margins;
  if (marginsTurnedOn && NumPages > 0) {
    applyDocumentBorders(openScan);
    storePageData(false, true, nullptr);
  }
  // The old layout is kept for comparison, because ApplyKeypadLayout disposes of the score window
  // and its companions and should run only on a real change. With neither radio item set the
  // layout stays as it was.
  const bool keypad = UseQ4KeyPad;
  if (Item(33)) UseQ4KeyPad = false;
  if (Item(34)) UseQ4KeyPad = true;
  ReadText = Item(2);
  if (UseQ4KeyPad != keypad) ApplyKeypadLayout();
  RedrawIfMade(viewpagesPane);
  QuickPrefs = Item(30);
  SplashScreen = Item(31);
  // With neither item set the mode is left unchanged.
  if (Item(27)) OutputDragMode = 0;
  else if (Item(28)) OutputDragMode = 1;
  char16_t period[256];
  Icon_GetText(prefsDlg, 37, period);
  // "10 min" gives 10. An empty text, one without a leading number, or "-3" comes out below 1 and
  // becomes 5.
  g_AutoSavePeriod = LeadingNumber(period);
  if (g_AutoSavePeriod < 1) g_AutoSavePeriod = 5;
  saveChoices();
}

// Only the language needs restoring, since the other dialog choices reach their globals in
// updateChoices. Without an earlier setupChoices the remembered value is still 0.
void cancelChoices() { Language = instLang = g_LanguageAtSetup; }
