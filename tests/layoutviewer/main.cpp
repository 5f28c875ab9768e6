// layoutviewer <type 1..9> <editor|preview|player> [client name] [--exe path]
//              [--shot file.png] [--after ms]
//
// Opens the layout form the way the programs do. --exe pretends the program lives at
// that path (its ini files and its data/ media folder are taken from beside it);
// --shot saves a picture of the form after --after milliseconds (default 1500) and
// closes it.
#include "application.h"
#include "dialogmainform.h"
#include "picture.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    RunPictureReaderIfAsked();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString shotFile;
    int afterMs = 1500;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--shot") && i + 1 < args.size())
            shotFile = args[++i];
        else if (a == QLatin1String("--after") && i + 1 < args.size())
            afterMs = args[++i].toInt();
        else if (a == QLatin1String("--exe") && i + 1 < args.size())
            Application::setExeName(args[++i]);
        else
            positional << a;
    }
    if (positional.size() < 2) {
        std::fprintf(stderr, "usage: layoutviewer <type 1..9> <editor|preview|player> [client name] "
                             "[--exe path] [--shot file.png] [--after ms]\n");
        return 2;
    }
    const int type = positional[0].toInt();
    const QString how = positional[1];
    const QString clientName = positional.value(2);
    std::uint8_t mode;
    if (how == QLatin1String("editor"))
        mode = 0;
    else if (how == QLatin1String("player"))
        mode = 1;
    else if (how == QLatin1String("preview"))
        mode = 2;
    else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(how));
        return 2;
    }
    CurrentDisplayType = type;

    if (!shotFile.isEmpty()) {
        QTimer::singleShot(afterMs, [shotFile] {
            if (!fmDisplaySetup)
                return;
            const QPixmap shot = fmDisplaySetup->grab();
            if (!shot.save(shotFile))
                std::fprintf(stderr, "cannot save %s\n", qPrintable(shotFile));
            std::printf("form %dx%d at (%d,%d), caption \"%s\"\n", fmDisplaySetup->width(), fmDisplaySetup->height(),
                        fmDisplaySetup->x(), fmDisplaySetup->y(), qPrintable(fmDisplaySetup->windowTitle()));
            fmDisplaySetup->Close();
        });
    }
    QTimer::singleShot(0, [mode, clientName] {
        Application::Guarded([&] {
            if (mode == 0)
                TfmDisplaySetup::ShowEditor(clientName);
            else
                TfmDisplaySetup::ShowPlayer(mode, clientName);
        });
        QCoreApplication::quit();
    });
    return app.exec();
}
