/*
 * Builds the names used by the layout store and finds the media file that a stored path points to.
 * Section names and keys are plain text built from their inputs. The program files and the media
 * folder all come from the executable's path. MediaFolderFile keeps only the name part of a stored
 * path, so any folder in it is dropped. It then prefers the exact file and falls back to the one
 * match that ignores letter case.
 */
#include "layoutstore.h"

#include "application.h"

#include <QDir>
#include <QFileInfo>

const QString DisplayParams = QStringLiteral("DisplayParams");

QString LayoutSectionName(const QString& clientName, int displayType)
{
    // Spaces are removed, so client "Main Hall" with type 3 gives "DisplayParams_MainHall_3".
    QString name = clientName;
    name.remove(QLatin1Char(' '));
    return DisplayParams + QLatin1Char('_') + name + QLatin1Char('_') + QString::number(displayType);
}

QString ImageKey(int n) { return QStringLiteral("Images_%1_FileName").arg(n); }
QString TextKey(int n) { return QStringLiteral("Edits_%1_Text").arg(n); }
QString VideoKey(int n) { return QStringLiteral("MediaPlayers_%1_FileName").arg(n); }

QString ProgramIniFileName() { return ChangeFileExt(Application::ExeName(), QStringLiteral(".ini")); }
QString LayoutFileName() { return ChangeFileExt(Application::ExeName(), QStringLiteral("_dat.ini")); }

QString MediaFolder() { return ExtractFilePath(Application::ExeName()) + QStringLiteral("data/"); }

QString DefaultPictureName(int n) { return MediaFolder() + QString::number(n + 1) + QStringLiteral(".bmp"); }
QString DefaultVideoName(int n) { return MediaFolder() + QString::number(n + 1) + QStringLiteral(".avi"); }

QString MediaNamePart(const QString& storedPath)
{
    // lastIndexOf gives -1 for a separator that is not there, so a path without any keeps last at
    // -1 and mid(0) returns it whole; "C:\media\2.avi" gives "2.avi".
    qsizetype last = -1;
    for (QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        last = qMax(last, storedPath.lastIndexOf(separator));
    return storedPath.mid(last + 1);
}

QString MediaFolderFile(const QString& storedPath)
{
    const QString name = MediaNamePart(storedPath);
    // These would name the folder itself or its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString folder = MediaFolder();
    const QString exact = folder + name;
    if (QFileInfo(exact).isFile())
        return exact;
    // Layouts are made where file names ignore letter case: "1.BMP" names data/1.bmp, as
    // long as exactly one file of the media folder answers to it.
    QString found;
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files) {
        if (file.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A second match makes the name ambiguous, so the exact path, which is no file, is
        // returned, just as when nothing matches.
        if (!found.isEmpty())
            return exact;
        found = file;
    }
    return found.isEmpty() ? exact : folder + found;
}
