#pragma once

#include <QString>

// How exports name their files.

// A display's name or a data title as part of a file name: spaces become
// "_", "/" and "\" are removed.
QString exportNamePart(const QString& title);

// The trace's part of an exported file's name: the file name up to its
// first dot; a trace named "trace" or "traces" (any case) is named after
// its directory instead. Empty for an empty file name.
QString exportTracePart(const QString& traceFile);
