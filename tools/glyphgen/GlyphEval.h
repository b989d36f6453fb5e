// Tallies of the template character reader on glyphs with truth: how many
// characters were read right above 89 (accepted), how many were accepted as
// another character, how many confusers were accepted as a character, how
// many clean digits of 14 px and up scored above 99, and the confusion
// matrix (truth → what was read, "-" for nothing accepted).
#ifndef TALLOWMERE_TOOLS_GLYPHGEN_GLYPHEVAL_H
#define TALLOWMERE_TOOLS_GLYPHGEN_GLYPHEVAL_H

#include <map>
#include <string>
#include <vector>

namespace glyphrender {

// One line of a glyph list (glyphs.tsv): the image (a path made relative
// to the list's folder), the box, the truth ("" for a look-alike), face, cap
// height and variant ("clean", "noise", "line").
struct GlyphLine {
  std::string image;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string truth, face, variant = "clean";
  int capheight = 0;
  bool BigCleanDigit() const {
    return truth.size() == 1 && truth[0] >= '0' && truth[0] <= '9' && variant == "clean" && capheight >= 14;
  }
};
// False with a message naming the line when the list is unreadable or a line
// is not a glyph line.
bool ReadGlyphList(const std::string& path, std::vector<GlyphLine>* out, std::string* error);

struct Tally {
  int glyphs = 0;      // characters
  int correct = 0;     // read right above 89
  int wrong = 0;       // read as another character above 89
  int confusers = 0;   // look-alikes
  int confusersAccepted = 0;
  int bigClean = 0, bigCleanAbove99 = 0;  // clean digits of cap height 14 and up
  std::map<std::string, std::map<std::string, int>> confusion;

  // One reading: `truth` "" for a confuser.
  void Add(const std::string& truth, const std::string& read, int score, bool bigCleanDigit);
  double Accuracy() const { return glyphs ? double(correct) / glyphs : 0.0; }
  // {"glyphs","correct","wrong_accepted","confusers","confusers_accepted",
  //  "accuracy","clean14_above99","confusion":{...}} as one line.
  std::string Json() const;
};

}  // namespace glyphrender

#endif
