#pragma once

#include "settings/AttributeNameIds.h"

#include "utils/CompressedSet.h"

#include <QStringList>

class ContextData;

// I/O requests select handles, while filters and custom metrics name files:
// by path, or by the values of the files' attributes. A handle belongs to
// the file that IOHandleFiles gives it.

// The handles of the files with one of these paths. The empty path also
// stands for handles whose file the trace does not define.
CompressedSet<int> handleIdsFromFileNames(const QStringList& fileNames, const ContextData& context);

// The handles whose file carries a chosen value of a chosen string
// attribute. Attributes and values count only where the trace still has
// them under the chosen names; a value id the trace has no text for counts
// when its chosen name is empty.
CompressedSet<int> handleIdsFromFileAttributes(const AttributeNameIds& attributes, const ContextData& context);
