// The main window's registry of windows: registering and numbering views,
// watching them go, bringing back the open dialog or ending the program,
// and closing everything with one question about unsaved settings.

#include "MainWindow.h"
#include "SaveViewSettingsQuestion.h"

#include "settings/ApplicationSettings.h"
#include "support/SettingsSandbox.h"
#include "widgets/ViewWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using testsupport::SettingsSandbox;

// What happened to a view, kept beyond its destruction.
struct ViewRecord {
    int saves = 0;
    int closeEvents = 0;
    bool closedWithoutAsking = false;
};

// A view that records what the main window does with it.
class RecordingView : public ViewWindow {
public:
    explicit RecordingView(QWidget* parent = nullptr, bool traceView = false)
        : ViewWindow(parent)
        , m_traceView(traceView)
    {
    }

    void updateWindowMenu() override { ++menuUpdates; }
    bool hasUnsavedSettings() const override { return unsaved; }
    void saveSettings() override { ++record->saves; }
    bool isTraceView() const override { return m_traceView; }

    bool unsaved = false;
    // Refuses to close even when told not to ask.
    bool refuses = false;
    int menuUpdates = 0;
    std::shared_ptr<ViewRecord> record = std::make_shared<ViewRecord>();

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++record->closeEvents;
        record->closedWithoutAsking = closeWithoutAsking();
        event->setAccepted(!refuses);
    }

private:
    bool m_traceView;
};

class RefusingDialog : public QDialog {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Runs start on the first turn of the application's event loop and the loop
// until the program ends; 99 when it did not end within the deadline.
int runUntilProgramEnds(const std::function<void()>& start)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    deadline.start(10000);
    QTimer::singleShot(0, start);
    return QApplication::exec();
}

void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<SaveViewSettingsQuestion*> visibleQuestions()
{
    std::vector<SaveViewSettingsQuestion*> questions;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* question = qobject_cast<SaveViewSettingsQuestion*>(widget);
        if (question && question->isVisible())
            questions.push_back(question);
    }
    return questions;
}

void invoke(QObject* object, const char* slot)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(object, slot, Qt::DirectConnection)) << slot;
}

class MainWindowRegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The program turns this off while the main window decides.
        m_quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(false);
        m_window.reset();
        makeWindow();
    }

    void TearDown() override
    {
        m_window.reset();
        for (const QPointer<QWidget>& widget : m_openDialogs)
            delete widget.data();
        deleteClosedWindows();
        QApplication::setQuitOnLastWindowClosed(m_quitOnLastWindowClosed);
    }

    // A fresh main window whose open dialogs are plain dialogs, recorded.
    void makeWindow()
    {
        m_window.reset();
        m_window = std::make_unique<MainWindow>(m_settings);
        m_window->setOpenDialogFactory([this](int page, QWidget* parent) {
            m_openDialogRequests.push_back({ page, parent });
            auto* dialog = new QDialog;
            m_openDialogs.push_back(dialog);
            return dialog;
        });
    }

    RecordingView* addView(bool traceView = false)
    {
        auto* view = new RecordingView(nullptr, traceView);
        m_window->addView(view);
        view->show();
        return view;
    }

    QDialog* openDialog()
    {
        QPointer<QWidget> dialog = m_window->showOpenTraceDialog();
        return qobject_cast<QDialog*>(dialog.data());
    }

    // Whether the main window ended the program (its close event accepted).
    static bool programEnding() { return QApplication::quitOnLastWindowClosed(); }

    struct OpenDialogRequest {
        int page;
        QWidget* parent;
    };

    SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    std::unique_ptr<MainWindow> m_window;
    std::vector<OpenDialogRequest> m_openDialogRequests;
    std::vector<QPointer<QWidget>> m_openDialogs;
    bool m_quitOnLastWindowClosed = true;
};

TEST_F(MainWindowRegistryTest, IsTheOneInstanceUntilReplacedOrDestroyed)
{
    EXPECT_EQ(MainWindow::instance(), m_window.get());

    QPointer<RecordingView> view = addView();
    // A second main window replaces the first, which takes its views along.
    auto* replacement = new MainWindow(m_settings);
    (void)m_window.release();
    EXPECT_EQ(MainWindow::instance(), replacement);
    EXPECT_TRUE(view.isNull());
    EXPECT_FALSE(programEnding()) << "destroying the registry is not closing the last window";

    delete replacement;
    EXPECT_EQ(MainWindow::instance(), nullptr);
}

