// The Trace menu and the global event mode of the trace-view base.

#include "view/BaseTraceView.h"

#include "display/shared/EventModeActions.h"
#include "settings/GeneralSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "utils/Colors.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// The Trace menu's icons, loaded once for the program.
struct TraceMenuIcons {
    static QIcon load(const char* name) { return QIcon(QStringLiteral(":/icons/menus/") + QLatin1String(name)); }
    QIcon info = load("info.svg");
    QIcon processFilter = load("process-filter.svg");
    QIcon functionFilter = load("function-filter.svg");
    QIcon messageFilter = load("message-filter.svg");
    QIcon collectiveFilterBlack = load("collective-filter-black.svg");
    QIcon collectiveFilterWhite = load("collective-filter-white.svg");
    QIcon ioFilter = load("io-filter.svg");
};

const TraceMenuIcons& traceMenuIcons()
{
    static const TraceMenuIcons icons;
    return icons;
}

// The window that shows the menu: the nearest view among the menu and its
// ancestors.
BaseView* viewOf(QObject* object)
{
    for (; object; object = object->parent()) {
        if (auto* view = qobject_cast<BaseView*>(object))
            return view;
    }
    return nullptr;
}

constexpr int traceNameWidth = 100;

// The trace-wide event mode of the view's settings, read and written.
std::function<GeneralSettings::EventMode()> eventModeGetter(BaseTraceView* view)
{
    return [view = QPointer<BaseTraceView>(view)] {
        TraceSettings* settings = view ? view->traceSettings() : nullptr;
        return settings ? settings->general().eventMode() : GeneralSettings::Both;
    };
}

std::function<void(GeneralSettings::EventMode)> eventModeSetter(BaseTraceView* view)
{
    return [view = QPointer<BaseTraceView>(view)](GeneralSettings::EventMode mode) {
        if (TraceSettings* settings = view ? view->traceSettings() : nullptr)
            settings->general().setEventMode(mode);
    };
}

} // namespace

void BaseTraceView::addTraceActions(const QPointer<QMenu>& menu, const std::vector<std::shared_ptr<TraceDb>>& traces)
{
    if (!menu)
        return;
    const QPointer<BaseView> window(viewOf(menu));
    menu->clear();
    const TraceMenuIcons& icons = traceMenuIcons();
    const bool dark = utils::darkMode(menu);

    QAction* info = menu->addAction(icons.info, tr("Trace &Info"), QKeySequence(QStringLiteral("Ctrl+I")));
    connect(info, &QAction::triggered, this, &BaseTraceView::showTraceInformation);
    info->setEnabled(traces.size() != 1 || (traces.front() && traces.front()->impl()->isTraceLoaded()));

    const auto holdsBothKinds = [](const std::shared_ptr<TraceDb>& trace) {
        return trace && reportsEventsAndSamples(trace->impl()->openReply());
    };
    QMenu* eventModeMenu = nullptr;
    const QPointer<QUndoStack> undoStack = m_undoStack;
    const auto currentMode = eventModeGetter(this);
    const auto setMode = eventModeSetter(this);
    if (traces.size() == 1 && traces.front()) {
        eventModeMenu
            = addEventModeActions(menu, currentMode, &traces.front()->impl()->openReply(), undoStack, setMode);
    } else if (traces.size() > 1 && std::any_of(traces.begin(), traces.end(), holdsBothKinds)) {
        eventModeMenu = addEventModeActions(menu, currentMode, nullptr, undoStack, setMode);
    }
    if (eventModeMenu) {
        if (TraceSettings* settings = traceSettings()) {
            connect(&settings->general(), &GeneralSettings::eventModeChanged, eventModeMenu,
                [this, owner = QPointer<QObject>(eventModeMenu)] { syncEventModeActions(owner); });
        }
        syncEventModeActions(eventModeMenu);
    }

    // Custom metrics come with their editor.
    menu->addSeparator();

    struct FilterEntry {
        const char* text;
        QIcon icon;
    };
    const FilterEntry filters[] = {
        { QT_TR_NOOP("&Process Filters..."), icons.processFilter },
        { QT_TR_NOOP("&Function Filters..."), icons.functionFilter },
        { QT_TR_NOOP("&Message Filters..."), icons.messageFilter },
        { QT_TR_NOOP("&Collective Operation Filters..."),
            dark ? icons.collectiveFilterWhite : icons.collectiveFilterBlack },
        { QT_TR_NOOP("&I/O Filters..."), icons.ioFilter },
    };
    int tab = 0;
    for (const FilterEntry& filter : filters) {
        addTraceAction(traces, menu, tr(filter.text), filter.icon,
            [this, window, tab](TraceDb* trace) { openFilterDialog(window, trace, tab); });
        ++tab;
    }
}

