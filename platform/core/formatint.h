#pragma once
// The platform's format routine for a format with one integer argument: "%d" (also with
// an argument index "0:", "-", a width and a precision), "%u" and "%x" take the
// argument, "%%" gives a percent sign, every other character stays as written.
#include <QString>

// Throws Exception "Format '<format>' invalid or incompatible with argument" for a
// directive that does not fit one integer (a second directive, "%s", "%f", a lone "%").
QString FormatInteger(const QString& format, int value);
