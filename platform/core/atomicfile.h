#pragma once
// Replacing a whole file so that a crash or power cut leaves either the old or the new content,
// never a mixture: the bytes go to a temporary file in the same folder, are flushed to disk and
// the temporary file is renamed over the old one.
#include <QByteArray>
#include <QString>

// Throws Exception("Unable to write to " + path) when the file cannot be replaced (also when an
// existing file is read-only); the old file then stays as it was.
void ReplaceFileAtomically(const QString& path, const QByteArray& bytes);
