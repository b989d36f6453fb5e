// Short forms of instrument names for the labels of later staves.
//
// A name found in the instrument-name tables (default, D, I; the longest
// entry that matches at a word start and has an abbreviation wins) is
// replaced by its abbreviation and the rest of the label stays: "Violin 1"
// becomes "Vln. 1". A name not found is cut word by word to three
// characters and a full stop: "Alto Saxophone" becomes "Alt. Sax.".
#ifndef TALLOWMERE_DOCUMENT_INSTRUMENTABBR_H
#define TALLOWMERE_DOCUMENT_INSTRUMENTABBR_H

constexpr int kAbbrUnits = 32;

// The abbreviation of a zero-terminated UTF-16 name (null: empty), in a
// static buffer of 32 units valid until the next call. Main thread.
const char16_t* instAbbr(const char16_t* name);
// A letter or digit, CJK ones included.
bool alphanumeric(char16_t ch);

#endif
