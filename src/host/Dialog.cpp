/*
 * Keeps the dialog records and passes changes to them on to an installed display backend.
 * Functions given a dialog pointer look it up among the records first, so one already disposed of
 * is ignored and not followed. A modal run goes to the backend or, headless, takes its answer from
 * the item hits, then the scripted alert answers, then the default item. The state is shared by
 * the whole program and has no lock.
 */
#include "host/Dialog.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "host/Alert.h"

namespace host {
namespace {

DialogBackend* g_backend = nullptr;
std::vector<std::unique_ptr<Dialog>>& Records() {
  static std::vector<std::unique_ptr<Dialog>> records;
  return records;
}
std::deque<int> g_hits;
std::function<void(Dialog*, int)> g_hitHandler;
DialogKeyFilter g_keyFilter;

}  // namespace

Control* Dialog::MakeControl(ControlType type, const PortRect& bounds) {
  // Held by pointer, so a control's address stays good when the vector grows.
  controls.push_back(std::make_unique<Control>());
  Control* c = controls.back().get();
  c->type = type;
  c->bounds = bounds;
  c->owner = this;
  return c;
}

void SetDialogBackend(DialogBackend* backend) { g_backend = backend; }
DialogBackend* TheDialogBackend() { return g_backend; }

Dialog* NewDialogRecord() {
  Records().push_back(std::make_unique<Dialog>());
  return Records().back().get();
}

bool DialogExists(const Dialog* d) {
  if (!d) return false;
  for (const auto& r : Records())
    if (r.get() == d) return true;
  return false;
}

Dialog* DialogOfWindowId(int window) {
  if (window == 0) return nullptr;
  for (const auto& r : Records())
    if (r->window == window) return r.get();
  return nullptr;
}

void DisposeDialogRecord(Dialog* d) {
  if (!DialogExists(d)) return;
  // Told before the erase, while the record and its controls can still be read.
  if (g_backend) g_backend->Disposed(d);
  auto& records = Records();
  records.erase(std::remove_if(records.begin(), records.end(),
                               [d](const std::unique_ptr<Dialog>& r) { return r.get() == d; }),
                records.end());
}

void DialogChanged(Dialog* d, Control* c) {
  if (g_backend && DialogExists(d)) g_backend->Changed(d, c);
}

void ShowDialogRecord(Dialog* d, bool shown) {
  if (g_backend && DialogExists(d)) g_backend->Shown(d, shown);
}

void SetScriptedItemHits(std::vector<int> hits) { g_hits.assign(hits.begin(), hits.end()); }

namespace {
// A count and not a flag, since an alert may run inside a dialog: the depth goes 1, 2, then back
// to 1.
int g_modalDepth = 0;
}  // namespace

int ModalDepth() { return g_modalDepth; }
ModalScope::ModalScope() { ++g_modalDepth; }
ModalScope::~ModalScope() { --g_modalDepth; }

int RunDialogModal(Dialog* d) {
  if (!DialogExists(d)) return 0;
  ModalScope modal;
  if (g_backend) return g_backend->RunModal(d);
  int hit = d->defaultItem;
  // Item hits are used as they stand, but the queue shared with alerts is range-checked: for a
  // dialog of 3 items, an answer of 7 becomes the default item.
  if (!g_hits.empty()) {
    hit = g_hits.front();
    g_hits.pop_front();
  } else if (TakeScriptedAnswer(&hit)) {
    if (hit < 1 || hit > d->ItemCount()) hit = d->defaultItem;
  }
  // Headless runs are read from the log: the dialog and the item that ended
  // this round (never an edit item's text, which may be a password).
  std::fprintf(stderr, "modal dialog %d: item %d\n", d->id, hit);
  return hit;
}

void SetItemHitHandler(std::function<void(Dialog*, int)> handler) { g_hitHandler = std::move(handler); }
void ReportItemHit(Dialog* d, int item) {
  if (g_hitHandler && DialogExists(d)) g_hitHandler(d, item);
}

void SetDialogKeyFilter(DialogKeyFilter filter) { g_keyFilter = std::move(filter); }
bool FilterDialogKey(Dialog* d, int charCode, uint32_t modifiers, int* item) {
  return g_keyFilter && DialogExists(d) && g_keyFilter(d, charCode, modifiers, item);
}

namespace {
std::map<int, ListCellDrawer>& CellDrawers() {
  static std::map<int, ListCellDrawer> drawers;
  return drawers;
}
}  // namespace

void SetListCellDrawer(int listDefinition, ListCellDrawer drawer) {
  // An empty drawer is erased and not stored, so a drawer that is found can be called.
  if (drawer) CellDrawers()[listDefinition] = std::move(drawer);
  else CellDrawers().erase(listDefinition);
}

ListCellDrawer ListCellDrawerOf(int listDefinition) {
  // Uses find because [] would add an empty entry for each definition asked about. The caller gets
  // a copy, which outlasts a later replacement or removal.
  auto it = CellDrawers().find(listDefinition);
  return it == CellDrawers().end() ? ListCellDrawer() : it->second;
}

}  // namespace host
