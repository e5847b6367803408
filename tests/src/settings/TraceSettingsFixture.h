#pragma once

// Display plug-ins and the application settings that a trace settings object
// is built with, for the trace settings tests.

#include "settings/ApplicationSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/DisplaySettingsProvider.h"
#include "settings/TraceSettings.h"

#include "support/SettingsSandbox.h"

#include <QStandardPaths>

#include <memory>
#include <vector>

namespace tracesettingstest {

// A display kind with two keys; the id names the kind.
class SampleDisplaySettings : public DisplaySettings {
public:
    explicit SampleDisplaySettings(QString id)
        : m_id(std::move(id))
    {
    }
    QString title() const override { return QStringLiteral("Sample ") + m_id; }
    QString displayId() const override { return m_id; }
    QVariantHash defaultDisplayState() const override { return SampleDisplaySettings(m_id).saveState(); }

    Key<int> rows = registerKey<int>("rows", 12);
    Key<QString> label = registerKey<QString>("label", QStringLiteral("none"));

private:
    QString m_id;
};

// An open display of one kind, owning its settings as a real display does.
class SampleDisplay : public DisplaySettingsProvider {
public:
    explicit SampleDisplay(const QString& id, int layoutKind = 1)
        : m_settings(std::make_unique<SampleDisplaySettings>(id))
        , m_layoutKind(layoutKind)
    {
    }
    int layoutKind() const override { return m_layoutKind; }
    SampleDisplaySettings* settings() const override { return m_settings.get(); }
    // Destroys the settings, as closing the display does.
    void close() { m_settings.reset(); }

private:
    std::unique_ptr<SampleDisplaySettings> m_settings;
    int m_layoutKind;
};

// A sandboxed settings store and application-local data folder, the
// application settings and plug-ins for a timeline and a zoom display.
class TraceSettingsWorld {
public:
    TraceSettingsWorld() { QStandardPaths::setTestModeEnabled(true); }
    ~TraceSettingsWorld() { QStandardPaths::setTestModeEnabled(false); }

    std::unique_ptr<TraceSettings> make()
    {
        return std::make_unique<TraceSettings>(application, std::vector<DisplaySettingsProvider*> { &timeline, &zoom });
    }

    testsupport::SettingsSandbox sandbox;
    ApplicationSettings application;
    SampleDisplay timeline { QStringLiteral("Timeline") };
    SampleDisplay zoom { QStringLiteral("Zoom"), DisplaySettingsProvider::zoomLayoutKind };
};

} // namespace tracesettingstest

#include "query/context/ContextData.h"
#include "settings/FileBasedSettings.h"
#include "settings/SettingsFile.h"

namespace tracesettingstest {

// A trace of one function in one group.
inline ContextData sampleContext(const QString& traceId = QStringLiteral("trace-1"))
{
    ContextData context;
    context.traceId = traceId;
    context.states.insert(0, { {}, QStringLiteral("solve"), QString(), 0, -1 });
    context.stateGroups.insert(0, { QStringLiteral("Application"), { 0 } });
    return context;
}

// The decoded map of settings-file bytes; empty when they do not decode.
inline QVariantHash mapOf(const QByteArray& bytes)
{
    return decodeSettingsFile(bytes).values;
}

} // namespace tracesettingstest
