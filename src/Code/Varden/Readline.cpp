// readline: the passes over one line of text.
#include <climits>
#include <cstring>

#include "Code/Varden/Candlist.h"
#include "Code/Varden/Environ.h"
#include "Code/Varden/Findcuts.h"
#include "Code/Varden/Heapmem.h"
#include "Code/Varden/Intmath.h"
#include "Code/Varden/Lineim.h"
#include "Code/Varden/Ocrmisc.h"
#include "Code/Varden/Ocrtext.h"
#include "Code/Varden/Posnscal.h"
#include "Code/Varden/Segpaths.h"
#include "Code/Varden/Segspell.h"
#include "Code/Varden/Spell.h"
#include "Code/Varden/Tclassif.h"
#include "Code/Varden/Textlref.h"

namespace {

// Reads one line of text in two passes and fills a readlinerec with its words. The caller first
// packs the bitmap into vertical runs with readline_makelineim; the first pass then joins
// fragments into letters, gathers their candidates and groups the letters into words. From that
// result come the en width and new cost multipliers, with which the second pass scores the words
// and re-cuts the doubtful ones before they are stored. Both passes share the path sets,
// multipliers and measures below, so one line is read at a time, after readline_setup.
enum { MAXWORDS = 100 };

lineimrec lineim = {0, 0, 0, nullptr};
int* lineimhproj = nullptr;
// experimentsegs keeps the trial cut of the first pass, which setwidthgapcutcosts measures again
// once the en width is known.
pathset lettersegs{}, experimentsegs{}, monolettersegs{}, wordsegs{}, badwordsegs{};
// Entry w belongs to span w of wordsegs.paths[0]; an entry whose letters stay 0 is left out of the
// output.
spelledwordrec spelledwords[MAXWORDS];
fraglineinfo fraginfo{0, 0, 0, 4};
int averawdistforline = 0;
int lettergapcostmul = 2560, lettercutcostmul = 1024;
int bwlettergapcostmul = 2560, bwlettercutcostmul = 1024;
// Width limits held as en width times 1024ths, so bwwidthcost compares them with w * 1024 and
// needs no division.
int bwwids[7];
int enwidth = 1;
int havesets = 0;

// Widths are in 1024ths of the text scale; the cost is 0 at 600 and climbs on both sides. The
// slight costs are a tenth of these, so gaps and cuts weigh more against width in the trial cut.
const int kLetterWids[6] = {0, 100, 600, 960, 1200, 3000};
const int kLetterWidCosts[6] = {4000, 500, 0, 500, 4000, 40000};
const int kSlightWidCosts[6] = {400, 50, 0, 50, 400, 4000};
const int kBwWidCosts[7] = {3000, 500, 0, 0, 0, 200, 5000};

// The fallback of 4 keeps the divisions by the scale defined when the line gives none.
int scale() { return fraginfo.textscale > 0 ? fraginfo.textscale : 4; }


// Box of the fragments [first, end).
void fragbox(int first, int end, int* top, int* bottom, int* left, int* right) {
  *top = INT_MAX;
  *bottom = INT_MIN;
  *left = INT_MAX;
  *right = INT_MIN;
  // An empty range leaves INT_MAX and INT_MIN in the box, and a width or height taken from it
  // would overflow, so callers need first < end.
  for (int q = first; q < end; ++q) {
    const fragrec* f = findcuts_frag(q);
    if (f->top < *top) *top = f->top;
    if (f->bottom > *bottom) *bottom = f->bottom;
    if (f->left < *left) *left = f->left;
    if (f->right > *right) *right = f->right;
  }
}

// Makes a trial cut and sets the multipliers from the mean letter width c, in 1024ths of the text
// scale. Narrow letters make gaps cheaper to bridge: c = 225 gives 1280. Wide ones make cuts
// cheaper: c = 675 gives 512, and the floor of 256 holds from about 788 up.
void findinitialgapcutcosts() {
  lettergapcostmul = 2560;
  lettercutcostmul = 1024;
  lettersg_fillshapesarray(slightwidthcost, lettercutcost, lettergapcost);
  lettersg_findseg(&experimentsegs);
  if (experimentsegs.nofpaths == 0) return;
  const segpath& p = experimentsegs.paths[0];
  int64_t W = 0;
  int n = 0;
  for (int l = 0; l < p.nofspans; ++l) {
    int t, b, le, r;
    fragbox(p.boundaries[l], p.boundaries[l + 1], &t, &b, &le, &r);
    // Spans no taller than a quarter of the text scale stay out of the mean, so small marks do not
    // pull it down.
    if (b - t > scale() / 4) {
      W += r - le;
      ++n;
    }
  }
  if (n == 0) return;
  const int c = int(W * 1024 / (int64_t(scale()) * n));
  if (c < 450) lettergapcostmul = 2560 * c / 450;
  if (c > 450) {
    const int m = (900 - c) * 1024 / 450;
    lettercutcostmul = m > 256 ? m : 256;
  }
}

void firstpass(readlinerec*) {
  tm_insist(candlist_init() == 0);
  candlist_setrawtorelmap(9);
  heapmem_free(&lineimhproj);
  heapmem_zalloc(&lineimhproj, 4 * (lineim.width > 0 ? lineim.width : 1));
  fraginfo = findcuts_findfrags(FINDCUTS_MAXFRAGS);
  lettersegs.nofpaths = 0;
  experimentsegs.nofpaths = 0;
  wordsegs.nofpaths = 0;
  averawdistforline = 0;
  // With no fragments the path counts stay 0, which readline_readline takes as a line without
  // words.
  if (fraginfo.noffrags == 0) {
    heapmem_free(&lineimhproj);
    return;
  }
  lettersg_setupshapesarray();
  // This must come before the next fill, because lettercutcost and lettergapcost read the
  // multipliers it sets.
  findinitialgapcutcosts();
  environ_mtask();
  lettersg_fillshapesarray(letterwidthcost, lettercutcost, lettergapcost);
  lettersg_findseg(&lettersegs);
  if (lettersegs.nofpaths > 0) {
    const segpath* p = &lettersegs.paths[0];
    int diffs[CANDLIST_MAXLISTS];
    int n = 0;
    for (int l = 0; l < p->nofspans; ++l) {
      candlist_insert(p, l);
      const candlistrec* list = candlist_search(p, l);
      // The list may be missing or empty even after the insert, so such letters are left out of
      // the mean distance.
      if (list != nullptr && list->count > 0 && n < CANDLIST_MAXLISTS) diffs[n++] = list->rawdist[0] - list->mindist[0];
    }
    averawdistforline = readline_meandistance(diffs, n);
    environ_mtask();
    // The weeding votes with the candidates inserted above, and the word search after it needs the
    // en width it finds.
    posnscal_weedout(p, scale());
    wordseg_findbest(&wordsegs, p, 1);
  }
  heapmem_free(&lineimhproj);
}

// Repeats the width measurement on the trial cut, now against the en width and counting spans
// taller than half the capital height. A mean width of 800/1024 en gives r = 1024 and leaves both
// multipliers alone; narrower letters cheapen gaps, wider ones cheapen cuts.
void setwidthgapcutcosts() {
  const int E = enwidth;
  const int pts[7] = {60, 160, 400, 800, 1350, 1950, 2250};
  for (int k = 0; k < 7; ++k) bwwids[k] = E * pts[k];
  bwlettergapcostmul = 2560;
  bwlettercutcostmul = 1024;
  if (experimentsegs.nofpaths == 0) return;
  const segpath& p = experimentsegs.paths[0];
  const int half = posnscal_getaBht() / 2;
  int64_t W = 0;
  int n = 0;
  for (int l = 0; l < p.nofspans; ++l) {
    int t, b, le, r;
    fragbox(p.boundaries[l], p.boundaries[l + 1], &t, &b, &le, &r);
    if (b - t > half) {
      W += r - le;
      ++n;
    }
  }
  if (n == 0) return;
  const int r = int((W * 1024 / (int64_t(E) * n)) * 1024 / 800);
  static const int gaplwids[4] = {0, 512, 896, 1024}, gapmuls[4] = {100, 100, 900, 1024};
  static const int cutlwids[4] = {1024, 1280, 1536, 1792}, cutmuls[4] = {1024, 800, 200, 100};
  if (r < 1024) bwlettergapcostmul = bwlettergapcostmul * piecewiselinear(gaplwids, gapmuls, 4, r) / 1024;
  if (r > 1024) bwlettercutcostmul = bwlettercutcostmul * piecewiselinear(cutlwids, cutmuls, 4, r) / 1024;
}

// Letter and word boundaries are both fragment numbers, so one forward walk over the letters
// shares them out among the words. A bad-segmentation cost above 300 sends the word to be cut
// again, which may replace its record.
void retrybadwords(readlinerec* line, int mode) {
  line->capheight = posnscal_getaBht();
  const segpath& lp = lettersegs.paths[0];
  const segpath& wp = wordsegs.paths[0];
  int letter = 0;
  for (int w = 0; w < wp.nofspans && w < MAXWORDS; ++w) {
    const int end = wp.boundaries[w + 1];
    const int first = letter;
    while (letter < lp.nofspans && lp.boundaries[letter] < end) ++letter;
    if (letter == first) continue;
    spelledwordrec& rec = spelledwords[w];
    segspell_probbadseg(&lp, first, letter, 100, &rec, mode);
    if (rec.badsegcost > 300)
      badwords_retry(&badwordsegs, &rec, bwwidthcost, bwcutcost, bwgapcost, candlist_rawtorel(averawdistforline),
                     mode);
    environ_mtask();
  }
}

void recordwordinfo(readwordrec* out, const spelledwordrec& r) {
  std::memset(out, 0, sizeof *out);
  if (r.letters <= 0) return;
  // A long word may count more letters than it has stored boundaries; the cap keeps boundaries[nb]
  // inside the array.
  const int nb = r.letters < SEGSPELL_MAXBOUNDS - 1 ? r.letters : SEGSPELL_MAXBOUNDS - 1;
  fragbox(r.boundaries[0], r.boundaries[nb], &out->top, &out->bottom, &out->left, &out->right);
  const int mid = (findcuts_frag(r.boundaries[0])->left + findcuts_frag(r.boundaries[nb] - 1)->right) / 2;
  out->baseline = posnscal_getabot(mid);
  // Cost per letter, in tenths: recognition 900 plus spelling 300 over 4 letters gives 30.
  out->cost = int((int64_t(r.recogcost) + r.spellcost) / (10 * r.letters));
  std::memcpy(out->text, r.text, SEGSPELL_MAXTEXT);
  out->text[SEGSPELL_MAXTEXT] = 0;
  tclassifwordletter letters[SEGSPELL_MAXBOUNDS];
  int n = 0;
  // The mask keeps character codes in 0..255 where char is signed.
  for (int l = 0; l < nb && r.text[l] != 0; ++l) letters[n++] = {r.boundaries[l], r.boundaries[l + 1], r.text[l] & 255};
  tclassif_wordstylecosts(letters, n, out->stylecosts);
}

void storewordsinline(readlinerec* line) {
  const segpath& wp = wordsegs.paths[0];
  const int n = wp.nofspans < MAXWORDS ? wp.nofspans : MAXWORDS;
  line->nofwords = 0;
  heapmem_free(&line->words);
  if (n == 0) return;
  heapmem_zalloc(&line->words, int(sizeof(readwordrec)) * n);
  int k = 0;
  for (int w = 0; w < n; ++w)
    if (spelledwords[w].letters > 0) recordwordinfo(&line->words[k++], spelledwords[w]);
  // Words without letters are skipped, so this count can be lower than the number of records
  // allocated.
  line->nofwords = k;
}

}  // namespace

