#pragma once
// The log memo of a main window: a read-only multi-line text to which lines are appended.
#include <QPlainTextEdit>
#include <QStringList>

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // Appends one line at the end (Lines.Add).
    void Add(const QString& line);
    QStringList Lines() const;
    int LineCount() const;
    void Clear();
};
