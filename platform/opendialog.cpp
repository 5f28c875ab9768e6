/*
 * Takes the file name from the chooser shared by every TOpenDialog when one is set, otherwise from
 * Qt's open-file dialog, where an empty name counts as a cancel.
 */
#include "opendialog.h"

#include <QFileDialog>

namespace {
TOpenDialog::Chooser& chooser()
{
    static TOpenDialog::Chooser instance;
    return instance;
}
} // namespace

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner) {}

void TOpenDialog::setChooser(Chooser c) { chooser() = std::move(c); }

bool TOpenDialog::Execute(QWidget* parent)
{
    std::optional<QString> chosen;
    if (chooser()) {
        chosen = chooser()(*this);
    } else {
        const QString name = QFileDialog::getOpenFileName(parent, QString(), QString(), QString());
        if (!name.isEmpty())
            chosen = name;
    }
    // A cancel keeps the previous file name.
    if (!chosen)
        return false;
    fileName_ = *chosen;
    return true;
}