TEST_F(MainWindowRegistryTest, RegisteringAViewTwiceKeepsOneEntryAndOneSetOfConnections)
{
    RecordingView* view = addView();
    m_window->addView(view);

    EXPECT_EQ(m_window->views().size(), 1);
    EXPECT_EQ(view->menuUpdates, 1);
    emit view->closeMe();
    EXPECT_EQ(view->record->closeEvents, 1);
}

TEST_F(MainWindowRegistryTest, OnlyTraceViewsAreDetachedFromTheirParent)
{
    QWidget parent;
    for (const bool traceView : { true, false }) {
        auto* view = new RecordingView(&parent, traceView);
        m_window->addView(view);
        EXPECT_EQ(view->parentWidget() == nullptr, traceView) << "trace view: " << traceView;
        // Registering again applies the rule again.
        view->setParent(&parent);
        m_window->addView(view);
        EXPECT_EQ(view->parentWidget() == nullptr, traceView) << "trace view: " << traceView;
        if (traceView)
            delete view;
    }
}

TEST_F(MainWindowRegistryTest, ActivatesOnlyRegisteredViews)
{
    RecordingView* registered = addView();
    RecordingView stranger;
    for (ViewWindow* view : std::initializer_list<ViewWindow*> { registered, &stranger })
        view->showMinimized();

    m_window->activateSubWindow(nullptr);
    m_window->activateSubWindow(&stranger);
    m_window->activateSubWindow(registered);

    EXPECT_TRUE(stranger.isMinimized());
    EXPECT_FALSE(registered->isMinimized());
}

TEST_F(MainWindowRegistryTest, ViewsAskToBeClosedThroughTheRegistryOnly)
{
    RecordingView* registered = addView();
    RecordingView stranger;
    // Connected by name, as only registered views are by the main window.
    QObject::connect(&stranger, SIGNAL(closeMe()), m_window.get(), SLOT(closeWindow()));

    emit stranger.closeMe();
    emit registered->closeMe();

    EXPECT_EQ(stranger.record->closeEvents, 0);
    EXPECT_EQ(registered->record->closeEvents, 1);
    EXPECT_FALSE(registered->record->closedWithoutAsking) << "a view closed on its own request may still ask";
}

TEST_F(MainWindowRegistryTest, RemainingViewsForgetADestroyedViewAndFollowTitles)
{
    QPointer<RecordingView> first = addView();
    RecordingView* second = addView();
    const int updatesBefore = second->menuUpdates;

    delete first.data();
    EXPECT_EQ(m_window->views(), QList<QPointer<ViewWindow>> { second });
    EXPECT_EQ(second->menuUpdates, updatesBefore + 1);

    second->setWindowTitle(QStringLiteral("Trace View - other.otf2"));
    EXPECT_EQ(second->menuUpdates, updatesBefore + 2);
}

TEST_F(MainWindowRegistryTest, TraceAndComparisonViewsShareOneCounterFromOne)
{
    std::vector<quint32> comparisonNumbers;
    QPointer<RecordingView> comparison;
    m_window->setCompareViewFactory(
        [&](std::vector<std::shared_ptr<TraceDb>> traces, QString sessionFile, QByteArray, quint32 number) {
            EXPECT_TRUE(traces.empty());
            EXPECT_EQ(sessionFile, QStringLiteral("/tmp/a.ocompare"));
            comparisonNumbers.push_back(number);
            comparison = new RecordingView;
            return comparison.data();
        });

    EXPECT_EQ(m_window->takeViewNumber(), 1u);
    QMetaObject::invokeMethod(m_window.get(), "addCompareViewSlot", Qt::DirectConnection,
        Q_ARG(std::vector<std::shared_ptr<TraceDb>>, {}), Q_ARG(QString, QStringLiteral("/tmp/a.ocompare")));
    EXPECT_EQ(m_window->takeViewNumber(), 3u);

    EXPECT_EQ(comparisonNumbers, std::vector<quint32> { 2 });
    ASSERT_FALSE(comparison.isNull());
    EXPECT_TRUE(m_window->views().contains(comparison.data()));
    EXPECT_TRUE(comparison->isVisible());
}

