// preprocess IN OUT.tif: loads a BMP or TIFF page image, pre-processes it
// into an upright, deskewed, cleaned 1-bit page and writes that as TIFF.
// Of a multi-page TIFF it takes page 1 and says so; a PDF, a PNG or a score
// document is refused with the command or format to use instead.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "imageinput/FileTypes.h"
#include "imageinput/OpenQueue.h"
#include "imageinput/Preprocess.h"
#include "imageinput/Progress.h"
#include "platform/File.h"
#include "platform/Sprite.h"

namespace tool {
namespace {

std::string ErrorText(const sprite_error* e, const char* fallback) {
  const std::string text = Utf8Text(e->errmess);
  return text.empty() ? fallback : text;
}

const sprite_areainfo* g_shownArea = nullptr;
int g_shownDpi = 0;
ShownPageImage ShownPage() { return ShownPageImage{g_shownArea, g_shownDpi}; }

const char kHelp[] =
    "Pre-processes one BMP or TIFF page image as opening it in the program does\n"
    "(threshold, quarter turns, deskew, speck removal) and writes the 1-bit page\n"
    "as TIFF. Prints the skew found, the turn, the threshold and the page size.\n"
    "Of a multi-page TIFF only page 1 is taken; \"open\" takes every page.";

bool StartsWith(const std::string& path, const char* magic, size_t n) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[8] = {};
  const size_t got = std::fread(head, 1, n, f);
  std::fclose(f);
  return got == n && std::memcmp(head, magic, n) == 0;
}

// Why a file the page-image readers do not take is not one, and what to use
// instead; "" for anything else (the readers say what is wrong with it).
std::string NotAPageImage(const std::string& path, const char16_t* program) {
  char16_t ext[16];
  GetFileExtensionFromContents(program, ext);
  const int kind = FileKindOfExtension(ext);
  if (kind == FILEKIND_PDF)
    return "a PDF file: render its pages with \"tallowmere-tool open " + path + " --out DIR\"";
  if (kind == FILEKIND_SCORE) return "a score document, not a page image";
  if (StartsWith(path, "\x89PNG", 4))
    return "a PNG image, which is not read: convert it to TIFF or BMP first";
  return "";
}

int Preprocess(const Args& args) {
  if (args.size() != 2) return ToolUsage("IN and OUT.tif are needed");
  imageinput::ProgressRecord().quiet = true;
  const std::string& name = args[0];
  char16_t in[300], out[300];
  // Program paths are absolute: a relative argument is taken from here.
  std::error_code ec;
  const std::string inPath = std::filesystem::absolute(args[0], ec).string();
  const std::string outPath = std::filesystem::absolute(args[1], ec).string();
  if (!File_ProgramPath(inPath, in, 300)) return ToolFail(name + ": path too long");
  if (!File_ProgramPath(outPath, out, 300)) return ToolFail(args[1] + ": path too long");
  struct stat st;
  if (stat(inPath.c_str(), &st) != 0) return ToolFail(name + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return ToolFail(name + ": not a file");
  const std::string refusal = NotAPageImage(name, in);
  if (!refusal.empty()) return ToolFail(name + ": " + refusal);
  const std::vector<std::string> paths = {inPath, outPath};
  auto failure = [&](const sprite_error* e, const char* fallback) {
    return ToolFail(name + ": " + NormalPaths(ErrorText(e, fallback), paths));
  };
  g_ImageNumberInFile = 0;
  char16_t ext[16];
  GetFileExtensionFromContents(in, ext);
  const int images = FileKindOfExtension(ext) == FILEKIND_TIFF ? CountTiffImages(in) : 1;

  int size = 0, words = 0, rows = 0, mode = -1, dpi = 0;
  if (const sprite_error* e = Sprite_PreLoad(in, &size, &words, &rows, &mode, &dpi, false))
    return failure(e, "cannot read the image file");
  const int levels = mode == SPRITE_MODE_1BPP ? 2 : mode == SPRITE_MODE_4BPP ? 16
                     : mode == SPRITE_MODE_8BPP ? 256 : 0;
  if (levels == 0 || size <= 0) return ToolFail(name + ": not a 1-, 4- or 8-bit page image");

  std::vector<uint8_t> block(size_t(size) + 8, 0);
  auto* area = reinterpret_cast<sprite_areainfo*>(block.data());
  area->areasize = size + 8;
  area->firstoffset = 16;
  if (const sprite_error* e = Sprite_Load(area, in))
    return failure(e, "cannot load the image file");

  imageinput::PreprocessState state;
  state.openScan.dpi = dpi;
  // No file name: a tool run must never take the input for a PDF page file
  // (which the pipeline deletes) or look for a side file beside it.
  if (!state.scannedgreyArea.Adopt(std::move(block)))
    return ToolFail(name + ": bad page image area");
  if (!imageinput::PreProcessImage(state, levels, false))
    return ToolFail(name + ": pre-processing failed");

  std::vector<uint8_t> result = state.openScan.image.TakeArea();
  auto* outArea = reinterpret_cast<sprite_areainfo*>(result.data());
  g_shownArea = outArea;
  g_shownDpi = dpi;
  Sprite_SetShownPageQuery(ShownPage);
  const sprite_error* e = Sprite_SaveTIFF(outArea, out);
  Sprite_SetShownPageQuery(nullptr);
  g_shownArea = nullptr;
  if (e)
    return ToolFail(args[1] + ": " + NormalPaths(ErrorText(e, "cannot write the TIFF file"), paths));

  Json j;
  j.Bool("ok", true)
      .Num("skew", state.result.skew)
      .Int("turn", state.result.turned ? 90 : 0)
      .Bool("inverted", state.result.inverted)
      .Int("threshold", state.result.threshold)
      .Int("dpi", dpi)
      .Int("width", state.openScan.width)
      .Int("height", state.openScan.height);
  if (images > 1) {
    const std::string note = name + " holds " + std::to_string(images) +
                             " pages: page 1 was taken (\"open\" takes them all)";
    j.Int("pages", images).Str("warning", note);
    std::fprintf(stderr, "tallowmere-tool: %s\n", note.c_str());
  }
  j.Print();
  return 0;
}

TM_TOOL_COMMAND_HELP("preprocess", "preprocess IN OUT.tif", kHelp, Preprocess);

}  // namespace
}  // namespace tool
