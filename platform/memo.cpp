#include "memo.h"

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // A display runs for months: keep the memo from growing without end.
    setMaximumBlockCount(10000);
}

void TMemo::Add(const QString& line) { appendPlainText(line); }

QStringList TMemo::Lines() const
{
    if (document()->isEmpty())
        return {};
    return toPlainText().split(QLatin1Char('\n'));
}

int TMemo::LineCount() const { return static_cast<int>(Lines().size()); }

void TMemo::Clear() { clear(); }