lineimrec* readline_lineim() { return &lineim; }

int letterwidthcost(int w) {
  return piecewiselinear(kLetterWids, kLetterWidCosts, 6, int(int64_t(w) * 1024 / scale()));
}
int slightwidthcost(int w) {
  return piecewiselinear(kLetterWids, kSlightWidCosts, 6, int(int64_t(w) * 1024 / scale()));
}
// A gap costs its share of the text scale plus a fixed tenth of the multiplier. At scale 40 and
// multiplier 2560, a gap of 4 costs 256 + 256 = 512.
int lettergapcost(int g) {
  if (g <= 0) return 0;
  return int(int64_t(g) * lettergapcostmul / scale() + lettergapcostmul / 10);
}
int lettercutcost(int c) { return int(int64_t(c > 0 ? c : 0) * lettercutcostmul / 1024); }
// Widths outside the limits get a flat high cost. With an en width of 10 the upper limit is 22500,
// so width 21 (21504) is still interpolated and width 22 (22528) costs 50000.
int bwwidthcost(int w) {
  const int64_t x = int64_t(w) * 1024;
  if (x < bwwids[0]) return 30000;
  if (x > bwwids[6]) return 50000;
  return piecewiselinear(bwwids, kBwWidCosts, 7, int(x));
}
int bwgapcost(int g) {
  const int E = enwidth > 0 ? enwidth : 1;
  return int(int64_t(g) * bwlettergapcostmul / E + (g > 0 ? bwlettergapcostmul / 10 : 0));
}
int bwcutcost(int c) { return int(int64_t(c > 0 ? c : 0) * bwlettercutcostmul / 1024); }

