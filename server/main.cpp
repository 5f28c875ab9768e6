// The server program: the main window runs the listener and the operator's work.
#include "SvrMainForm.h"
#include "TerminationSignals.h"

#include <QApplication>

namespace {

int ServerMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plakatix"));
    QuitOnTerminationSignals();
    // Closing the main window ends the program.
    fmMain = new TfmMain;
    fmMain->show();
    const int result = QApplication::exec();
    delete fmMain;
    fmMain = nullptr;
    return result;
}

} // namespace

int main(int argc, char** argv) { return ServerMain(argc, argv); }