void BaseTraceView::addTraceAction(const std::vector<std::shared_ptr<TraceDb>>& traces, const QPointer<QMenu>& menu,
    const QString& text, const QIcon& icon, const std::function<void(TraceDb*)>& run, const QKeySequence& shortcut)
{
    if (!menu)
        return;
    if (traces.size() == 1) {
        const QPointer<TraceDb> trace = traces.front().get();
        QAction* action = menu->addAction(icon, text, shortcut);
        connect(action, &QAction::triggered, this, [trace, run] {
            if (trace)
                run(trace);
        });
        action->setEnabled(trace && trace->impl()->isTraceLoaded());
        return;
    }
    QMenu* subMenu = menu->addMenu(icon, text);
    const QFontMetrics metrics(QApplication::font());
    for (const std::shared_ptr<TraceDb>& entry : traces) {
        if (!entry)
            continue;
        const QPointer<TraceDb> trace = entry.get();
        const QString fileName = trace->impl()->fileName();
        QAction* action = subMenu->addAction(metrics.elidedText(fileName, Qt::ElideLeft, traceNameWidth));
        action->setToolTip(fileName);
        setTraceActionIcon(trace, action);
        connect(action, &QAction::triggered, this, [trace, run] {
            if (trace)
                run(trace);
        });
    }
}

void BaseTraceView::addEventModeButton(const OpenTraceData* openTraceData)
{
    if (openTraceData && !reportsEventsAndSamples(*openTraceData))
        return;
    TraceSettings* settings = traceSettings();
    if (!settings)
        return;
    // A second call replaces the button.
    delete m_eventModeButton.data();
    if (m_displaysToolBar)
        m_displaysToolBar->addSeparator();
    auto* button = new QToolButton(this);
    m_eventModeButton = button;
    connect(button, &QToolButton::clicked, button, &QToolButton::showMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolTip(tr("Set Global Event Mode"));
    addEventModeActions(button, eventModeGetter(this), openTraceData, m_undoStack, eventModeSetter(this));
    connect(&settings->general(), &GeneralSettings::eventModeChanged, button, [this] { updateEventModeButton(); });
    updateEventModeButton();
    if (m_displaysToolBar)
        m_displaysToolBar->addWidget(button);
}

void BaseTraceView::syncEventModeActions(const QPointer<QObject>& owner)
{
    TraceSettings* settings = traceSettings();
    if (!owner || !settings)
        return;
    const int mode = settings->general().eventMode();
    auto* group = owner->findChild<QActionGroup*>();
    if (!group)
        return;
    for (QAction* action : group->actions()) {
        if (action->data().isValid())
            action->setChecked(action->data().toInt() == mode);
    }
}

void BaseTraceView::updateEventModeButton()
{
    TraceSettings* settings = traceSettings();
    if (!m_eventModeButton || !settings)
        return;
    syncEventModeActions(m_eventModeButton->menu());
    m_eventModeButton->setIcon(GeneralSettings::eventModeIcon(settings->general().eventMode()));
}

QToolButton* BaseTraceView::eventModeButton() const
{
    return m_eventModeButton;
}
