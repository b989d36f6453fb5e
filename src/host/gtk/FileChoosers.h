// Inside the display layer: GTK's file chooser and print dialog as the
// host's choosers (host/FileChooser.h), installed while the display runs.
#ifndef TALLOWMERE_HOST_GTK_FILECHOOSERS_H
#define TALLOWMERE_HOST_GTK_FILECHOOSERS_H

namespace host {
namespace gtk {

void StartFileChoosers();
void StopFileChoosers();

}  // namespace gtk
}  // namespace host

#endif
