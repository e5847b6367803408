#pragma once

// Test displays of kinds the tests choose, a context view and a timeline
// container of the test's own, and a trace-view base around one trace that
// builds its Chart menu, displays tool bar and layout as the trace view does.

#include "display/shared/CataloguedDisplay.h"
#include "display/shared/ContextViewInterface.h"
#include "display/shared/DisplayKind.h"
#include "display/shared/DisplayWidget.h"
#include "settings/DisplaySettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "view/BaseTraceView.h"
#include "view/DisplayClassName.h"
#include "view/DisplayLayout.h"
#include "view/DisplayLayoutBaseLeaf.h"
#include "view/DisplayLayoutItem.h"
#include "view/DisplayLayoutRestoreContext.h"
#include "view/TimelineContainerInterface.h"

#include "support/EventWait.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace registrytest {

class KindSettings : public DisplaySettings {
public:
    explicit KindSettings(QString id)
        : m_id(std::move(id))
    {
        registerKey<int>("depth", 0);
    }
    QString title() const override { return m_id; }
    QString displayId() const override { return m_id; }
    QVariantHash defaultDisplayState() const override { return {}; }

private:
    QString m_id;
};

class KindWidget : public DisplayWidget {
public:
    using DisplayWidget::DisplayWidget;
    void clearSelection() override { }
    void applySettings() override { }
    void sendTransaction() override { }
};

inline std::shared_ptr<const DisplayFactory> widgetFactory(const char* className)
{
    return std::make_shared<const DisplayFactory>(
        DisplayFactory { [className] { return std::make_unique<KindSettings>(QLatin1String(className)); },
            [](DisplaySettings& settings) -> DisplayWidget* { return new KindWidget(settings); } });
}

// A kind of display as the tests need it; title and class name are equal.
inline DisplayKind testKind(const char* className, int number, int layoutKind, bool unique = false, int placement = 1)
{
    return { className, className, number, layoutKind, placement, { 0.5F, 0.5F }, unique, true, "", "", "" };
}

// Makes displays of the same class as the prototype it was made from.
template <typename Derived> class SelfMadeDisplay : public CataloguedDisplay {
public:
    SelfMadeDisplay(const DisplayKind& kind, bool withWidget)
        : CataloguedDisplay(kind, widgetFactory(kind.className), withWidget)
    {
    }
    std::unique_ptr<DisplayPluginInterface> createDisplay() const override
    {
        return std::make_unique<Derived>(kind(), true);
    }
};

class TestContextView : public SelfMadeDisplay<TestContextView>, public ContextViewInterface {
public:
    using SelfMadeDisplay::SelfMadeDisplay;

    void addTraceDb(TraceDb* traceDb) override { (void)traceDb; }
    void connectDisplay(DisplayPluginInterface* display) override { connected.push_back(display); }
    void releaseDisplay(DisplayPluginInterface* display) override { released.push_back(display); }
    void showTraceInfo() override { ++traceInfoShown; }
    void setShowRequestHandler(std::function<bool()> handler) override { showRequest = std::move(handler); }

    std::vector<DisplayPluginInterface*> connected;
    std::vector<DisplayPluginInterface*> released;
    int traceInfoShown = 0;
    std::function<bool()> showRequest;
};

// Stacks the timelines in a layout of its own inside its widget.
class TestContainer : public SelfMadeDisplay<TestContainer>, public TimelineContainerInterface {
public:
    TestContainer(const DisplayKind& kind, bool withWidget)
        : SelfMadeDisplay(kind, withWidget)
    {
        m_layout->setMaximumDepth(2);
        m_layout->setPermittedOrientations(Qt::Vertical);
        if (QWidget* host = widget()) {
            auto* box = new QVBoxLayout(host);
            box->addWidget(m_layout->widget());
        }
    }
    // The layout goes before the widget that shows it.
    ~TestContainer() override { m_layout.reset(); }

