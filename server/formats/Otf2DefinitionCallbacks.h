#pragma once

#include <otf2/otf2.h>

// Installs the callbacks of every global definition record kind except
// String and Unknown (the frame's). Each runs the definition frame of its
// Otf2Data (the reader's user data) around the record's handler.
void registerDefinitionCallbacks(OTF2_GlobalDefReaderCallbacks* callbacks);

// Installs the DefMarker and Marker callbacks of the marker reader.
void registerMarkerCallbacks(OTF2_MarkerReaderCallbacks* callbacks);
