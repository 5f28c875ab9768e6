#pragma once
// Replacing a whole file so that a crash or power cut leaves either the old or the new content,
// never a mixture: the bytes go to a temporary file in the same folder, are flushed to disk and
// the temporary file is renamed over the old one.
//
// The temporary file of "NAME" is "NAME.unfinished-" and six letters or digits, locked by its
// writer for as long as it writes. A program killed in the middle leaves it behind;
// RemoveReplaceLeftovers clears those of one file.
#include <QByteArray>
#include <QString>

// Throws Exception("Unable to write to " + path) when the file cannot be replaced (also when an
// existing file is read-only); the old file then stays as it was.
void ReplaceFileAtomically(const QString& path, const QByteArray& bytes);

// Removes what interrupted replaces of `path` left beside it: regular files named as their
// temporary files are that no writer holds any more. Nothing else is touched, and a failure
// to remove one is no error.
void RemoveReplaceLeftovers(const QString& path);
