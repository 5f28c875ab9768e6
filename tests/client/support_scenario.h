#pragma once
// Drives a client test as a list of steps that run from a polling timer, so that the test
// goes on while the client's modal player runs its own event loop: every step waits for its
// condition, then acts. At the end (or when a step waits too long) the display timer is
// stopped and an open player is closed, so that the test leaves no nested loop behind.
#include "event_loop_wait.h"

#include <QString>

#include <functional>
#include <vector>

class TScenario {
public:
    // Waits until the condition holds, then runs the action.
    TScenario& Step(const QString& waitingFor, std::function<bool()> condition, std::function<void()> action = {});
    // Runs the action at once when the step is reached.
    TScenario& Do(std::function<void()> action);
    // Lets the event loops run for the given time (to show that something does not happen).
    TScenario& Idle(int milliseconds);

    // Runs the steps; true when every step was reached within the step time-out. On a
    // time-out, Failure() names the step that waited in vain.
    bool Run(int stepTimeoutMs = 20000);
    const QString& Failure() const { return failure_; }

private:
    struct Entry {
        QString waitingFor;
        std::function<bool()> condition;
        std::function<void()> action;
        int idleMs = 0;
    };
    std::vector<Entry> steps_;
    QString failure_;
};
