#pragma once
// The sample media of the source tree and variants of them made for a test.
#include <QByteArray>
#include <QFile>
#include <QString>

// resources/media/<name> of the source tree.
inline QString sampleMediaPath(const QString& name)
{
    return QStringLiteral(PLAKATIX_SOURCE_DIR "/resources/media/") + name;
}

// The sample AVI with the frame size of its main header and of its stream format set to
// 0, as some writers leave it: the size then shows only in the decoded frames. Empty when
// the sample cannot be read.
inline QByteArray aviWithoutFrameSize()
{
    QFile f(sampleMediaPath(QStringLiteral("1.avi")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    const qsizetype avih = bytes.indexOf("avih");
    const qsizetype strf = bytes.indexOf("strf");
    if (avih < 0 || strf < 0)
        return {};
    bytes.replace(avih + 8 + 32, 8, QByteArray(8, '\0')); // width and height of the main header
    bytes.replace(strf + 8 + 4, 8, QByteArray(8, '\0'));  // biWidth and biHeight
    return bytes;
}
