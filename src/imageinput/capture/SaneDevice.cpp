/*
 * Drives one SANE scanner at a time, from listing devices to writing an uncompressed one-channel
 * TIFF. The open handle, its name, the chosen source and the batch flag are globals that the
 * functions share. The calls build on each other: Init, Open, Prepare, Scan, then WriteTiff on the
 * picture Scan filled. Options are looked up by name at each use, so a missing one shows as -1, 0,
 * false or an empty list. With a feeder as source the session stays started between scans, until
 * the feeder is empty, a read fails or Close is called.
 */
#include "imageinput/capture/SaneDevice.h"

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <tiffio.h>

#include <dirent.h>
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cstring>

namespace sanecap {
namespace {

bool g_inited = false;
// Null means no device is open. Devices points it at other scanners for a moment, because the
// option helpers work on this handle alone.
SANE_Handle g_handle = nullptr;
// The name exactly as given to Open, with any " [SOURCE]" part, so that Open can tell the same
// request from another source of the same scanner.
std::string g_name;
std::string g_source;    // the source chosen with the name ("" the first that is no feeder)
bool g_started = false;  // a feeder batch under way (sane_start called)

// The threads of this process now.
int ThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int n = 0;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

// Backends that read through a thread of their own cancel it, at any
// instruction, the moment the frame's last bytes are taken. A thread
// cancelled while it holds one of the C library's own locks (the loader's,
// taken for thread-local storage) leaves it held, and the next thread made
// waits for ever. Once the rest of the frame fits in the transfer pipe the
// reader has nothing left to write and ends by itself: wait a moment for
// the process to be back to the threads it had before the frame started,
// so that the cancel finds it gone.
void LetTheReaderEnd(int threadsBefore) {
  // Without a valid count from before the frame there is nothing to compare with, so no wait is
  // made.
  if (threadsBefore <= 0) return;
  const timespec step = {0, 1000000};  // 1 ms, for at most half a second
  for (int i = 0; i < 500; ++i) {
    const int now = ThreadCount();
    // A thread started elsewhere in the process meanwhile keeps the count high; that costs the
    // full half second but cannot hang the scan.
    if (now < 0 || now <= threadsBefore) return;
    nanosleep(&step, nullptr);
  }
}

// Gives the option's index, or -1 when no device is open or the name is unknown. The descriptor
// belongs to the backend, so it must not be used after the handle is closed.
int FindOption(const char* name, const SANE_Option_Descriptor** out) {
  if (!g_handle) return -1;
  SANE_Int count = 0;
  // Option 0 holds the number of options, itself included, which is why the search starts at 1.
  if (sane_control_option(g_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
      SANE_STATUS_GOOD)
    return -1;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(g_handle, i);
    if (d && d->name && std::strcmp(d->name, name) == 0) {
      if (out) *out = d;
      return i;
    }
  }
  return -1;
}

// The strings are copied, so the list outlives the handle; Devices closes its probe before reading
// them.
std::vector<std::string> StringList(const char* name) {
  std::vector<std::string> out;
  const SANE_Option_Descriptor* d = nullptr;
  if (FindOption(name, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
  for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s) out.push_back(*s);
  return out;
}

// Fixed-point words carry 16 fraction bits: 98304 becomes 1.5. Other words are taken as whole
// numbers.
double ToDouble(const SANE_Option_Descriptor* d, SANE_Word w) {
  return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

// The largest value an option's range or list allows (mm for the area).
double MaxOf(const char* name) {
  const SANE_Option_Descriptor* d = nullptr;
  if (FindOption(name, &d) < 0) return 0;
  if (d->constraint_type == SANE_CONSTRAINT_RANGE) return ToDouble(d, d->constraint.range->max);
  if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    double best = 0;
    // Element 0 of a SANE word list is its length; the values run from 1 up to and including it.
    for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
      best = std::max(best, ToDouble(d, d->constraint.word_list[i]));
    return best;
  }
  return 0;
}

bool SetNumber(const char* name, double value) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = FindOption(name, &d);
  if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) return false;
  // Integer options are rounded to the nearest for positive values: 299.6 becomes 300. The backend
  // may still adjust the value and report success, so true does not mean it was taken exactly.
  SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(value + 0.5);
  return sane_control_option(g_handle, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

bool SetString(const char* name, const std::string& value) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = FindOption(name, &d);
  if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) return false;
  // The backend may use the option's full declared size, so the buffer is at least that long, and
  // the zero fill terminates the string.
  std::vector<char> buf(size_t(std::max<SANE_Int>(d->size, SANE_Int(value.size() + 1))), 0);
  std::memcpy(buf.data(), value.c_str(), value.size());
  return sane_control_option(g_handle, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) ==
         SANE_STATUS_GOOD;
}

// Matches part of a string without regard to case. The first match is handed back in the backend's
// own spelling, which SetString needs; without a match, found is left alone.
bool Contains(const std::vector<std::string>& list, const char* word, std::string* found) {
  for (const std::string& s : list)
    if (strcasestr(s.c_str(), word)) {
      if (found) *found = s;
      return true;
    }
  return false;
}

bool IsFeeder(const std::string& source) {
  return strcasestr(source.c_str(), "feeder") || strcasestr(source.c_str(), "adf");
}

bool DepthOffers(int bits) {
  const SANE_Option_Descriptor* d = nullptr;
  if (FindOption(SANE_NAME_BIT_DEPTH, &d) < 0 || d->constraint_type != SANE_CONSTRAINT_WORD_LIST)
    return false;
  for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
    if (d->constraint.word_list[i] == bits) return true;
  return false;
}

}  // namespace