    void setLayoutSettings(LayoutSettings* settings) override { layoutSettings = settings; }
    QVariantHash saveContainerState() const override { return state; }
    void restoreContainerState(const QVariantHash& restored, const DisplayLayoutRestoreContext& tables) override
    {
        state = restored;
        restoredPrototypes = tables.prototypes.size();
    }
    DisplayLayout& containerLayout() override { return *m_layout; }
    void displayAttached() override { ++attachedCount; }
    void displayDetached() override { ++detachedCount; }

    LayoutSettings* layoutSettings = nullptr;
    QVariantHash state;
    qsizetype restoredPrototypes = 0;
    int attachedCount = 0;
    int detachedCount = 0;

private:
    std::unique_ptr<DisplayLayout> m_layout = std::make_unique<DisplayLayout>(nullptr);
};

class PlainDisplay : public SelfMadeDisplay<PlainDisplay> {
public:
    using SelfMadeDisplay::SelfMadeDisplay;
};

// The prototypes of a test: their kinds live as long as they do.
class TestPrototypes {
public:
    template <typename Display = PlainDisplay> DisplayPluginInterface* add(const DisplayKind& kind)
    {
        m_kinds.push_back(kind);
        m_owned.push_back(std::make_unique<Display>(m_kinds.back(), false));
        m_prototypes.push_back(m_owned.back().get());
        return m_owned.back().get();
    }
    // The usual set: chart displays, a unique legend, timelines, a time
    // axis, the context view and the timeline container.
    void addStandardKinds()
    {
        add(testKind("FunctionSummaryDisplay", 300, DisplayPluginInterface::ChartLayout));
        add(testKind("CallTreeDisplay", 501, DisplayPluginInterface::ChartLayout));
        add(testKind("LegendDisplay", 900, DisplayPluginInterface::ChartLayout, true));
        add(testKind("MasterTimelineDisplay", 100, DisplayPluginInterface::TimelineLayout));
        add(testKind("ProcessTimelineDisplay", 101, DisplayPluginInterface::TimelineLayout));
        add(testKind("TimeScaleDisplay", DisplayPluginInterface::unlistedDisplayNumber,
            DisplayPluginInterface::TimelineLayout, false, 0));
        add(testKind("ZoomDisplay", 0, DisplayPluginInterface::ZoomLayout));
        add<TestContextView>(testKind("ContextInformationDisplay", 902, DisplayPluginInterface::ChartLayout, true));
        add<TestContainer>(testKind("TimelineContainerDisplay", DisplayPluginInterface::unlistedDisplayNumber,
            DisplayPluginInterface::ChartLayout));
    }
    const std::vector<DisplayPluginInterface*>& all() const { return m_prototypes; }
    DisplayPluginInterface* named(const QString& className) const
    {
        for (DisplayPluginInterface* prototype : m_prototypes) {
            if (displayClassName(prototype) == className)
                return prototype;
        }
        return nullptr;
    }

private:
    std::deque<DisplayKind> m_kinds;
    std::vector<std::unique_ptr<DisplayPluginInterface>> m_owned;
    std::vector<DisplayPluginInterface*> m_prototypes;
};

// A trace-view base on one trace with the menus, tool bars and layout the
// trace view's window set-up makes; display actions open displays as the
// trace view's do.
class RegistryView : public BaseTraceView {
public:
    RegistryView(
        std::vector<DisplayPluginInterface*> prototypes, ApplicationSettings* settings, std::shared_ptr<TraceDb> trace)
        : BaseTraceView(nullptr, std::move(prototypes), settings)
        , m_trace(std::move(trace))
    {
        m_chartMenu = menuBar()->addMenu(QStringLiteral("&Chart"));
        m_toolbarsMenu = menuBar()->addMenu(QStringLiteral("&Toolbars"));
        m_displaysToolBar = addToolBar(QStringLiteral("Charts"));
        m_displaysToolBar->setObjectName(QStringLiteral("Charts"));
        m_displayLayout = new DisplayLayout(&m_trace->impl()->effectiveSettings().layout());
        setCentralWidget(m_displayLayout->widget());
        resize(800, 600);
    }
    ~RegistryView() override { tearDownDisplays(); }

