// The notehead network: filled heads of every trained size drawn on staves
// with their lines (and ledger lines), on lines and in spaces, sampled as
// the note reader samples a candidate head (an 8 x 8 grey shape of its box
// and its shape code). One block a placement (spaces, lines), each of the
// k-medoids of its heads by the comparison cost, with the cost limits set
// from the heads' costs and kept below the negatives' (open heads, beam
// ends, stems across lines, letters, accidental bowls).
#ifndef TALLOWMERE_TOOLS_OMRDATA_NOTATIONTRAINER_H
#define TALLOWMERE_TOOLS_OMRDATA_NOTATIONTRAINER_H

#include <string>

namespace omrdata {

struct NotationResult {
  int blocks = 0, nodes = 0;
  int lo[2] = {}, hi[2] = {};
  int heldout = 0, negatives = 0;
  double accepted = 0, refused = 0;  // shares of held-out heads and negatives
  std::string table;                  // the validation table
};

// Trains the network into the program's tables (the note reader's
// globals); `quick` trains on two spacings.
bool TrainNotation(bool quick, NotationResult* out, std::string* error);
// Writes the tables with the program's own writer, then clears them.
bool WriteNotation(const std::string& path, std::string* error);

}  // namespace omrdata

#endif