bool Init() {
  if (g_inited) return true;
  SANE_Int version = 0;
  g_inited = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  return g_inited;
}

void Exit() {
  // The handle must be closed before sane_exit, after which it is no longer valid.
  Close();
  if (g_inited) sane_exit();
  g_inited = false;
}

std::vector<std::string> Devices() {
  std::vector<std::string> out;
  const SANE_Device** list = nullptr;
  if (!g_inited || sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return out;
  // A scanner with a flatbed and a feeder is listed once for each: the
  // feeder as "NAME [SOURCE]". The device in use is not disturbed.
  std::vector<std::string> names;
  // The names are copied first, since the list belongs to SANE and the loop below makes further
  // SANE calls.
  for (int i = 0; list[i]; ++i) names.push_back(list[i]->name);
  const SANE_Handle held = g_handle;
  for (const std::string& name : names) {
    // Added before the probe, so a scanner that cannot be opened now is still listed under its
    // plain name.
    out.push_back(name);
    SANE_Handle probe = nullptr;
    // The open name may carry a source: with "X [ADF]" open, "X" matches because a space follows
    // it, while "X2" open does not match "X".
    const bool inUse = held && g_name.compare(0, name.size(), name) == 0 &&
                       (g_name.size() == name.size() || g_name[name.size()] == ' ');
    if (inUse) probe = held;
    else if (sane_open(name.c_str(), &probe) != SANE_STATUS_GOOD) continue;
    // StringList reads through g_handle, so the probe stands in for it and the held handle is put
    // back at once.
    g_handle = probe;
    const std::vector<std::string> sources = StringList(SANE_NAME_SCAN_SOURCE);
    g_handle = held;
    if (!inUse) sane_close(probe);
    bool flatbed = false;
    for (const std::string& s : sources) flatbed = flatbed || !IsFeeder(s);
    // A scanner with only feeder sources gets no second entry; its plain name already leads
    // ChosenSource to the feeder.
    if (flatbed)
      for (const std::string& s : sources)
        if (IsFeeder(s)) out.push_back(name + " [" + s + "]");
  }
  return out;
}

bool Open(const std::string& name) {
  // Keeping the handle for the same name is what lets a feeder batch go on across calls.
  if (g_handle && name == g_name) return true;
  Close();
  std::string device = name, source;
  const size_t cut = name.find(" [");
  if (cut != std::string::npos && name.back() == ']') {
    device = name.substr(0, cut);
    // Takes off " [" and "]": for "X [ADF]", cut is 1 and the length is 7 - 1 - 3 = 3, giving
    // "ADF".
    source = name.substr(cut + 2, name.size() - cut - 3);
  }
  if (!g_inited || sane_open(device.c_str(), &g_handle) != SANE_STATUS_GOOD) {
    // The former device was closed above, so a failed open leaves none open.
    g_handle = nullptr;
    return false;
  }
  g_name = name;
  g_source = source;
  return true;
}

void Close() {
  if (g_handle) {
    if (g_started) sane_cancel(g_handle);
    sane_close(g_handle);
  }
  g_handle = nullptr;
  g_started = false;
  g_name.clear();
  g_source.clear();
}

bool IsOpen() { return g_handle != nullptr; }
std::string OpenName() { return g_name; }

std::vector<int> Depths() {
  std::vector<int> out;
  const std::vector<std::string> modes = StringList(SANE_NAME_SCAN_MODE);
  const bool lineart = Contains(modes, "lineart", nullptr) || Contains(modes, "binary", nullptr);
  const bool grey = Contains(modes, "gray", nullptr) || Contains(modes, "grey", nullptr);
  // One bit is offered through a mode of its own or through grey at depth 1; Prepare falls back
  // the same way.
  if (lineart || (grey && DepthOffers(1))) out.push_back(1);
  if (grey) out.push_back(8);
  return out;
}

std::vector<int> Resolutions() {
  std::vector<int> out;
  const SANE_Option_Descriptor* d = nullptr;
  if (FindOption(SANE_NAME_SCAN_RESOLUTION, &d) < 0) return out;
  if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
      out.push_back(int(ToDouble(d, d->constraint.word_list[i]) + 0.5));
  } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
    const double lo = ToDouble(d, d->constraint.range->min);
    const double hi = ToDouble(d, d->constraint.range->max);
    // A range is offered as multiples of 50 inside it: 75 to 320 gives 100, 150, 200, 250 and 300.
    for (int r = 50; r <= hi && out.size() < 600; r += 50)
      if (r >= lo) out.push_back(r);
  }
  return out;
}

