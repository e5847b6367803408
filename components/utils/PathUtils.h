#pragma once

#include <QString>

namespace utils {

// Whether path is folder or lies below it, both taken as cleaned paths; an
// empty folder holds nothing.
bool isInsideFolder(const QString& path, const QString& folder);

} // namespace utils
