/*
 * Expands a format that has at most one integer directive. Ordinary characters are copied and "%%"
 * gives '%'. Each directive is parsed as an optional index, '-', width, precision and type, and
 * its text is then padded and appended. argumentUsed rejects a second directive unless that
 * directive names index 0, which resets it: with 255, "%0:d-%0:x" gives "255-FF".
 */
#include "formatint.h"

#include "exception.h"

QString FormatInteger(const QString& format, int value)
{
    auto invalid = [&] {
        return Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
    };
    QString out;
    bool argumentUsed = false;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            throw invalid();
        if (format[i] == u'%') {
            out += u'%';
            continue;
        }
        // Reads ASCII digits only. It returns -1 when there are none, and it throws once the value
        // passes 100000, so a width or precision stays well inside int.
        auto number = [&](qsizetype& at) {
            int v = -1;
            while (at < n && format[at].isDigit() && format[at].unicode() < 128) {
                v = (v < 0 ? 0 : v) * 10 + (format[at].unicode() - u'0');
                if (v > 100000)
                    throw invalid();
                ++at;
            }
            return v;
        };
        // [index ":"] ["-"] [width] ["." precision] type
        qsizetype at = i;
        int index = number(at);
        // Digits count as an index only when ':' follows them; otherwise the scan rewinds, so
        // "%5d" reads 5 as the width.
        if (index >= 0 && at < n && format[at] == u':') {
            if (index != 0)
                throw invalid();
            ++at;
            argumentUsed = false;
        } else {
            at = i;
        }
        bool leftJustify = false;
        if (at < n && format[at] == u'-') {
            leftJustify = true;
            ++at;
        }
        const int width = number(at);
        int precision = -1;
        if (at < n && format[at] == u'.') {
            ++at;
            // A '.' with no digits after it means precision 0.
            precision = std::max(0, number(at));
        }
        // Fails for a format that ends before its type letter, such as "%5", and for a second
        // directive that has no index.
        if (at >= n || argumentUsed)
            throw invalid();
        const QChar type = format[at].toLower();
        QString text;
        if (type == u'd') {
            // Widening to qint64 keeps the magnitude of INT_MIN. Precision pads the digits before
            // the sign goes on, so -5 with "%.3d" gives "-005".
            text = QString::number(qAbs(qint64(value)));
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            if (value < 0)
                text.prepend(u'-');
        } else if (type == u'u') {
            // The argument is reinterpreted as unsigned: -1 gives 4294967295 here, and FFFFFFFF
            // with "%x".
            text = QString::number(quint32(value));
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
        } else if (type == u'x') {
            text = QString::number(quint32(value), 16).toUpper();
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
        } else {
            throw invalid();
        }
        // The width counts the sign as well: 42 with "%5d" gives "   42", and with "%-5d" it gives
        // "42   ".
        if (width > text.size())
            text = leftJustify ? text + QString(width - text.size(), u' ') : QString(width - text.size(), u' ') + text;
        out += text;
        argumentUsed = true;
        // at points at the type letter, and the loop's increment steps past it.
        i = at;
    }
    return out;
}
