#include "picture.h"

#include "exception.h"

QImage LoadPictureFromFile(const QString& fileName)
{
    throw Exception(QStringLiteral("Cannot load picture %1").arg(fileName));
}
