#pragma once

#include <string>

// Checks an OTF2 anchor file before the library reads it. The library takes
// the counts in the anchor file as they are and allocates arrays of that
// size, so a damaged count can ask for gigabytes before it fails. Here every
// string and count must fit in the bytes of the file.
//
// Throws Ctp::Error 3 (TraceOpenFailed) with a sentence naming the file and
// the fault when the file cannot be read or its contents do not fit.
void checkOtf2AnchorFile(const std::string& anchorFile);
