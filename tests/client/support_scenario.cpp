/*
 * Run drives the steps that Step, Do and Idle append, from a 5 ms timer inside a local event loop.
 * A QTimer also fires inside any nested loop on the same thread, so steps keep running while the
 * client's modal player is open. The step index and the elapsed clock are shared by every tick,
 * and the first step to time out ends the run.
 */
#include "support_scenario.h"
#include "event_loop_wait.h"

#include "CliMainForm.h"
#include "dialogmainform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

TScenario& TScenario::Step(const QString& waitingFor, std::function<bool()> condition, std::function<void()> action)
{
    steps_.push_back({waitingFor, std::move(condition), std::move(action), 0});
    return *this;
}

TScenario& TScenario::Do(std::function<void()> action)
{
    steps_.push_back({QString(), {}, std::move(action), 0});
    return *this;
}

TScenario& TScenario::Idle(int milliseconds)
{
    steps_.push_back({QString(), {}, {}, milliseconds});
    return *this;
}

bool TScenario::Run(int stepTimeoutMs)
{
    failure_.clear();
    QEventLoop loop;
    QTimer poll;
    size_t index = 0;
    bool finished = false;
    QElapsedTimer sinceStep;
    sinceStep.start();

    auto finish = [&](const QString& failure) {
        finished = true;
        failure_ = failure;
        poll.stop();
        // Leave no player and no nested loop behind: no tick may reopen the player.
        if (CliMainForm::fmMain)
            CliMainForm::fmMain->Timer1->stop();
        if (fmDisplaySetup)
            fmDisplaySetup->Close();
        loop.quit();
    };
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (finished)
            return;
        while (index < steps_.size()) {
            Entry& step = steps_[index];
            if (step.idleMs > 0) {
                if (sinceStep.elapsed() < step.idleMs)
                    return;
            } else if (step.condition && !step.condition()) {
                if (sinceStep.elapsed() > stepTimeoutMs)
                    finish(QStringLiteral("timed out waiting for: ") + step.waitingFor);
                return;
            }
            // The index moves on and the clock restarts before the action runs. If the action
            // opens a nested loop, the handler runs again inside it and goes on from the next step
            // instead of repeating this one. The next step's time-out also counts from here.
            ++index;
            sinceStep.restart();
            if (step.action)
                step.action();
            if (finished)
                return;
        }
        finish(QString());
    });
    poll.start(5);
    loop.exec();
    return failure_.isEmpty();
}
