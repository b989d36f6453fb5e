// Documents handed to the program by the system: on Linux the files named
// on the command line, the open-documents request of the desktop. Each is
// queued with the type hint of its system file type, MIDI files are refused
// with message 637, and the queue is then worked through.
#ifndef TALLOWMERE_IMAGEINPUT_OPENDOCUMENTS_H
#define TALLOWMERE_IMAGEINPUT_OPENDOCUMENTS_H

#include <string>
#include <vector>

// The files (file-system paths; relative ones are taken from the current
// folder). Files that cannot be found, folders and paths that do not form
// a program path are skipped without a message, as are files beyond the
// 400 the queue holds. Answers 0.
int HandleDocuments(const std::vector<std::string>& files);

#endif