TEST_F(MainWindowRegistryTest, ClosingTheLastViewBringsTheOpenDialogBackWhenAsked)
{
    m_settings.showOpenDialogOnLastClose = true;
    RecordingView* first = addView();
    RecordingView* second = addView();

    first->close();
    deleteClosedWindows();
    EXPECT_TRUE(m_openDialogRequests.empty()) << "a view is still open";

    second->close();
    deleteClosedWindows();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_openDialogRequests.empty(); }, 5000));
    EXPECT_EQ(m_openDialogRequests.front().page, 0);
    EXPECT_EQ(m_openDialogRequests.front().parent, nullptr);
    ASSERT_EQ(m_window->openWidgets().size(), 1u);
    QWidget* dialog = m_window->openWidgets().front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(programEnding());
}

TEST_F(MainWindowRegistryTest, ClosingTheLastViewEndsTheProgramWhenNotAsked)
{
    m_settings.showOpenDialogOnLastClose = false;
    RecordingView* view = addView();

    EXPECT_EQ(runUntilProgramEnds([view] { view->close(); }), 0);
    EXPECT_TRUE(m_openDialogRequests.empty());
}

TEST_F(MainWindowRegistryTest, ClosingTheOpenDialogEndsTheProgramOnlyWhenNothingElseIsOpen)
{
    RecordingView* view = addView();
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);

    dialog->close();
    deleteClosedWindows();
    EXPECT_TRUE(m_window->openWidgets().empty());
    EXPECT_EQ(m_window->views().size(), 1);
    EXPECT_FALSE(programEnding());

    QWidget* lastDialog = openDialog();
    view->close();
    deleteClosedWindows();
    EXPECT_TRUE(m_window->views().isEmpty());
    EXPECT_FALSE(programEnding()) << "the open dialog is still there";
    EXPECT_EQ(runUntilProgramEnds([lastDialog] { lastDialog->close(); }), 0);
    EXPECT_EQ(m_openDialogRequests.size(), 2u) << "the last dialog does not come back";
}

TEST_F(MainWindowRegistryTest, AWidgetRegisteredTwiceGoesWithOneDestruction)
{
    addView();
    auto* widget = new QWidget;
    m_window->registerOpenWidget(widget);
    m_window->registerOpenWidget(widget);
    EXPECT_EQ(m_window->openWidgets().size(), 2u);

    delete widget;
    EXPECT_TRUE(m_window->openWidgets().empty());
    EXPECT_FALSE(programEnding()) << "the view is still open";
}

TEST_F(MainWindowRegistryTest, WithoutAnOpenDialogTheLastViewEndsTheProgram)
{
    m_settings.showOpenDialogOnLastClose = true;
    m_window->setOpenDialogFactory([](int, QWidget*) { return nullptr; });
    RecordingView* view = addView();

    EXPECT_EQ(runUntilProgramEnds([view] { view->close(); }), 0);
}

// Closing everything at once.
class MainWindowClosingTest : public MainWindowRegistryTest { };

struct QuitCase {
    const char* name;
    QMessageBox::StandardButton answer;
    int expectedSaves;
};

