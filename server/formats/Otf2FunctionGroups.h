#pragma once

#include <string>

class Otf2Data;

// The directory of a trace file name, with '/' and '\' as separators: the
// text before the last run of separators, the separator alone for a file in
// the root, "." without any separator.
std::string archiveDirectory(const std::string& traceFileName);

// Looks for a function grouping file beside the archive and, when one yields
// groups, makes it decide the groups of the regions defined afterwards. A
// file without groups is reported (master only) and the next one is tried.
void loadFunctionGroupFiles(Otf2Data& data);
