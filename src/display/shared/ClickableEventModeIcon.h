#pragma once

#include "settings/GeneralSettings.h"

#include <QToolButton>

#include <functional>
#include <optional>

class TraceDb;

// The small button in a display's caption that shows the icon of the
// display's event mode and pops the "Set Event Mode" menu up. Hidden until
// the display gives it a mode and the trace offers a choice: a trace with
// only events or only samples has no menu, so the button stays hidden.
class ClickableEventModeIcon : public QToolButton {
public:
    // onModeChosen runs first on every choice; then the button follows it.
    ClickableEventModeIcon(QWidget* parent, const TraceDb* trace,
        const std::function<void(GeneralSettings::EventMode)>& onModeChosen, bool offerGlobal = true);

    // The display's own mode (ApplyGlobal: the trace's). No value drops the
    // menu; the next value builds a new one.
    void setEventMode(std::optional<GeneralSettings::EventMode> mode);
    const std::optional<GeneralSettings::EventMode>& eventMode() const { return m_mode; }

    // Shown only while it has a menu.
    void setVisible(bool visible) override;

    // The switch icon of an effective mode (1 to 3) for a light or a dark
    // palette; empty for any other value.
    static QIcon switchIcon(int effectiveMode, bool dark);

protected:
    bool event(QEvent* e) override;

private:
    void updateIcon();

    const TraceDb* m_trace;
    bool m_offerGlobal;
    std::function<void(GeneralSettings::EventMode)> m_setMode;
    std::optional<GeneralSettings::EventMode> m_mode;
};