// Millimetres to thousandths of an inch, rounded: 215.9 mm gives 8500. The result is 0 when the
// limit is unknown.
unsigned PageWidth() { return unsigned(MaxOf(SANE_NAME_SCAN_BR_X) * 1000 / 25.4 + 0.5); }
unsigned PageHeight() { return unsigned(MaxOf(SANE_NAME_SCAN_BR_Y) * 1000 / 25.4 + 0.5); }

// The source a scan uses: the one named with the device, else the first
// that is no feeder, else the first.
static std::string ChosenSource() {
  if (!g_source.empty()) return g_source;
  const std::vector<std::string> sources = StringList(SANE_NAME_SCAN_SOURCE);
  for (const std::string& s : sources)
    if (!IsFeeder(s)) return s;
  return sources.empty() ? std::string() : sources.front();
}

// Tells whether the source in use is a feeder, not whether the scanner has one.
bool HasFeeder() { return IsFeeder(ChosenSource()); }

bool Prepare(int dpi, int bits, long left, long right, long top, long bottom) {
  if (!g_handle) return false;
  if (g_started) return true;  // the next sheet of a feeder batch keeps its settings
  const std::vector<std::string> modes = StringList(SANE_NAME_SCAN_MODE);
  std::string mode;
  if (bits == 1 && !Contains(modes, "lineart", &mode) && !Contains(modes, "binary", &mode))
    mode.clear();
  if (mode.empty() && !Contains(modes, "gray", &mode) && !Contains(modes, "grey", &mode))
    return false;
  // The mode goes first because backends may switch other options on or off with it, and SetNumber
  // refuses inactive ones.
  if (!SetString(SANE_NAME_SCAN_MODE, mode)) return false;
  // The result is ignored, as a mode may have no depth to set; Scan takes the real depth from the
  // frame.
  SetNumber(SANE_NAME_BIT_DEPTH, bits);
  if (!SetNumber(SANE_NAME_SCAN_RESOLUTION, dpi)) return false;
  const std::string source = ChosenSource();
  if (!source.empty()) SetString(SANE_NAME_SCAN_SOURCE, source);
  const double mm = 25.4 / 1000;
  // A bottom of 0 asks for the whole area, which is how PrepareForScan calls. Otherwise the edges
  // are thousandths of an inch: 8500 becomes 215.9 mm.
  if (bottom > 0) {
    SetNumber(SANE_NAME_SCAN_TL_X, left * mm);
    SetNumber(SANE_NAME_SCAN_TL_Y, top * mm);
    SetNumber(SANE_NAME_SCAN_BR_X, right * mm);
    SetNumber(SANE_NAME_SCAN_BR_Y, bottom * mm);
  } else {
    SetNumber(SANE_NAME_SCAN_TL_X, 0);
    SetNumber(SANE_NAME_SCAN_TL_Y, 0);
    SetNumber(SANE_NAME_SCAN_BR_X, MaxOf(SANE_NAME_SCAN_BR_X));
    SetNumber(SANE_NAME_SCAN_BR_Y, MaxOf(SANE_NAME_SCAN_BR_Y));
  }
  return true;
}

