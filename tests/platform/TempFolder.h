// A fresh folder under /tmp for one test, removed with everything in it.
#ifndef TALLOWMERE_TESTS_PLATFORM_TEMPFOLDER_H
#define TALLOWMERE_TESTS_PLATFORM_TEMPFOLDER_H

#include <string>

#include "support/core/TempFolder.h"

class TempFolder : public testsupport::TempFolder {
 public:
  TempFolder() : testsupport::TempFolder("tm-platform") {}
  const std::string& Posix() const { return Path(); }
};

#endif
