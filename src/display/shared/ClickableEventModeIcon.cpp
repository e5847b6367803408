#include "display/shared/ClickableEventModeIcon.h"

#include "display/shared/EventModeActions.h"

#include "shared/trace/TraceDb.h"
#include "utils/Colors.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QUndoStack>

#include <array>

static void initDisplaySharedResources()
{
    Q_INIT_RESOURCE(display_shared);
}

ClickableEventModeIcon::ClickableEventModeIcon(QWidget* parent, const TraceDb* trace,
    const std::function<void(GeneralSettings::EventMode)>& onModeChosen, bool offerGlobal)
    : QToolButton(parent)
    , m_trace(trace)
    , m_offerGlobal(offerGlobal)
{
    m_setMode = [this, onModeChosen](GeneralSettings::EventMode mode) {
        onModeChosen(mode);
        setEventMode(mode);
    };
    setToolTip(tr("Set Event Mode"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QWidget::setVisible(false);
}

void ClickableEventModeIcon::setEventMode(std::optional<GeneralSettings::EventMode> mode)
{
    m_mode = mode;
    if (!m_trace)
        return;
    if (!mode) {
        delete menu();
        return;
    }
    if (!menu()) {
        const auto current = [this] { return m_mode.value_or(GeneralSettings::ApplyGlobal); };
        addEventModeActions(
            this, current, &m_trace->impl()->openReply(), m_trace->undoStack(), m_setMode, m_offerGlobal);
    }
    setVisible(menu() != nullptr);
    if (menu()) {
        if (auto* group = menu()->findChild<QActionGroup*>()) {
            for (QAction* action : group->actions())
                action->setChecked(action->data().toInt() == static_cast<int>(*mode));
        }
    }
    updateIcon();
}

void ClickableEventModeIcon::setVisible(bool visible)
{
    QToolButton::setVisible(visible && menu() != nullptr);
}

QIcon ClickableEventModeIcon::switchIcon(int effectiveMode, bool dark)
{
    struct Icons {
        Icons()
        {
            initDisplaySharedResources();
            const std::array<const char*, 3> names { "events", "samples", "sample-and-events" };
            for (std::size_t i = 0; i < names.size(); ++i) {
                const QString base = QStringLiteral(":/icons/misc-gui/%1-").arg(QLatin1String(names[i]));
                light[i] = QIcon(base + QStringLiteral("black.png"));
                darkIcons[i] = QIcon(base + QStringLiteral("white.png"));
            }
        }
        std::array<QIcon, 3> light;
        std::array<QIcon, 3> darkIcons;
    };
    static const Icons icons;
    if (effectiveMode < 1 || effectiveMode > 3)
        return {};
    const auto index = static_cast<std::size_t>(effectiveMode - 1);
    return dark ? icons.darkIcons[index] : icons.light[index];
}

void ClickableEventModeIcon::updateIcon()
{
    if (!m_mode || !m_trace) {
        setIcon(QIcon());
        return;
    }
    const QWidget* paletteOwner = parentWidget() ? parentWidget() : this;
    setIcon(switchIcon(effectiveEventMode(static_cast<int>(*m_mode), m_trace), utils::darkMode(paletteOwner)));
}

bool ClickableEventModeIcon::event(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange)
        updateIcon();
    return QToolButton::event(e);
}