TEST_F(MainWindowClosingTest, QuitAsksOnceAboutUnsavedSettingsThenClosesEverything)
{
    for (const QuitCase& row :
        { QuitCase { "save", QMessageBox::Save, 1 }, QuitCase { "discard", QMessageBox::Discard, 0 } }) {
        SCOPED_TRACE(row.name);
        makeWindow();
        QPointer<RecordingView> changed = addView(true);
        changed->unsaved = true;
        QPointer<RecordingView> unchanged = addView(true);
        const std::shared_ptr<ViewRecord> changedRecord = changed->record;
        const std::shared_ptr<ViewRecord> unchangedRecord = unchanged->record;
        QPointer<QWidget> dialog = new QDialog;
        m_window->registerOpenWidget(dialog);
        dialog->show();

        invoke(m_window.get(), "closeApplication");
        // Further requests while the question waits change nothing.
        invoke(m_window.get(), "closeApplication");
        bool remoteAnswer = false;
        QMetaObject::invokeMethod(
            m_window.get(), "remoteAccessCloseApplicationSlot", Qt::DirectConnection, Q_RETURN_ARG(bool, remoteAnswer));
        EXPECT_TRUE(remoteAnswer);

        const std::vector<SaveViewSettingsQuestion*> questions = visibleQuestions();
        ASSERT_EQ(questions.size(), 1u);
        SaveViewSettingsQuestion* question = questions.front();
        EXPECT_EQ(question->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(changed->record->closeEvents + unchanged->record->closeEvents, 0)
            << "nothing closes before the answer";
        EXPECT_TRUE(dialog->isVisible());

        EXPECT_EQ(runUntilProgramEnds([&] { question->button(row.answer)->click(); }), 0);
        EXPECT_EQ(changedRecord->saves, row.expectedSaves);
        for (const ViewRecord* record : { changedRecord.get(), unchangedRecord.get() }) {
            EXPECT_EQ(record->closeEvents, 1);
            EXPECT_TRUE(record->closedWithoutAsking);
        }
        deleteClosedWindows();
        EXPECT_TRUE(changed.isNull());
        EXPECT_TRUE(dialog.isNull());
        EXPECT_TRUE(m_window->pruneClosedWindows());
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

TEST_F(MainWindowClosingTest, QuitWithOnlyTheOpenDialogAsksNothing)
{
    QPointer<QDialog> dialog = openDialog();

    EXPECT_EQ(runUntilProgramEnds([this] { invoke(m_window.get(), "closeApplication"); }), 0);
    EXPECT_TRUE(visibleQuestions().empty());
    deleteClosedWindows();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(MainWindowClosingTest, CloseAllAsksOnceThenFollowsTheLastViewRule)
{
    for (const bool showOpenDialog : { true, false }) {
        SCOPED_TRACE(showOpenDialog ? "open dialog comes back" : "program ends");
        m_settings.showOpenDialogOnLastClose = showOpenDialog;
        makeWindow();
        m_openDialogRequests.clear();
        QPointer<RecordingView> first = addView(true);
        first->unsaved = true;
        QPointer<RecordingView> second = addView(true);

        invoke(m_window.get(), "closeAllSubWindows");
        invoke(m_window.get(), "closeAllSubWindows");
        const std::vector<SaveViewSettingsQuestion*> questions = visibleQuestions();
        ASSERT_EQ(questions.size(), 1u);

        if (showOpenDialog) {
            questions.front()->button(QMessageBox::Discard)->click();
            EXPECT_EQ(first->record->closeEvents, 1);
            EXPECT_EQ(second->record->closeEvents, 1);
            deleteClosedWindows();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !m_openDialogRequests.empty(); }, 5000));
            EXPECT_EQ(m_openDialogRequests.size(), 1u) << "one dialog for all views";
            EXPECT_FALSE(programEnding());
        } else {
            EXPECT_EQ(runUntilProgramEnds([&] {
                questions.front()->button(QMessageBox::Discard)->click();
                deleteClosedWindows();
            }),
                0);
            EXPECT_TRUE(m_openDialogRequests.empty());
        }
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(second.isNull());
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

TEST_F(MainWindowClosingTest, AWindowThatRefusesToCloseKeepsTheProgramRunning)
{
    RecordingView* view = addView();
    view->refuses = true;
    auto* refusingDialog = new RefusingDialog;
    m_openDialogs.push_back(refusingDialog);
    m_window->registerOpenWidget(refusingDialog);
    refusingDialog->show();
    QPointer<QDialog> dialog = openDialog();

    invoke(m_window.get(), "closeApplication");

    EXPECT_FALSE(programEnding());
    EXPECT_EQ(m_window->views(), QList<QPointer<ViewWindow>> { view });
    EXPECT_EQ(m_window->openWidgets().size(), 1u);
    EXPECT_EQ(m_window->openWidgets().front(), refusingDialog);
    deleteClosedWindows();
    EXPECT_TRUE(dialog.isNull()) << "the other dialog closed";
}

TEST_F(MainWindowClosingTest, ClosesOnlyVisibleOpenDialogsAtStart)
{
    QPointer<QDialog> shown = openDialog();
    QPointer<QDialog> hidden = openDialog();
    hidden->hide();
    auto* otherWidget = new QDialog;
    m_openDialogs.push_back(otherWidget);
    m_window->registerOpenWidget(otherWidget);
    otherWidget->show();

    invoke(m_window.get(), "closeDefaultOpenDialog");
    deleteClosedWindows();

    EXPECT_TRUE(shown.isNull());
    EXPECT_FALSE(hidden.isNull());
    EXPECT_TRUE(otherWidget->isVisible()) << "not an open dialog";
}

} // namespace
