// Closing, undocking and redocking displays of the trace-view base, the
// window of an undocked display, the view's teardown and the indicator of
// pending transactions.

#include "RegistryTestSupport.h"

#include "support/EventWait.h"

#include "src/shared/trace/TraceTestSupport.h"

#include "view/EnclosingView.h"
#include "view/SingleDisplayView.h"

#include <QImage>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

#include <gtest/gtest.h>

namespace {

using registrytest::leafOf;
using registrytest::RegistryView;
using registrytest::shapeOf;
using registrytest::TestContextView;
using registrytest::TestPrototypes;
using registrytest::waitFor;

class DisplayUndockingTest : public ::testing::Test {
protected:
    DisplayUndockingTest()
    {
        prototypes.addStandardKinds();
        trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));
        view = std::make_unique<RegistryView>(prototypes.all(), &world.application, trace);
        std::vector<DisplayPluginInterface*> listed;
        for (DisplayPluginInterface* prototype : prototypes.all()) {
            if (displayClassName(prototype) != QLatin1String("TimelineContainerDisplay")
                && prototype->layoutKind() != DisplayPluginInterface::ZoomLayout)
                listed.push_back(prototype);
        }
        view->registerDisplays(listed);
        view->show();
    }

    // Presses the undock button of the display's leaf; the new window.
    SingleDisplayView* undock(DisplayPluginInterface* display)
    {
        DisplayLayoutBaseLeaf* leaf = leafOf(*view, display);
        if (!leaf)
            return nullptr;
        // The click deletes the leaf with its buttons.
        const QList<QPushButton*> buttons = leaf->widget()->findChildren<QPushButton*>();
        const auto undockButton = std::find_if(buttons.begin(), buttons.end(),
            [](const QPushButton* button) { return button->toolTip() == QLatin1String("Undock"); });
        if (undockButton == buttons.end())
            return nullptr;
        (*undockButton)->click();
        // The leaf undocks on the next turn of the event loop.
        SingleDisplayView* undocked = nullptr;
        testsupport::waitFor([&] {
            for (SingleDisplayView* window : view->undockedWindows()) {
                if (window->display() == display)
                    undocked = window;
            }
            return undocked != nullptr;
        });
        return undocked;
    }

    QString shape() const { return shapeOf(view->displayLayout()->root()); }

    tracetest::TraceWorld world;
    TestPrototypes prototypes;
    std::shared_ptr<TraceDb> trace;
    std::unique_ptr<RegistryView> view;
};

TEST_F(DisplayUndockingTest, UndockThenRedockPutsTheDisplayBackAtItsPlace)
{
    view->trigger(QStringLiteral("FunctionSummaryDisplay"));
    DisplayPluginInterface* tree = view->trigger(QStringLiteral("CallTreeDisplay"));
    view->trigger(QStringLiteral("LegendDisplay"));
    const QString before = shape();
    ASSERT_TRUE(tree);

    QPointer<SingleDisplayView> window = undock(tree);
    ASSERT_TRUE(window);
    EXPECT_TRUE(tree->isUndocked());
    EXPECT_EQ(window->display(), tree);
    EXPECT_FALSE(leafOf(*view, tree));
    EXPECT_NE(shape(), before);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), view.get());
    EXPECT_TRUE(view->displays().contains(tree));
    EXPECT_TRUE(trace->impl()->effectiveSettings().layout().isModified());

    emit window->redockMe();
    EXPECT_FALSE(tree->isUndocked());
    EXPECT_EQ(shape(), before);
    EXPECT_TRUE(leafOf(*view, tree));
    ASSERT_TRUE(waitFor([&] { return window.isNull(); }));
    EXPECT_TRUE(view->undockedWindows().isEmpty());
    // The display outlived its window.
    EXPECT_TRUE(view->displays().contains(tree));
}

TEST_F(DisplayUndockingTest, TimelineWindowHasItsOwnTimeAxis)
{
    DisplayPluginInterface* master = view->trigger(QStringLiteral("MasterTimelineDisplay"));
    ASSERT_TRUE(master);
    DisplayPluginInterface* dockedAxis = view->timeScaleDisplay();
    ASSERT_TRUE(dockedAxis);
    SingleDisplayView* window = undock(master);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->timeAxis());
    EXPECT_TRUE(window->timeAxis()->isUndocked());
    EXPECT_EQ(window->timeAxis()->traceDb(), trace.get());
    EXPECT_EQ(window->displays(), (QSet<DisplayPluginInterface*> { master, window->timeAxis() }));
    EXPECT_EQ(window->timeScaleDisplay(), window->timeAxis());
    // The view's own docked axis stays the one it finds.
    EXPECT_EQ(view->timeScaleDisplay(), dockedAxis);

    // With the docked axis undocked too, the next timeline brings a second,
    // docked one.
    ASSERT_TRUE(undock(dockedAxis));
    EXPECT_FALSE(view->timeScaleDisplay());
    view->trigger(QStringLiteral("ProcessTimelineDisplay"));
    ASSERT_TRUE(view->timeScaleDisplay());
    EXPECT_NE(view->timeScaleDisplay(), dockedAxis);
}