// Gives 0 for a picture, 1 when the feeder is empty and -1 on failure.
int Scan(Picture* out) {
  if (!g_handle || !out) return -1;
  // Counted before sane_start, which may create the reader thread.
  const int threadsBefore = ThreadCount();
  const SANE_Status started = sane_start(g_handle);
  if (started == SANE_STATUS_NO_DOCS) {
    sane_cancel(g_handle);
    g_started = false;
    return 1;
  }
  if (started != SANE_STATUS_GOOD) {
    sane_cancel(g_handle);
    g_started = false;
    return -1;
  }
  g_started = HasFeeder();
  SANE_Parameters p;
  if (sane_get_parameters(g_handle, &p) != SANE_STATUS_GOOD || p.format != SANE_FRAME_GRAY ||
      (p.depth != 1 && p.depth != 8) || p.pixels_per_line <= 0 || p.bytes_per_line <= 0) {
    sane_cancel(g_handle);
    g_started = false;
    return -1;
  }
  std::vector<uint8_t> data;
  // SANE reports -1 lines when the height is not known beforehand; then nothing is reserved and
  // the wait below is skipped.
  if (p.lines > 0) data.reserve(size_t(p.lines) * size_t(p.bytes_per_line));
  SANE_Byte buf[65536];
  const size_t frameBytes = p.lines > 0 ? size_t(p.lines) * size_t(p.bytes_per_line) : 0;
  bool readerLeft = false;
  for (;;) {
    // A frame of 8,415,000 bytes waits once 8,349,464 are in, with 65,536 left. The min keeps the
    // unsigned subtraction from wrapping when more arrives than announced.
    if (!readerLeft && frameBytes && frameBytes - std::min(frameBytes, data.size()) <= sizeof buf) {
      LetTheReaderEnd(threadsBefore);
      readerLeft = true;
    }
    SANE_Int got = 0;
    const SANE_Status s = sane_read(g_handle, buf, sizeof buf, &got);
    if (s == SANE_STATUS_EOF) break;
    if (s != SANE_STATUS_GOOD) {
      sane_cancel(g_handle);
      g_started = false;
      return -1;
    }
    data.insert(data.end(), buf, buf + got);
  }
  // In a batch the cancel is left out, since it would end the batch; the next sane_start then
  // takes the next sheet.
  if (!g_started) sane_cancel(g_handle);
  out->width = p.pixels_per_line;
  out->bits = p.depth;
  out->bytesPerLine = p.bytes_per_line;
  // The height comes from the bytes received, and a partial last row is dropped: 1050 bytes at 100
  // a line make 10 rows.
  out->height = int(data.size() / size_t(p.bytes_per_line));
  data.resize(size_t(out->height) * size_t(p.bytes_per_line));
  out->rows = std::move(data);
  const SANE_Option_Descriptor* d = nullptr;
  // The resolution is read back because the backend may have adjusted it. If that fails dpi stays
  // as it was, and PerformScan puts in the requested one when it is not positive.
  const int ri = FindOption(SANE_NAME_SCAN_RESOLUTION, &d);
  SANE_Word w = 0;
  if (ri >= 0 && sane_control_option(g_handle, ri, SANE_ACTION_GET_VALUE, &w, nullptr) ==
                     SANE_STATUS_GOOD)
    out->dpi = int(ToDouble(d, w) + 0.5);
  return out->height > 0 ? 0 : -1;
}

bool WriteTiff(const Picture& picture, const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(picture.bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  // SANE's one-bit samples use 1 for black, while in 8-bit samples 0 is black.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               picture.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(picture.height));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(picture.dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(picture.dpi));
  bool ok = true;
  // TIFFWriteScanline wants a writable buffer and the picture is const, so each row is copied. It
  // writes only the bytes that width and depth call for, leaving out padding at the row's end.
  std::vector<uint8_t> row(size_t(picture.bytesPerLine));
  for (int y = 0; y < picture.height && ok; ++y) {
    std::memcpy(row.data(), picture.rows.data() + size_t(y) * size_t(picture.bytesPerLine),
                row.size());
    // The first failed row ends the loop; the file is still closed, but what was written stays on
    // disk.
    ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
  }
  TIFFClose(tif);
  return ok;
}

}  // namespace sanecap
