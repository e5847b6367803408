#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Boss {

// The directories whose contents the file requests may reach. Clients name
// paths on the server's host; every such path is resolved with symbolic
// links followed and served only when it lies in one of these roots, so
// neither ".." nor a link can lead out of them. A path outside answers as a
// missing file would, so that nothing is learnt about it.
//
// One setting for the process: the internal server keeps the default (the
// home directory of the user the server runs as); the stand-alone server
// sets the roots from its command line before it serves. Roots that were
// set confine the opening of traces as well.
class FileRoots {
public:
    // Replaces the roots. Each is made canonical now; roots that do not
    // resolve are dropped (no roots: nothing is served).
    static void set(const std::vector<std::filesystem::path>& roots);
    // Whether set() was called. The internal server's client runs as the
    // server's user and may open a trace anywhere it can read.
    static bool confinesTraceOpens();
    // The canonical roots in force.
    static std::vector<std::filesystem::path> roots();
    // The home directory of the process's user ("/" when it has none).
    static std::filesystem::path defaultRoot();

    // The canonical form of an existing path inside a root; none when the
    // path does not resolve (missing, a link loop, no search permission) or
    // leads outside every root. A relative path is taken relative to the
    // working directory.
    static std::optional<std::filesystem::path> resolveExisting(const std::string& path);
    // Where a new or replaced file of the given path would lie: its folder
    // resolved as above, with the last name appended unresolved. None when
    // the folder is outside, missing, or the name is empty, "." or "..".
    static std::optional<std::filesystem::path> resolveForWriting(const std::string& path);
    // Whether a canonical path lies in one of the roots (a root itself too).
    static bool contains(const std::filesystem::path& canonical);
};

} // namespace Boss