int readline_lettergapcostmul() { return lettergapcostmul; }
int readline_lettercutcostmul() { return lettercutcostmul; }
int readline_averawdist() { return averawdistforline; }
int readline_enwidth() { return enwidth; }
const pathset* readline_letterpath() { return &lettersegs; }

// A harmonic mean, so small distances dominate, with an extra term of 333 that acts like one more
// distance of about 300. No distances give 300; a single 100 gives (333 + 1000) / 2 = 666, hence
// 150. Values below 1 count as 1.
int readline_meandistance(const int* diffs, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += 100000 / (diffs[i] > 0 ? diffs[i] : 1);
  int64_t mean = (333 + sum) / (1 + n);
  if (mean < 1) mean = 1;
  return int(100000 / mean);
}

const char* readline_init(const char* language) {
  ocrmisc_init();
  if (const char* tag = textlref_init()) return tag;
  return spell_init(language);
}

const char* readline_setup() {
  if (const char* tag = textlref_setup()) return tag;
  segpaths_setupset(&lettersegs, 300, 1);
  segpaths_setupset(&experimentsegs, 300, 1);
  segpaths_setupset(&monolettersegs, 300, 100);
  segpaths_setupset(&wordsegs, 100, 1);
  segpaths_setupset(&badwordsegs, 32, 400);
  // Through these hooks the candidate code calls back for letter images and line measures.
  candlist_sethooks(readline_makeletterimage, posnscal_setupforline, posnscal_addpdists);
  havesets = 1;
  return nullptr;
}

