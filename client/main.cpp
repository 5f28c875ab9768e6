// The display client program: its main window connects to the server and shows the layouts
// the server sends in a full-screen player.
#include "CliMainForm.h"
#include "picture.h"

#include <QApplication>

namespace {

int ClientMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Client"));
    // Connecting happens while the window is created; it is shown once that has returned.
    CliMainForm::TfmMain window;
    window.show();
    return application.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Started again to read a picture file, the program reads it and ends here.
    RunPictureReaderIfAsked();
    return ClientMain(argc, argv);
}
