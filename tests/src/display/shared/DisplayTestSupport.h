#pragma once

// Displays, main widgets and a view as the display framework's tests use
// them: the widget records what the framework asks of it, the view lists
// its displays to the traces it shows.

#include "display/shared/BaseDisplay.h"
#include "display/shared/DisplayWidget.h"
#include "display/shared/InfoItem.h"

#include "settings/DisplaySettings.h"
#include "shared/trace/BaseViewInterface.h"
#include "shared/trace/TraceDb.h"

#include "support/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace displaytest {

class RecordingSettings : public DisplaySettings {
public:
    RecordingSettings() { registerKey<bool>("flag", false); }

    QString title() const override { return QStringLiteral("Recording"); }
    QString displayId() const override { return QStringLiteral("Recording"); }
    QVariantHash defaultDisplayState() const override { return {}; }
};

class RecordingWidget : public DisplayWidget {
public:
    explicit RecordingWidget(DisplaySettings& settings)
        : DisplayWidget(settings)
    {
    }

    void clearSelection() override { ++cleared; }
    void applySettings() override { ++applied; }
    void sendTransaction() override { ++sent; }
    void handleChange(int kind, const QVariant& data) override { changes.emplace_back(kind, data); }
    int requestedLabelWidth() const override { return labelWidth; }
    bool acceptsDrop(int kind, const QVariant&) const override { return kind == 13; }

    int cleared = 0;
    int applied = 0;
    int sent = 0;
    int labelWidth = 0;
    std::vector<std::pair<int, QVariant>> changes;
};

class RecordingDisplay : public BaseDisplay {
public:
    explicit RecordingDisplay(
        QString name = QStringLiteral("Recording Display"), int layout = ChartLayout, int number = 0)
        : m_name(std::move(name))
        , m_layout(layout)
        , m_number(number)
    {
        setWidget(new RecordingWidget(m_settings));
    }
    ~RecordingDisplay() override { setWidget(nullptr); }

    std::unique_ptr<DisplayPluginInterface> createDisplay() const override
    {
        return std::make_unique<RecordingDisplay>(m_name, m_layout, m_number);
    }
    QIcon icon() const override { return {}; }
    QString name() const override { return m_name; }
    int layoutKind() const override { return m_layout; }
    int displayNumber() const override { return m_number; }
    DisplaySettings* settings() const override { return &m_settings; }

    RecordingWidget* recorder() const { return static_cast<RecordingWidget*>(displayWidget()); }

private:
    QString m_name;
    int m_layout;
    int m_number;
    mutable RecordingSettings m_settings;
};

// A view of one trace whose displays' widgets sit in one host widget.
class DisplayView : public BaseViewInterface {
public:
    explicit DisplayView(TraceDb* trace)
        : m_trace(trace)
    {
        m_trace->registerView(this);
    }
    ~DisplayView() override { m_trace->unregisterView(this); }

    RecordingDisplay* add(std::unique_ptr<RecordingDisplay> display)
    {
        display->setTraceDb(m_trace);
        display->widget()->setParent(&host);
        m_displays.push_back(std::move(display));
        return m_displays.back().get();
    }
    QList<TraceDisplayInterface*> displays() const override
    {
        QList<TraceDisplayInterface*> list;
        for (const auto& display : m_displays)
            list.push_back(display.get());
        return list;
    }

    QWidget host;

private:
    TraceDb* m_trace;
    std::vector<std::unique_ptr<RecordingDisplay>> m_displays;
};

using testsupport::waitFor;

} // namespace displaytest
