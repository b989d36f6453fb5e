// The bad-timing check: bars whose voices do not add up to the time
// signature. Durations are in 1/1024 of a whole note.
//
// reportBadTiming walks the item streams bar by bar in three modes: marking
// the bad bars of the shown page (drawing), counting one page for the
// reading pipeline, and the whole-score warning before a save. Main thread.
#ifndef TALLOWMERE_RENDERING_BADTIMING_H
#define TALLOWMERE_RENDERING_BADTIMING_H

#include <string>
#include <vector>

// Totals above this are damaged and count as bad.
constexpr int kMaxVoiceTotal = 262143;
constexpr int kBadPagesKept = 20;
constexpr int kWarningPages = 6;

// Preferences switching the check: marks on the screen, the save warning.
extern bool ShowBTWarning;
// The bad-timing dialog; headless it answers as scripted (true: go on).
// Its check box may clear ShowBTWarning.
extern bool (*ShowBTWarningModalDlg)(const char16_t* text);
extern char16_t btwarning_str[256];

// Length of a bar of `beats` of code `code` (5 crotchets), 1,024 for -1.
int BarLength(int beats, int code);
// The counting rule: voice 0 full and the others empty or full, else voice
// by voice within tolerance 8 (16 for a voice with a tuplet).
bool BarIsGood(const int totals[4], const bool tuplet[4], int barLength);
// One voice as the marks judge it (a zero total is bad when checking).
bool VoiceIsBad(int voice, const int totals[4], const bool tuplet[4], int barLength,
                bool checking);
// A duration inside a tuplet of actual / written length, rounded.
int TupletScaled(int d, int actual, int written);
// The warning: the first six page numbers (sorted) joined by message 1005,
// and message 602 when more pages are bad.
std::u16string BadTimingWarning(std::vector<int> pages);
// True when the reading pipeline counts a page as having excessive errors.
bool ExcessiveBadTiming(int examined, int bad);

// The marks of one bar ending at x (document units); clears the totals and
// flags unless the bar is good.
void drawbeatcount(int totals[4], int beats, int code, int x, int y, bool tuplet[4],
                   bool checking, int barStartX, int height);

// See above: page -1 is the current page; the outputs may be null.
bool reportBadTiming(bool drawing, int* examined, int* bad, bool* timeKnown, int page);

#endif