TEST_F(DisplayUndockingTest, UndockedUniqueDisplayKeepsItsActionCheckedAndClosesWithIt)
{
    QAction* legendAction = view->actionOf(QStringLiteral("LegendDisplay"));
    DisplayPluginInterface* legend = view->trigger(QStringLiteral("LegendDisplay"));
    ASSERT_TRUE(legend);
    QPointer<SingleDisplayView> window = undock(legend);
    ASSERT_TRUE(window);
    EXPECT_TRUE(legendAction->isChecked());

    // Hiding it through its action closes the window and deletes it.
    QPointer<QObject> guard = legend->object();
    const QString before = shape();
    legendAction->trigger();
    ASSERT_TRUE(waitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(guard);
    EXPECT_FALSE(legendAction->isChecked());
    EXPECT_EQ(shape(), before);
    EXPECT_FALSE(view->closeUniqueDisplay(nullptr));
}

TEST_F(DisplayUndockingTest, ClosingAWindowDeletesItsDisplayButNotTheContextView)
{
    DisplayPluginInterface* tree = view->trigger(QStringLiteral("CallTreeDisplay"));
    auto* contextView = dynamic_cast<TestContextView*>(view->contextView());
    ASSERT_TRUE(contextView);
    view->trigger(QStringLiteral("ContextInformationDisplay"));
    QPointer<QObject> treeGuard = tree->object();
    QPointer<QObject> contextGuard = contextView;

    QPointer<SingleDisplayView> treeWindow = undock(tree);
    QPointer<SingleDisplayView> contextWindow = undock(contextView);
    ASSERT_TRUE(treeWindow && contextWindow);
    // The window closes as the main window would close it.
    treeWindow->close();
    contextWindow->close();
    ASSERT_TRUE(waitFor([&] { return treeWindow.isNull() && contextWindow.isNull(); }));
    EXPECT_FALSE(treeGuard);
    EXPECT_TRUE(contextGuard);
    EXPECT_NE(std::find(contextView->released.begin(), contextView->released.end(), tree), contextView->released.end());
    EXPECT_FALSE(view->actionOf(QStringLiteral("ContextInformationDisplay"))->isChecked());
    // Shown again, it is the same object.
    EXPECT_EQ(view->trigger(QStringLiteral("ContextInformationDisplay")), contextView);
}

TEST_F(DisplayUndockingTest, ClosingTheViewKeepsAnUndockedContextViewUntilTheViewLetsItGo)
{
    DisplayPluginInterface* tree = view->trigger(QStringLiteral("CallTreeDisplay"));
    DisplayPluginInterface* summary = view->trigger(QStringLiteral("FunctionSummaryDisplay"));
    DisplayPluginInterface* contextView = view->trigger(QStringLiteral("ContextInformationDisplay"));
    ASSERT_TRUE(tree && summary && contextView);
    QPointer<SingleDisplayView> treeWindow = undock(tree);
    QPointer<SingleDisplayView> contextWindow = undock(contextView);
    ASSERT_TRUE(treeWindow && contextWindow);

    // The order in which the displays go.
    QStringList gone;
    for (auto [display, name] :
        { std::pair { tree, "undocked" }, std::pair { summary, "docked" }, std::pair { contextView, "context" } }) {
        QObject::connect(
            display->object(), &QObject::destroyed, [&gone, name = QString::fromLatin1(name)] { gone << name; });
    }
    view->tearDown();
    // The undocked ordinary display goes with its window; the context view
    // is taken out of its window alive and only goes as the view's own.
    EXPECT_EQ(gone, (QStringList { QStringLiteral("undocked"), QStringLiteral("docked"), QStringLiteral("context") }));
    EXPECT_TRUE(view->undockedWindows().isEmpty());
    EXPECT_FALSE(view->contextView());
    ASSERT_TRUE(waitFor([&] { return treeWindow.isNull() && contextWindow.isNull(); }));
    view.reset();
    EXPECT_EQ(gone.size(), 3);
}

TEST_F(DisplayUndockingTest, DisplayWindowNeverAsksToSaveAndFollowsItsTrace)
{
    DisplayPluginInterface* tree = view->trigger(QStringLiteral("CallTreeDisplay"));
    SingleDisplayView* window = undock(tree);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->settingsSaveBehavior(), 3);
    EXPECT_FALSE(window->hasUnsavedSettings());
    EXPECT_EQ(window->traceSettings(), &trace->impl()->effectiveSettings());
    EXPECT_EQ(window->owningView(), view.get());
    EXPECT_EQ(window->menuBar()->cornerWidget(Qt::TopRightCorner), window->redockButton());
    EXPECT_FALSE(window->redockButton()->icon().isNull());
    QStringList menus;
    for (const QAction* action : window->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList { QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window") }));

    // A view with Trace entries gives its display windows a Trace menu.
    view->offerTraceEntries = true;
    SingleDisplayView* summaryWindow = undock(view->trigger(QStringLiteral("FunctionSummaryDisplay")));
    ASSERT_TRUE(summaryWindow);
    QStringList summaryMenus;
    for (const QAction* action : summaryWindow->menuBar()->actions())
        summaryMenus << action->text();
    EXPECT_EQ(summaryMenus,
        (QStringList {
            QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("T&race"), QStringLiteral("&Window") }));

    // Moving marks the layout changed; resizing to the same size does not.
    LayoutSettings& layout = trace->impl()->effectiveSettings().layout();
    layout.setModified(false);
    QResizeEvent sameSize(window->size(), window->size());
    QCoreApplication::sendEvent(window, &sameSize);
    EXPECT_FALSE(layout.isModified());
    QResizeEvent larger(window->size() + QSize(5, 5), window->size());
    QCoreApplication::sendEvent(window, &larger);
    EXPECT_TRUE(layout.isModified());
    layout.setModified(false);
    QMoveEvent moved(window->pos() + QPoint(10, 10), window->pos());
    QCoreApplication::sendEvent(window, &moved);
    EXPECT_TRUE(layout.isModified());

    // The redock button asks for redocking.
    QPointer<SingleDisplayView> guard = window;
    window->redockButton()->click();
    EXPECT_TRUE(leafOf(*view, tree));
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
}

TEST_F(DisplayUndockingTest, ClosingDisplaysFromSendersOfTheWrongKindDoesNothing)
{
    DisplayPluginInterface* tree = view->trigger(QStringLiteral("CallTreeDisplay"));
    QPointer<QObject> guard = tree->object();
    view->closeDisplay();
    view->undockLeaf({});
    view->updatePendingTransactions(4);
    EXPECT_TRUE(guard);
    EXPECT_TRUE(view->undockedWindows().isEmpty());
    EXPECT_FALSE(view->pendingTransactionsBar()->isVisibleTo(view.get()));
}

TEST_F(DisplayUndockingTest, PendingTransactionsCountFinishedOnesOfTheBurst)
{
    std::shared_ptr<TraceDb> other = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0));
    for (TraceDb* source : { trace.get(), other.get() })
        QObject::connect(
            source, &TraceDb::numberOfRequestsChanged, view.get(), &BaseTraceView::updatePendingTransactions);
    QProgressBar* bar = view->pendingTransactionsBar();
    ASSERT_TRUE(bar);

    struct Step {
        TraceDb* source;
        std::size_t count;
        bool visible;
        int maximum;
        int value;
    };
    const std::vector<Step> steps {
        { trace.get(), 0, false, 1, 1 },
        { trace.get(), 3, true, 3, 0 },
        { other.get(), 2, true, 5, 0 },
        { trace.get(), 0, true, 5, 3 },
        { other.get(), 0, false, 1, 1 },
    };
    for (const Step& step : steps) {
        emit step.source->numberOfRequestsChanged(step.count);
        EXPECT_EQ(bar->isVisibleTo(view.get()), step.visible) << step.count;
        EXPECT_EQ(bar->maximum(), step.maximum) << step.count;
        EXPECT_EQ(bar->value(), step.value) << step.count;
    }
}

