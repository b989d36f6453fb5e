/*
 * Reads a tab-separated glyph list and scores a reader's answers against it. ReadGlyphList turns
 * each line into a GlyphLine or stops at the first bad one; Tally::Add sorts each reading into
 * counters and the confusion matrix, which Json prints.
 */
#include "GlyphEval.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace glyphrender {

// Lines are appended to what `out` already holds, and those read before a bad line stay there when
// the result is false.
bool ReadGlyphList(const std::string& path, std::vector<GlyphLine>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the glyph list " + path;
    return false;
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    // getline gives no cell after a final tab, so an empty truth at the end of a line goes
    // missing. Padding to three cells keeps f[1] and f[2] valid.
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    while (f.size() < 3) f.push_back("");
    GlyphLine g;
    // Catches text after the box: "1,2,3,4" converts four items, but "1,2,3,4x" converts five and
    // is refused.
    char tail = 0;
    if (f[0].empty() || f[2].size() > 1 ||
        std::sscanf(f[1].c_str(), "%d,%d,%d,%d%c", &g.left, &g.top, &g.right, &g.bottom, &tail) != 4 ||
        g.right <= g.left || g.bottom <= g.top) {
      *error = path + ":" + std::to_string(number) + ": not a glyph line";
      return false;
    }
    g.image = f[0][0] == '/' ? f[0] : folder + f[0];
    g.truth = f[2];
    if (f.size() > 3) g.face = f[3];
    if (f.size() > 4) g.capheight = std::atoi(f[4].c_str());
    if (f.size() > 5) g.variant = f[5];
    out->push_back(g);
  }
  return true;
}

void Tally::Add(const std::string& truth, const std::string& read, int score, bool bigCleanDigit) {
  // A score of 90 is the lowest accepted, and an empty reading is not accepted at any score.
  const bool accepted = score > 89 && !read.empty();
  if (truth.empty()) {
    ++confusers;
    if (accepted) ++confusersAccepted;
    ++confusion["confuser"][accepted ? read : "-"];
    return;
  }
  ++glyphs;
  if (accepted && read == truth) ++correct;
  if (accepted && read != truth) ++wrong;
  if (bigCleanDigit) {
    ++bigClean;
    if (read == truth && score > 99) ++bigCleanAbove99;
  }
  ++confusion[truth][accepted ? read : "-"];
}

std::string Tally::Json() const {
  char head[400];
  std::snprintf(head, sizeof head,
                "{\"glyphs\":%d,\"correct\":%d,\"wrong_accepted\":%d,\"confusers\":%d,\"confusers_accepted\":%d,"
                "\"accuracy\":%.4f,\"clean14\":%d,\"clean14_above99\":%d,\"confusion\":{",
                glyphs, correct, wrong, confusers, confusersAccepted, Accuracy(), bigClean, bigCleanAbove99);
  std::string out = head;
  bool firstRow = true;
  for (const auto& row : confusion) {
    out += (firstRow ? "\"" : ",\"") + row.first + "\":{";
    firstRow = false;
    bool first = true;
    for (const auto& cell : row.second) {
      out += (first ? "\"" : ",\"") + cell.first + "\":" + std::to_string(cell.second);
      first = false;
    }
    out += "}";
  }
  return out + "}}";
}

}  // namespace glyphrender