    void addFileActions(const QPointer<QMenu>& fileMenu) override { (void)fileMenu; }
    void addTraceActions() override { }
    void addTraceMenuActions(const QPointer<QMenu>& traceMenu) override
    {
        if (offerTraceEntries && traceMenu)
            traceMenu->addAction(QStringLiteral("Trace &Info"));
    }
    std::shared_ptr<TraceDb> traceDb() const override { return m_trace; }
    uint sessionId() const override { return 7; }
    TraceSettings* traceSettings() const override { return &m_trace->impl()->effectiveSettings(); }
    void saveSettings() override { }
    void showDisplay(const QPointer<QAction>& action) override
    {
        if (action)
            openDisplayAction(
                qobject_cast<DisplayPluginInterface*>(action->parent()), action->isChecked(), action, m_trace.get());
    }

    // The action of every prototype, as the trace view makes them when its
    // trace has loaded.
    void registerDisplays(const std::vector<DisplayPluginInterface*>& prototypes)
    {
        for (DisplayPluginInterface* prototype : prototypes)
            actions.push_back(createDisplayAction(prototype, &m_trace->context()));
        insertDisplaySeparators();
    }
    QAction* actionOf(const QString& className) const
    {
        for (const QPointer<QAction>& action : actions) {
            if (action && displayClassName(qobject_cast<DisplayPluginInterface*>(action->parent())) == className)
                return action;
        }
        return nullptr;
    }
    // Triggers the action as a user does, checking a checkable one; the
    // display of that class it opened.
    DisplayPluginInterface* trigger(const QString& className)
    {
        const QSet<DisplayPluginInterface*> before = displays();
        actionOf(className)->trigger();
        // A first timeline brings the container and a time axis along.
        for (DisplayPluginInterface* display : displays()) {
            if (!before.contains(display) && displayClassName(display) == className)
                return display;
        }
        return nullptr;
    }

    QMenu* chartMenu() const { return m_chartMenu; }
    QMenu* toolbarsMenu() const { return m_toolbarsMenu; }
    QToolBar* displaysToolBar() const { return m_displaysToolBar; }
    QList<DisplayPluginInterface*>& toolBarDisplays() { return m_toolBarDisplays; }
    void tearDown() { tearDownDisplays(); }

    std::vector<QPointer<QAction>> actions;
    bool offerTraceEntries = false;

private:
    std::shared_ptr<TraceDb> m_trace;
};

// The leaf of the layout that holds the display, in the view's layout or in
// its timeline container; null when none does.
inline DisplayLayoutBaseLeaf* leafOf(const BaseTraceView& view, const DisplayPluginInterface* display)
{
    QList<DisplayLayoutBaseLeaf*> leaves = view.displayLayout()->leaves();
    if (auto* container = timelineContainerOf(view.timelineContainer()))
        leaves += container->containerLayout().leaves();
    for (DisplayLayoutBaseLeaf* leaf : leaves) {
        if (leaf && leaf->display() == display)
            return leaf;
    }
    return nullptr;
}

// The tree below an item as text: a leaf's display class, an inner item's
// orientation and children.
inline QString shapeOf(const DisplayLayoutItem* item)
{
    if (item->isLeaf())
        return item->leaf() && item->leaf()->display() ? displayClassName(item->leaf()->display())
                                                       : QStringLiteral("-");
    QStringList children;
    for (int index = 0; index < item->childCount(); ++index)
        children << shapeOf(item->child(index));
    return QStringLiteral("%1(%2)").arg(item->orientation()).arg(children.join(QLatin1Char(' ')));
}

using testsupport::waitFor;

} // namespace registrytest
