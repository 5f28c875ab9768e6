#pragma once
// A file-open dialog with the model of the programs: Execute() asks the operator for
// one existing file and returns whether one was confirmed; FileName() holds it.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner = nullptr);

    bool Execute(QWidget* parent = nullptr);
    QString FileName() const { return fileName_; }
    void setFileName(const QString& name) { fileName_ = name; }

    // Tests answer in place of the operator: the chooser returns the chosen path, or
    // nothing for a cancel. Pass {} to go back to the real dialog.
    using Chooser = std::function<std::optional<QString>(const TOpenDialog& dialog)>;
    static void setChooser(Chooser chooser);

private:
    QString fileName_;
};
