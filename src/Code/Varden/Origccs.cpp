// origccs: see Origccs.h.
#include "Code/Varden/Origccs.h"

#include "Code/Varden/Concmpts.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findscal.h"
#include "Code/Varden/Onebpp.h"

int shapeisttoosmallfortextetc(const shaperecord* shape) {
  const int limit = findscal_percent(10);
  return shape->height <= limit || shape->width <= limit;
}

void origccs_findccs() {
  // Finding the components erases them: work on the page and put it back.
  onebpp_makecopyofimage();
  environ_mtask();
  concmpts_init();
  environ_mtask();
  concmpts_findall(5000, 500, 500);
  environ_mtask();
  concmpts_mergetinyinside(shapeisttoosmallfortextetc);
  environ_mtask();
  onebpp_restorecopyofimage();
  environ_mtask();
}

void origccs_loseccs() { concmpts_tidyup(); }
