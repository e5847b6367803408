#pragma once

namespace Formats {

// Registers the factory of every trace reader of this library with the
// worker's reader registry, so that workers open traces of these formats by
// their file names. Called once at start-up, before any worker opens a
// trace; a second call changes nothing.
void registerTraceFormats();

} // namespace Formats
