// config: compiled-in options.
#include "Code/Varden/Config.h"

#include <cstring>

#include "Code/Varden/Environ.h"

namespace {

// Text buffers with room to spare: the longest language name that config_setlyriclanguage accepts
// has 7 characters, so its plain copy fits these 32 bytes.
char lyriclanguage[32] = "English";
char imagefilepath[264] = "unknown";
char errorlogfilepath[264] = "";
// Holds 35 characters and the terminator; config_setoutputformat takes its cut-off from this size,
// so resizing the array is enough to change the limit.
char outputformat[36] = "MRO";
const int scandotsperinch = 300;
const unsigned char readlyricsflag = 1, readstextflag = 1, recoggraceflag = 1, recogoldesymbolsflag = 1;
const unsigned char recogellipseheadsflag = 0, recogcueflag = 0, recogthinbeamsflag = 0, mrorawoutputflag = 0,
                    senderrorsflag = 0, reporterrorsflag = 0;
const int lookforlyricsposn = 0, lookforchordsposn = 0, lyricsassignedhigh = 0;
const unsigned char rhythm_lookfortriplets = 1, rhythm_partialvoices = 1, rhythm_optimistic = 1,
                    rhythm_allowoverspill = 1;
const int rhythm_maxvoices = 4;
const int midi_tempo = 120, midi_velocity = 64, midi_lyrics = 1, mxml_systembreaks = 1;
const int midi_repeats = 0, midi_upstemislowchannel = 0, mxml_pagebreaks = 0, niff_guitarchordsastext = 0;

// '#' for a character code the text reader may read, '-' otherwise.
struct CharMap {
  // One mark per code 0 to 255, plus a terminator at 256, so the whole map also reads as a C
  // string of 256 characters.
  char map[257];
  CharMap() {
    for (int c = 0; c < 256; ++c) {
      // Codes 33 to 125 without %, <, > and ^; space (32) and ~ (126) fall outside the range and
      // start as '-'.
      bool printable = c >= 33 && c <= 125 && c != 37 && c != 60 && c != 62 && c != 94;
      bool extra = c == 135 || c == 136 || c == 144 || c == 145 || c == 148 || c == 149 || c == 150 ||
                   c == 158 || c == 159;
      map[c] = printable || extra ? '#' : '-';
    }
    map[256] = '\0';
  }
};
// Filled by its constructor during static initialisation, so a static initialiser in another
// source file may still find it zeroed, and config_includechar then answers 0.
CharMap charrecogmap;

// Marks are only ever added, so characters from successive calls accumulate. The four signs the
// constructor leaves out (37, 60, 62, 94) pass these checks and can be switched on here, as can
// 161 to 255; from 128 to 159 only the listed codes pass.
void setrecogchar(unsigned char c) {
  tm_insist(c > 32 && c != 126 && c != 127 && c != 160);
  if (c >= 128 && c <= 159)
    tm_insist(c == 135 || c == 136 || c == 143 || c == 144 || c == 145 || c == 148 || c == 149 || c == 158 ||
              c == 159);
  charrecogmap.map[c] = '#';
}

}  // namespace

const char* config_lyriclanguage() { return lyriclanguage; }
// The range test must come first, as it guards the index: a negative code, such as a sign-extended
// char, answers 0 without touching the map.
int config_includechar(int code) { return code >= 0 && code <= 255 && charrecogmap.map[code] == '#'; }
int config_readlyrics() { return readlyricsflag; }
int config_readstext() { return readstextflag; }
int config_recogoldesymbols() { return recogoldesymbolsflag; }
int config_recogellipseheads() { return recogellipseheadsflag; }
int config_recoggrace() { return recoggraceflag; }
int config_recogcue() { return recogcueflag; }
int config_recogthinbeamsflag() { return recogthinbeamsflag; }
int config_lookforlyricsposn() { return lookforlyricsposn; }
int config_lookforchordsposn() { return lookforchordsposn; }
const char* config_imagefilepath() { return imagefilepath; }
const char* config_errorlogfilepath() { return errorlogfilepath; }
int config_senderrorsflag() { return senderrorsflag; }
int config_reporterrorsflag() { return reporterrorsflag; }
int config_mrorawoutput() { return mrorawoutputflag; }
// Points at the live buffer, so a later config_setoutputformat changes the text a caller still
// holds.
const char* config_outputformat() { return outputformat; }
void config_setoutputformat(const char* format) {
  // Null is stored as empty text. strncpy writes no terminator when the source fills the count,
  // hence the next line: of a 40-character format the first 35 are kept and index 35 becomes the
  // end.
  std::strncpy(outputformat, format != nullptr ? format : "", sizeof outputformat - 1);
  outputformat[sizeof outputformat - 1] = '\0';
}
int config_scandotsperinch() { return scandotsperinch; }
int config_lookfortriplets() { return rhythm_lookfortriplets; }
int config_partialvoices() { return rhythm_partialvoices; }
int config_optimistic() { return rhythm_optimistic; }
int config_allowoverspill() { return rhythm_allowoverspill; }
int config_maxvoices() { return rhythm_maxvoices; }
int config_lyricsassignedhigh() { return lyricsassignedhigh; }
int config_getnifflyricfontserif() { return 1; }
int config_getniffstextfontserif() { return 1; }
int config_getniffgchordsastext() { return niff_guitarchordsastext; }
int config_getmxmlsystembreaks() { return mxml_systembreaks; }
int config_getmxmlpagebreaks() { return mxml_pagebreaks; }
int config_miditempo() { return midi_tempo; }
int config_midivelocity() { return midi_velocity; }
int config_midirepeats() { return midi_repeats; }
int config_midilyrics() { return midi_lyrics; }
int config_midiupstemislowchannel() { return midi_upstemislowchannel; }

void config_setlyriclanguage(const char* language, const char* chars) {
  tm_insist(language != nullptr);
  // Null or empty chars leave the map as it is.
  if (chars != nullptr)
    for (const char* p = chars; *p != '\0'; ++p) setrecogchar(static_cast<unsigned char>(*p));
  static const char* const known[] = {"Danish", "Dutch", "English", "French",
                                      "German", "Italian", "Latin", "Spanish"};
  bool found = false;
  // The match is exact and case-sensitive: "German" is found, "german" is not.
  for (const char* k : known) found = found || std::strcmp(k, language) == 0;
  tm_insist(found);
  std::strcpy(lyriclanguage, language);
}

int config_readconfigfile() { return 0; }
