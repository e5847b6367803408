#pragma once

#include <QString>
#include <QVariant>

// Indented, human-readable text of a value, nested maps and lists included, for diagnostics. `indent` is the
// nesting depth of the value (0 at the top); the text always ends with a line feed.
QString prettyPrintQVariant(const QVariant& value, int indent);
