// The server program: the main window runs the listener and the operator's work.
#include "Help.h"
#include "Logo.h"
#include "SvrMainForm.h"
#include "TerminationSignals.h"
#include "picture.h"

#include <QApplication>

namespace {

int ServerMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plakatix"));
    QuitOnTerminationSignals();
    // Closing the main window ends the program, also while it is hidden in the tray; no
    // other window's closing does.
    QApplication::setQuitOnLastWindowClosed(false);
    fmMain = new TfmMain;
    QObject::connect(fmMain, &TfmMain::Closed, &application, &QCoreApplication::quit);
    fmHelp = new TfmHelp;
    fmLogo = new TfmLogo;
    // Creating the main window can show a message (a listener that cannot start).
    if (!TerminationRequested())
        fmMain->show(); // returns once the splash has closed
    const int result = TerminationRequested() ? 0 : QApplication::exec();
    // The splash's destruction saves the interface language.
    delete fmLogo;
    fmLogo = nullptr;
    delete fmHelp;
    fmHelp = nullptr;
    delete fmMain;
    fmMain = nullptr;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Started again to read a picture file, the program reads it and ends here.
    RunPictureReaderIfAsked();
    return ServerMain(argc, argv);
}
