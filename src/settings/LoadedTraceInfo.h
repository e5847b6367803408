#pragma once

#include "shared/ServerConfiguration.h"

#include <QString>
#include <QVariant>

#include <optional>

class QIcon;

// One entry of the recent trace list: the trace's path, the server it was
// opened on (none for a local trace) and whether only a subset was loaded.
struct LoadedTraceInfo {
    std::optional<ServerConfiguration> server;
    QString path;
    bool loadPartially = false;

    // A configuration with an empty host names the in-process server, so its
    // entry counts as local.
    bool isRemote() const { return server && !server->server.isEmpty(); }

    // Local entries compare by path and flag only, whatever server they carry.
    bool operator==(const LoadedTraceInfo& other) const;

    QVariant toVariant() const;
    static LoadedTraceInfo fromVariant(const QVariant& value);

    QIcon icon() const;
    // Where the trace is: the path, prefixed by the server for a remote one.
    QString locationText() const;
    // The recent trace menu's text.
    QString displayText() const;
};

// Registers LoadedTraceInfo and std::optional<LoadedTraceInfo> under those
// names, so that they travel in variants and queued signals. Safe to call from
// any thread, any number of times.
void registerLoadedTraceInfoMetaTypes();

template <> struct utils::VariantCodec<LoadedTraceInfo> {
    static std::optional<LoadedTraceInfo> from(const QVariant& variant)
    {
        return LoadedTraceInfo::fromVariant(variant);
    }
    static QVariant to(const LoadedTraceInfo& value) { return value.toVariant(); }
};
