// The display layer, when the program links one (host/gtk), registers
// itself here, so start-up needs to know nothing of GTK and the libraries
// that tools link stay headless.
#ifndef TALLOWMERE_HOST_DISPLAYLAYER_H
#define TALLOWMERE_HOST_DISPLAYLAYER_H

#include <string>

namespace host {

struct DisplayLayer {
  bool (*start)(std::string* error);
  void (*stop)();
};
void RegisterDisplayLayer(const DisplayLayer& layer);
// False, with the reason, when there is no display layer or it cannot reach a display.
bool StartDisplayLayer(std::string* error);
void StopDisplayLayer();

}  // namespace host

#endif