void readline_makelineim(const uint32_t* bits, int wordsperrow, int w, int h) {
  readline_freelineim();
  lineim.width = w > 0 ? w : 0;
  lineim.height = h > 0 ? h : 0;
  if (lineim.width == 0 || lineim.height == 0) return;
  // Bit 0 of a word is its leftmost pixel.
  auto px = [&](int r, int c) { return (bits[size_t(r) * wordsperrow + c / 32] >> (c % 32)) & 1u; };
  int n = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (px(r, c) && (r == 0 || !px(r - 1, c))) ++n;
  lineim.nofruns = 0;
  if (n == 0) return;
  heapmem_zalloc(&lineim.runs, int(sizeof(linerun)) * n);
  // Column by column, top down: already in the order the reader wants.
  for (int c = 0; c < w; ++c)
    for (int r = 0; r < h; ++r) {
      if (!px(r, c) || (r > 0 && px(r - 1, c))) continue;
      int e = r + 1;
      while (e < h && px(e, c)) ++e;
      // The end row is exclusive: black rows 2 to 4 are stored as 2 and 5.
      lineim.runs[lineim.nofruns++] = {c, r, e, 0, 0};
      r = e - 1;
    }
}

void readline_freelineim() {
  heapmem_free(&lineim.runs);
  lineim.nofruns = 0;
  lineim.width = 0;
  lineim.height = 0;
}

// Draws the letter from the runs of the current line image, one byte a pixel, with rows packed at
// the box width w. A letter too large for the buffer gets its box but no image.
void readline_makeletterimage(const segpath* path, int letter, letterimagerec* out) {
  tm_insist(path != nullptr && letter >= 0 && letter < path->nofspans);
  const int first = path->boundaries[letter], end = path->boundaries[letter + 1];
  fragbox(first, end, &out->top, &out->bottom, &out->left, &out->right);
  const int w = out->right - out->left, h = out->bottom - out->top;
  if (h >= LETTERIM_MAXH || w >= LETTERIM_MAXW) return;
  std::memset(out->image, 0, size_t(w) * h);
  for (int q = first; q < end; ++q) {
    const fragrec* f = findcuts_frag(q);
    for (int r = f->firstrun; r < f->endrun; ++r) {
      const linerun& run = lineim.runs[r];
      // The run range of a fragment can hold runs of other fragments, which must not be drawn into
      // this letter.
      if (run.frag != f->number) continue;
      for (int y = run.top; y < run.end; ++y) out->image[(y - out->top) * w + (run.column - out->left)] = 1;
    }
  }
}

void readline_readline(readlinerec* line, int mode) {
  tm_insist(havesets);
  line->nofwords = 0;
  line->capheight = 0;
  enwidth = 0;
  firstpass(line);
  environ_mtask();
  if (lettersegs.nofpaths == 0 || wordsegs.nofpaths == 0) {
    lettersg_linedone();
    posnscal_linedone();
    candlist_tidyup();
    return;
  }
  enwidth = posnscal_enwidth();
  if (enwidth < 1) enwidth = 1;
  setwidthgapcutcosts();
  // The letter table can go now, but the line measures and candidates are still needed until the
  // words are stored.
  lettersg_linedone();
  environ_mtask();
  // Clears the last line's records, since words without letters are recognised by a zero letter
  // count.
  std::memset(spelledwords, 0, sizeof spelledwords);
  retrybadwords(line, mode);
  storewordsinline(line);
  posnscal_linedone();
  candlist_tidyup();
}

void readline_tidyup() {
  readline_freelineim();
  heapmem_free(&lineimhproj);
  segpaths_freeset(&lettersegs);
  segpaths_freeset(&experimentsegs);
  segpaths_freeset(&monolettersegs);
  segpaths_freeset(&wordsegs);
  segpaths_freeset(&badwordsegs);
  candlist_sethooks(nullptr, nullptr, nullptr);
  textlref_tidyup();
  spell_tidyup();
  // From here readline_readline fails its check until readline_setup has run again.
  havesets = 0;
  fraginfo = {0, 0, 0, 4};
  averawdistforline = 0;
}
