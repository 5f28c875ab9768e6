#pragma once
// Named actions with keyboard shortcuts that act while their window is active.
#include <QAction>
#include <QKeySequence>

#include <functional>

// A Windows shortcut value (scShift $2000, scCtrl $4000, scAlt $8000 plus the virtual
// key code in the low byte) as a key sequence; letters and digits only, which is what
// the programs use. An empty sequence for anything else.
QKeySequence ShortCutToKeySequence(int shortCut);

class TAction : public QAction {
    Q_OBJECT
public:
    TAction(const QString& caption, QObject* owner);
    int ShortCut() const { return shortCut_; }
    void setShortCut(int shortCut);
    // Runs OnExecute inside the default error handler's guard.
    void Execute();
    std::function<void(QObject* sender)> OnExecute;

private:
    int shortCut_ = 0;
};