TEST_F(DisplayUndockingTest, SavedWindowsComeBackWithTheirPlaceAndSettings)
{
    DisplayPluginInterface* master = view->trigger(QStringLiteral("MasterTimelineDisplay"));
    DisplayPluginInterface* tree = view->trigger(QStringLiteral("CallTreeDisplay"));
    ASSERT_TRUE(master && tree);
    tree->settings()->setVariantValue("depth", 3);
    SingleDisplayView* treeWindow = undock(tree);
    SingleDisplayView* masterWindow = undock(master);
    ASSERT_TRUE(treeWindow && masterWindow);
    treeWindow->setGeometry(QRect(QPoint(120, 80), QSize(300, 200)));
    const QString treeId = tree->settings()->instanceId();

    // The trace's settings file holds what the displays had.
    TraceSettings& settings = trace->impl()->effectiveSettings();
    const QByteArray file = settings.toVariantMap(true, false);
    const QVariantList states = view->saveSingleDisplayStates();
    ASSERT_EQ(states.size(), 2);
    settings.applyVariantMap(file);

    view->restoreSingleDisplayStates(states);
    const QList<SingleDisplayView*> windows = view->undockedWindows();
    ASSERT_EQ(windows.size(), 2);
    SingleDisplayView* restoredTree = nullptr;
    SingleDisplayView* restoredMaster = nullptr;
    for (SingleDisplayView* window : windows) {
        const QString name = displayClassName(window->display());
        (name == QLatin1String("CallTreeDisplay") ? restoredTree : restoredMaster) = window;
    }
    ASSERT_TRUE(restoredTree && restoredMaster);
    EXPECT_EQ(displayClassName(restoredMaster->display()), QStringLiteral("MasterTimelineDisplay"));
    EXPECT_TRUE(restoredMaster->timeAxis());
    EXPECT_TRUE(restoredTree->display()->isUndocked());
    EXPECT_EQ(restoredTree->display()->traceDb(), trace.get());
    EXPECT_EQ(restoredTree->size(), QSize(300, 200));
    EXPECT_TRUE(restoredTree->isVisible());

    // The settings come back under a fresh identifier that remembers the
    // saved one.
    DisplaySettings* restoredSettings = restoredTree->display()->settings();
    EXPECT_EQ(restoredSettings->variantValue("depth").toInt(), 3);
    EXPECT_EQ(restoredSettings->storedId(), treeId);
    EXPECT_NE(restoredSettings->instanceId(), treeId);

    // Restored windows remember no place: redocked, the layout chooses.
    DisplayPluginInterface* restoredDisplay = restoredTree->display();
    emit restoredTree->redockMe();
    EXPECT_TRUE(leafOf(*view, restoredDisplay));
    EXPECT_FALSE(restoredDisplay->isUndocked());
    EXPECT_EQ(view->undockedWindows().size(), 1);
}

