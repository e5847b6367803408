#pragma once

#include "shared/ServerConfiguration.h"

#include <QString>
#include <Qt>

#include <array>
#include <map>

// Constants that many client units share.

// The in-process analysis server: an empty host and no port or description.
inline const ServerConfiguration internalServerConfiguration = [] {
    ServerConfiguration configuration;
    configuration.description.clear();
    configuration.server.clear();
    configuration.socketPort = 0;
    configuration.type = ServerConfiguration::Socket;
    return configuration;
}();

// The ending of comparison session files' paths, with the dot.
inline const QString comparisonSessionExtension = QStringLiteral(".ocompare");

// Keys shared by the displays. Key combinations (not key sequences) so that
// they are compile-time constants; they convert to QKeySequence where used.
inline constexpr QKeyCombination resetZoomShortcut = Qt::CTRL | Qt::Key_R;
inline constexpr QKeyCombination resetVerticalZoomShortcut = Qt::CTRL | Qt::SHIFT | Qt::Key_R;
inline constexpr QKeyCombination findNextShortcut = QKeyCombination(Qt::Key_F3);
inline constexpr QKeyCombination findPreviousShortcut = Qt::SHIFT | Qt::Key_F3;

// The summary chart's statistic value types in the order it offers them:
// Minimum (0), Average (2), Maximum (1), Sum (3).
inline constexpr std::array<int, 4> statisticValueTypes { 0, 2, 1, 3 };

// The accelerator idle metrics that the system tree offers besides the
// trace's own metrics, with the unit of their values.
inline const std::map<QString, QString>& acceleratorIdleMetricUnits()
{
    static const std::map<QString, QString> table {
        { QStringLiteral("Accelerator Device Idle Percentage"), QStringLiteral("%") },
        { QStringLiteral("Accelerator Device Idle Time"), QStringLiteral("seconds") },
    };
    return table;
}
