/*
 * Turns Windows shortcut values into Qt key sequences and sends each trigger of an action, by
 * shortcut or otherwise, through Execute.
 */
#include "action.h"

#include "application.h"

QKeySequence ShortCutToKeySequence(int shortCut)
{
    // The virtual-key codes of letters and digits equal their upper-case ASCII codes, which
    // Qt::Key shares, so 0x4053 is Ctrl+S.
    const int key = shortCut & 0xFF;
    if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')))
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortCut & 0x2000)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & 0x4000)
        modifiers |= Qt::ControlModifier;
    if (shortCut & 0x8000)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

TAction::TAction(const QString& caption, QObject* owner) : QAction(caption, owner)
{
    // Acts while the window that holds the action is the active one.
    setShortcutContext(Qt::WindowShortcut);
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

void TAction::setShortCut(int shortCut)
{
    // The raw value is kept even when the sequence is empty.
    shortCut_ = shortCut;
    setShortcut(ShortCutToKeySequence(shortCut));
}

void TAction::Execute()
{
    if (OnExecute)
        Application::Guarded([this] { OnExecute(this); });
}