TEST_F(DisplayUndockingTest, StatesThatNameNoDisplayGiveNoWindow)
{
    const QVariantHash container { { QStringLiteral("className"), QStringLiteral("TimelineContainerDisplay") },
        { QStringLiteral("displayIdentifier"), QStringLiteral("7") },
        { QStringLiteral("timelineContainerState"), QVariantHash { { QStringLiteral("rows"), 2 } } } };
    const QVariantList states {
        QVariantHash { { QStringLiteral("className"), QStringLiteral("CallTreeDisplay") } },
        QVariantHash { { QStringLiteral("displayIdentifier"), QStringLiteral("1") } },
        QVariantHash { { QStringLiteral("className"), QStringLiteral("NoSuchDisplay") },
            { QStringLiteral("displayIdentifier"), QStringLiteral("1") } },
        container,
    };
    view->restoreSingleDisplayStates(states);
    const QList<SingleDisplayView*> windows = view->undockedWindows();
    ASSERT_EQ(windows.size(), 1);
    auto* restored = dynamic_cast<registrytest::TestContainer*>(windows.front()->display());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->state, container.value(QStringLiteral("timelineContainerState")).toHash());
    EXPECT_EQ(restored->layoutSettings, &trace->impl()->effectiveSettings().layout());
    const QVariantHash saved = windows.front()->saveState();
    EXPECT_EQ(saved.value(QStringLiteral("timelineContainerState")),
        container.value(QStringLiteral("timelineContainerState")));

    // A second restore replaces the windows.
    view->restoreSingleDisplayStates({});
    EXPECT_TRUE(view->undockedWindows().isEmpty());
}

TEST_F(DisplayUndockingTest, EnclosingViewIsTheNearestDocumentWindow)
{
    DisplayPluginInterface* tree = view->trigger(QStringLiteral("CallTreeDisplay"));
    EXPECT_EQ(findEnclosingView(tree->widget()), view.get());
    SingleDisplayView* window = undock(tree);
    ASSERT_TRUE(window);
    EXPECT_EQ(findEnclosingView(tree->widget()), window);
    EXPECT_EQ(findEnclosingView(window), window);
    QObject loose;
    EXPECT_FALSE(findEnclosingView(&loose));
    EXPECT_FALSE(findEnclosingView(nullptr));
}

// Whether the icon's opaque pixels are light.
bool drawnLight(const QIcon& icon)
{
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() > 200)
                return colour.lightness() > 127;
        }
    }
    return false;
}

TEST_F(DisplayUndockingTest, RedockIconFollowsThePalette)
{
    SingleDisplayView* window = undock(view->trigger(QStringLiteral("CallTreeDisplay")));
    ASSERT_TRUE(window);
    EXPECT_FALSE(drawnLight(window->redockButton()->icon()));
    QPalette dark = window->palette();
    dark.setColor(QPalette::Base, Qt::black);
    window->setPalette(dark);
    EXPECT_TRUE(drawnLight(window->redockButton()->icon()));
    QPalette light = window->palette();
    light.setColor(QPalette::Base, Qt::white);
    window->setPalette(light);
    EXPECT_FALSE(drawnLight(window->redockButton()->icon()));
}

} // namespace
