// Modal alerts: the program's stop, caution and note alerts.
//
// With a display the window layer installs a backend that shows a real
// dialog. Headless, each alert is written to standard error as
// "stop alert 132: text" (caution and note alerts alike) and answered from
// the scripted answers, one per alert in order, or by its default button once
// they run out. The scripted answers come from SetScriptedAnswers or, at
// first use, from the environment variable TALLOWMERE_ALERT_ANSWERS
// ("2,1,1": item numbers).
//
// Alerts belong to the main thread: RunAlert on a worker hands the alert to
// the main thread's queue and waits there for the answer.
#ifndef TALLOWMERE_HOST_ALERT_H
#define TALLOWMERE_HOST_ALERT_H

#include <functional>
#include <string>
#include <vector>

namespace host {

enum class AlertKind { Stop, Caution, Note };

struct AlertRequest {
  int id = 0;                        // the alert's resource number; 0 for the note alert
  AlertKind kind = AlertKind::Stop;
  std::string text;                  // UTF-8
  std::vector<std::string> buttons;  // item 1 first; empty means one OK button
  int defaultItem = 1;               // Return and Enter
  int cancelItem = 0;                // Escape and Command-period; 0 for none
};

// Shows the alert and answers the item chosen (1 = the first button). An
// answer outside the alert's items counts as its default item.
int RunAlert(const AlertRequest& request);

// The display layer's dialog; null goes back to the headless form.
using AlertBackend = std::function<int(const AlertRequest&)>;
void SetAlertBackend(AlertBackend backend);

// Headless answers, used in order; they replace any left over.
void SetScriptedAnswers(std::vector<int> answers);
// The same from a text such as "1,2,2"; false (and nothing changed) when the
// text is not a list of positive numbers.
bool SetScriptedAnswersFromText(const std::string& text);
// Answers not yet used.
size_t ScriptedAnswersLeft();
// Takes the next scripted answer for a headless modal dialog (the same
// queue, environment included); false when none is left.
bool TakeScriptedAnswer(int* item);

// Run on the main thread just before and just after every alert (ending a
// drag, telling the front window it is deactivated, the arrow pointer ...).
void SetAlertHooks(std::function<void()> before, std::function<void()> after);

// Sees every alert and its answer (tests, a transcript). Null removes it.
using AlertObserver = std::function<void(const AlertRequest&, int answer)>;
void SetAlertObserver(AlertObserver observer);

}  // namespace host

#endif
