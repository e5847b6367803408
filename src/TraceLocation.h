#pragma once

#include <QString>

#include <optional>

// What a location text names before anything is opened: a trace on a server
// ("host:port:path") or a local path, and whether a local path can be a
// trace at all. Locations come from the command line, the recent list and
// remote control, so nothing here trusts them: no file is opened or run,
// only its kind is looked at.
class TraceLocation {
public:
    // A trace on a server given as "host:port:path".
    struct Remote {
        QString host;
        int port = 0;
        QString path;
    };
    // The reading of a location text: a server location, or none with the
    // reason when the text looked like one but its port or host is bad (the
    // text is then taken as a local path).
    struct Parsed {
        std::optional<Remote> remote;
        QString warning;
    };
    // A local path made ready to open, or the reason it cannot be a trace.
    struct LocalCheck {
        QString path;
        QString problem;
    };

    // Matches "host:port:path" against the whole text; a host may be an
    // address in square brackets, which are dropped.
    static Parsed parseRemote(const QString& text);
    // A text that starts with a URL scheme other than "file": nothing this
    // program can reach.
    static bool hasUnknownScheme(const QString& text);
    // A "file:" URL's local path, or the text unchanged.
    static QString withoutFileScheme(const QString& text);
    // A local path as typed: an absolute one cleaned of "." and ".."; a
    // relative one made absolute when it exists under the working folder,
    // else kept as typed.
    static QString localPath(const QString& text);
    // The folder part of a path, in the manner of dirname, with "/" and "\"
    // both separating.
    static QString directoryOf(const QString& path);
    // Named as a trace file: ".otf" or ".otf2", case-sensitive.
    static bool hasTraceSuffix(const QString& path);
    // Named as a comparison session, in any case.
    static bool isComparisonSession(const QString& path);
    // A directory's one trace file (canonical path), or the directory when
    // it holds several.
    static QString traceInDirectory(const QString& directory);
    // Whether a local path can be handed to the server: it must exist and be
    // a regular file or a directory with a trace file in it; pipes, devices
    // and sockets are refused before anything reads them.
    static LocalCheck checkLocal(const QString& path);
};
