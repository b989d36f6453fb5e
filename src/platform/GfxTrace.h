// Recording the drawing layer's calls in the port's recorder. A call made
// inside another (the curves of a slur, the copies of a halo text) is not
// recorded: a trace lists what the caller asked for.
#ifndef TALLOWMERE_PLATFORM_GFXTRACE_H
#define TALLOWMERE_PLATFORM_GFXTRACE_H

#include <initializer_list>

namespace gfxtrace {

// One a call: marks the depth of nesting.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

bool Outermost();
// Records op with its coordinates and the fore colour in GlobalDC's
// recorder, when it has one and the call is outermost.
void Record(const char* op, std::initializer_list<int> coords);
// The same with the port's font and the text.
void RecordText(const char* op, std::initializer_list<int> coords, const char16_t* text);

}  // namespace gfxtrace

#endif
