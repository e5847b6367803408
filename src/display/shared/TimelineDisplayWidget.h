#pragma once

#include "display/shared/DisplayWidget.h"

class HoverEnabledShortcut;

// The base of the main widgets that show the trace over the shared time
// axis (master, process and counter timelines): Ctrl+R over the widget
// resets the zoom to the whole trace, and the remote control may set or
// reset the zoom of the display it names.
class TimelineDisplayWidget : public DisplayWidget {
    Q_OBJECT

public:
    explicit TimelineDisplayWidget(DisplaySettings& settings, QWidget* parent = nullptr);
    ~TimelineDisplayWidget() override;

public slots:
    // For the display whose settings carry displayId in the session
    // sessionId: start and end are ticks when numberFormat is "tick", else
    // seconds. Unreadable or non-finite values and an end not after the
    // start change nothing; the range is clamped into the trace.
    void remoteSetZoom(const QString& start, const QString& end, const QString& numberFormat, const QString& displayId,
        uint sessionId);
    void remoteResetZoom(const QString& displayId, uint sessionId);

private:
    void resetZoom();
    bool isRemoteTarget(const QString& displayId, uint sessionId) const;

    HoverEnabledShortcut* m_resetShortcut;
};
