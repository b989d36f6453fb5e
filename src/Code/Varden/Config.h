// config: the engine's compiled-in options, one getter each.
//
// No configuration file is read (config_readconfigfile reads nothing). The
// only change possible is the lyric language with further characters to
// recognise (config_setlyriclanguage); it lasts for the process and takes
// effect at the next engine set-up. Flags answer 0 or 1.
#ifndef TALLOWMERE_CODE_VARDEN_CONFIG_H
#define TALLOWMERE_CODE_VARDEN_CONFIG_H

const char* config_lyriclanguage();
int config_includechar(int code);  // 0 for codes outside 0..255
int config_readlyrics();
int config_readstext();
int config_recogoldesymbols();
int config_recogellipseheads();
int config_recoggrace();
int config_recogcue();
int config_recogthinbeamsflag();
int config_lookforlyricsposn();
int config_lookforchordsposn();
const char* config_imagefilepath();
const char* config_errorlogfilepath();
int config_senderrorsflag();
int config_reporterrorsflag();
int config_mrorawoutput();
const char* config_outputformat();
int config_scandotsperinch();
int config_lookfortriplets();
int config_partialvoices();
int config_optimistic();
int config_allowoverspill();
int config_maxvoices();
int config_lyricsassignedhigh();
int config_getnifflyricfontserif();
int config_getniffstextfontserif();
int config_getniffgchordsastext();
int config_getmxmlsystembreaks();
int config_getmxmlpagebreaks();
int config_miditempo();
int config_midivelocity();
int config_midirepeats();
int config_midilyrics();
int config_midiupstemislowchannel();

// Adds the characters of `chars` to the recognised set (each must be an
// allowed code, else a failed check) and sets the language, which must be
// one of Danish, Dutch, English, French, German, Italian, Latin, Spanish.
void config_setlyriclanguage(const char* language, const char* chars);
int config_readconfigfile();  // reads nothing, answers 0
// The output format text (at most 35 characters kept); "MRO" at start.
void config_setoutputformat(const char* format);

#endif
