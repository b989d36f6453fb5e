/*
 * Raises modal alerts and answers each with an item number, from an installed backend or, without
 * one, from a queue of scripted answers. An alert raised on a worker is carried to the main
 * thread, where the hooks, the backend or headless answer, and the observer run in turn. One lock
 * guards the queue and the callbacks; the callbacks are copied out and run with it released. The
 * environment fills the queue at most once, at the first take or count, unless a list was set
 * before.
 */
#include "host/Alert.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "host/Dialog.h"
#include "host/EventQueue.h"
#include "host/Thread.h"

namespace host {
namespace {

struct AlertState {
  std::mutex lock;
  bool envRead = false;
  std::deque<int> answers;
  AlertBackend backend;
  AlertObserver observer;
  std::function<void()> before, after;
};

AlertState& State() {
  static AlertState* s = new AlertState;  // workers may raise alerts during exit
  return *s;
}

// Commas and spaces separate in any number, so "2,,1 3" gives 2, 1, 3, and a text of separators
// alone gives an empty list that counts as good. `out` is written only after the whole text has
// parsed.
bool ParseAnswers(const std::string& text, std::deque<int>* out) {
  std::deque<int> parsed;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ',' || text[i] == ' ') {
      ++i;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return false;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      // Checked at each digit, so a long run of digits is refused before the value can overflow:
      // 1000 passes, 1001 does not.
      if (value > 1000) return false;
      ++i;
    }
    if (value < 1) return false;
    parsed.push_back(int(value));
  }
  *out = std::move(parsed);
  return true;
}

// Caller holds the lock.
void ReadEnvironmentOnce(AlertState& s) {
  if (s.envRead) return;
  // Set before the parse, so a malformed variable is reported once and not at each alert.
  s.envRead = true;
  const char* env = std::getenv("TALLOWMERE_ALERT_ANSWERS");
  if (env && *env && !ParseAnswers(env, &s.answers))
    std::fprintf(stderr, "TALLOWMERE_ALERT_ANSWERS is not a list of item numbers: %s\n", env);
}

const char* KindWord(AlertKind kind) {
  switch (kind) {
    case AlertKind::Stop: return "stop";
    case AlertKind::Caution: return "caution";
    case AlertKind::Note: return "note";
  }
  return "stop";
}

int ItemCount(const AlertRequest& r) { return r.buttons.empty() ? 1 : int(r.buttons.size()); }

int Headless(const AlertRequest& r) {
  AlertState& s = State();
  int answer = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ReadEnvironmentOnce(s);
    if (!s.answers.empty()) {
      answer = s.answers.front();
      s.answers.pop_front();
    }
  }
  // Catches both the 0 of an empty queue and a number past the last button; an answer out of range
  // has still been used up.
  if (answer < 1 || answer > ItemCount(r)) answer = r.defaultItem;
  if (r.id > 0)
    std::fprintf(stderr, "%s alert %d: %s\n", KindWord(r.kind), r.id, r.text.c_str());
  else
    std::fprintf(stderr, "%s alert: %s\n", KindWord(r.kind), r.text.c_str());
  if (ItemCount(r) > 1) std::fprintf(stderr, "  answered %d\n", answer);
  return answer;
}

int RunOnThisThread(const AlertRequest& r) {
  ModalScope modal;
  AlertState& s = State();
  AlertBackend backend;
  AlertObserver observer;
  std::function<void()> before, after;
  {
    // Copied under the lock and called outside it: Headless takes the same non-recursive lock, and
    // a callback may call the setters here.
    std::lock_guard<std::mutex> guard(s.lock);
    backend = s.backend;
    observer = s.observer;
    before = s.before;
    after = s.after;
  }
  if (before) before();
  int answer = backend ? backend(r) : Headless(r);
  if (answer < 1 || answer > ItemCount(r)) answer = r.defaultItem;
  if (after) after();
  if (observer) observer(r, answer);
  return answer;
}

}  // namespace

bool TakeScriptedAnswer(int* item) {
  AlertState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  ReadEnvironmentOnce(s);
  if (s.answers.empty()) return false;
  if (item) *item = s.answers.front();
  s.answers.pop_front();
  return true;
}

int RunAlert(const AlertRequest& request) {
  if (IsMainThread()) return RunOnThisThread(request);
  int answer = request.defaultItem;
  // The lambda refers to this frame's locals, so it relies on the call waiting until the alert is
  // answered.
  RunOnMainAndWait([&] { answer = RunOnThisThread(request); });
  return answer;
}

void SetAlertBackend(AlertBackend backend) {
  // An alert already running keeps the backend it copied; the new one serves later alerts.
  std::lock_guard<std::mutex> guard(State().lock);
  State().backend = std::move(backend);
}

void SetScriptedAnswers(std::vector<int> answers) {
  AlertState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.envRead = true;  // an explicit list wins over the environment
  s.answers.assign(answers.begin(), answers.end());
}

bool SetScriptedAnswersFromText(const std::string& text) {
  std::deque<int> parsed;
  if (!ParseAnswers(text, &parsed)) return false;
  AlertState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Reached only after a good parse, so a refused text leaves the environment still to be read.
  s.envRead = true;
  s.answers = std::move(parsed);
  return true;
}

size_t ScriptedAnswersLeft() {
  AlertState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  ReadEnvironmentOnce(s);
  return s.answers.size();
}

void SetAlertHooks(std::function<void()> before, std::function<void()> after) {
  AlertState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.before = std::move(before);
  s.after = std::move(after);
}

void SetAlertObserver(AlertObserver observer) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().observer = std::move(observer);
}

}  // namespace host
