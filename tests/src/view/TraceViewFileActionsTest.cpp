// The trace view's File menu on the real internal server: which entries a
// loaded and a loading view offer, reopening (a new view with the old
// settings and remote-control session, the old one closed) and cloning (a
// second view of the same loaded trace with the same settings).

#include "TraceViewFixture.h"

#include "remote/RemoteAccess.h"
#include "settings/GeneralSettings.h"
#include "settings/LayoutSettings.h"
#include "settings/SettingsFile.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>

#include <cmath>
#include <stdexcept>

namespace {

using viewtest::TraceViewFixture;

bool deleted(const QPointer<TraceView>& view)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view.isNull();
}

QAction* fileEntry(TraceView& view, const QString& text)
{
    return viewtest::menuEntry(view, QStringLiteral("&File"), text);
}

// The views of the host other than the given ones, still alive.
QList<TraceView*> otherViews(const viewtest::FakeViewHost& host, const QList<QPointer<TraceView>>& known)
{
    QList<TraceView*> others;
    for (const QPointer<ViewWindow>& window : host.views()) {
        auto* view = qobject_cast<TraceView*>(window.data());
        if (view && !known.contains(QPointer<TraceView>(view)))
            others.append(view);
    }
    return others;
}

class TraceViewFileActionsTest : public TraceViewFixture {
protected:
    void TearDown() override
    {
        // The views the tested actions made belong to the host.
        for (const QPointer<ViewWindow>& view : m_host.views())
            delete view.data();
        TraceViewFixture::TearDown();
    }

    // A view of the real ping-pong archive, loaded; null when the data are
    // missing (the test has been skipped or failed then).
    TraceView* loadedView()
    {
        const std::filesystem::path path = testsupport::realOtf2Archive("ping-pong-otf2");
        if (path.empty())
            return nullptr;
        TraceView* view = openView(path);
        EXPECT_TRUE(spin([this] { return loaded() || failed(); }));
        EXPECT_TRUE(loaded());
        return loaded() ? view : nullptr;
    }
};

TEST_F(TraceViewFileActionsTest, EntriesFollowTheLoadedState)
{
    const std::filesystem::path path = testsupport::realOtf2Archive("ping-pong-otf2");
    if (path.empty())
        return;
    TraceView* view = openView(path);

    struct Entry {
        const char* text;
        bool enabledWhileLoading;
        bool enabledLoaded;
        bool visibleLoaded;
    };
    // The internal server has no host name: it cannot be shut down.
    const Entry entries[] = {
        { "&Reopen", false, true, true },
        { "Clone", false, true, true },
        { "&Close", true, true, true },
        { "&New Comparison Session...", true, true, true },
        { "&Preferences...", false, true, true },
        { "&Save Preferences", false, true, true },
        { "&Import Preferences...", false, true, true },
        { "&Export Preferences...", false, true, true },
        { "&Shutdown Server...", false, false, false },
        { "&Quit", true, true, true },
    };
    for (const Entry& entry : entries) {
        QAction* action = fileEntry(*view, QString::fromLatin1(entry.text));
        ASSERT_NE(action, nullptr) << entry.text;
        EXPECT_EQ(action->isEnabled(), entry.enabledWhileLoading) << entry.text;
    }
    ASSERT_TRUE(spin([this] { return loaded() || failed(); }));
    ASSERT_TRUE(loaded());
    for (const Entry& entry : entries) {
        QAction* action = fileEntry(*view, QString::fromLatin1(entry.text));
        ASSERT_NE(action, nullptr) << entry.text;
        EXPECT_EQ(action->isEnabled(), entry.enabledLoaded) << entry.text;
        EXPECT_EQ(action->isVisible(), entry.visibleLoaded) << entry.text;
    }
    EXPECT_EQ(fileEntry(*view, QStringLiteral("&Reopen"))->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(fileEntry(*view, QStringLiteral("Clone"))->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(
        fileEntry(*view, QStringLiteral("&Export Preferences..."))->shortcut(), QKeySequence(QKeySequence::SaveAs));

    fileEntry(*view, QStringLiteral("&New Comparison Session..."))->trigger();
    EXPECT_EQ(m_host.openDialogsShown(), 1);
    fileEntry(*view, QStringLiteral("&Preferences..."))->trigger();
    EXPECT_EQ(m_host.preferencesShown(), 1);
}

// Exported preferences hold the view's arrangement; importing them brings
// the zoom back to the trace, and a foreign file is refused with a message.
TEST_F(TraceViewFileActionsTest, PreferencesGoOutAndComeBackThroughTheMenu)
{
    TraceView* view = loadedView();
    if (!view)
        return;
    TraceSettings* settings = view->traceSettings();
    testsupport::TempDir folder;
    const QString exported = QString::fromStdString((folder.path() / "exported").string());
    const QString foreign = QString::fromStdString((folder.path() / "foreign.osettings").string());
    QString answer = exported;
    QStringList messages;
    settings->setMessagePresenter([&messages](const QString& text) { messages.append(text); });
    PreferenceDialogs dialogs;
    dialogs.saveFileName = [&answer](QWidget*, const QString&, const QString&, const QString&) { return answer; };
    dialogs.openFileName = dialogs.saveFileName;
    const QString general = settings->general().storageName();
    dialogs.chooseCategories = [&general](QWidget*, const QList<BaseSettings*>&) { return QStringList { general }; };
    settings->setPreferenceDialogs(std::move(dialogs));

    const ContextData& context = view->traceDb()->context();
    const double quarter = (context.stopTime - context.startTime) / 4;
    const TimeRange stored { context.startTime + quarter, context.stopTime - quarter };
    settings->general().setZoom(stored);
    settings->layout().setGeneralLayoutState({});
    fileEntry(*view, QStringLiteral("&Export Preferences..."))->trigger();
    QFile written(exported + QStringLiteral(".osettings"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QVariantHash file = decodeSettingsFile(written.readAll()).values;
    const QVariantHash layout
        = file.value(QStringLiteral("settings")).toHash().value(settings->layout().storageName()).toHash();
    // The arrangement was stored before writing.
    EXPECT_TRUE(layout.contains(QStringLiteral("generalLayoutState")));
    EXPECT_FALSE(settings->layout().generalLayoutState().isEmpty());

    settings->general().setZoom({ context.startTime, context.stopTime });
    answer = written.fileName();
    fileEntry(*view, QStringLiteral("&Import Preferences..."))->trigger();
    EXPECT_EQ(settings->general().zoom(), stored);
    // The import restores the view: the trace takes the zoom again.
    EXPECT_EQ(view->traceDb()->impl()->zoom(), stored);
    EXPECT_TRUE(messages.isEmpty());

    QFile junk(foreign);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("<html>not preferences</html>");
    junk.close();
    settings->general().setZoom({ context.startTime, context.stopTime });
    answer = foreign;
    fileEntry(*view, QStringLiteral("&Import Preferences..."))->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith(QStringLiteral("Cannot import preferences file.")));
    EXPECT_EQ(settings->general().zoom(), (TimeRange { context.startTime, context.stopTime }));
}

// The new view takes over the session id; the old view's end must not end
// the remote-control session the new one goes on with.
TEST_F(TraceViewFileActionsTest, ReopenKeepsTheSessionAndTheSettings)
{
    const QPointer<TraceView> old = loadedView();
    if (!old)
        return;
    const uint id = old->sessionId();
    RemoteAccess::instance()->registerSession(id);
    old->traceSettings()->general().setPartialLoadedTimeRange({ 1.0, 2.0 });
    const QByteArray settings = old->traceSettings()->toVariantMap(true, true);
    const QString location = old->traceDb()->impl()->traceLocation();

    m_states.clear();
    fileEntry(*old, QStringLiteral("&Reopen"))->trigger();
    ASSERT_TRUE(spin([&] { return deleted(old); }));
    const QList<TraceView*> made = otherViews(m_host, {});
    ASSERT_EQ(made.size(), 1);
    TraceView* reopened = made.front();
    QObject::connect(reopened, &TraceView::loadingStateChanged, [this](int state) { m_states.push_back(state); });
    ASSERT_TRUE(spin([this] { return loaded() || failed(); }));
    EXPECT_TRUE(loaded());
    EXPECT_EQ(reopened->sessionId(), id);
    EXPECT_EQ(reopened->traceDb()->impl()->traceLocation(), location);
    // The old settings, not the settings file, were applied.
    const TimeRange range = reopened->traceSettings()->general().partialLoadedTimeRange();
    EXPECT_EQ(range.begin, 1.0);
    EXPECT_EQ(range.end, 2.0);
    EXPECT_FALSE(settings.isEmpty());
    // Still registered: closing it now succeeds.
    EXPECT_TRUE(RemoteAccess::instance()->closeSession(id, false));
}

// A part of the trace asked for before loading is what the view loads, is
// fixed once loaded, and is what a reopened view loads again.
TEST_F(TraceViewFileActionsTest, ReopenLoadsTheRequestedRangeAgain)
{
    const QPointer<TraceView> whole = loadedView();
    if (!whole)
        return;
    const ContextData& bounds = whole->traceDb()->context();
    const double span = bounds.stopTime - bounds.startTime;
    ASSERT_GT(span, 4.0);
    const TimeRange part { std::round(bounds.startTime + span / 4), std::round(bounds.stopTime - span / 4) };

    m_states.clear();
    const QPointer<TraceView> old = openView(testsupport::realOtf2Archive("ping-pong-otf2"));
    old->setRequestedTimeRange({ part.begin, part.end, false });
    ASSERT_TRUE(spin([this] { return loaded() || failed(); }));
    ASSERT_TRUE(loaded());
    EXPECT_DOUBLE_EQ(old->traceDb()->context().loadedStartTime, part.begin);
    EXPECT_DOUBLE_EQ(old->traceDb()->context().loadedStopTime, part.end);
    EXPECT_THROW(old->setRequestedTimeRange({ bounds.startTime, bounds.stopTime, false }), std::invalid_argument);

    m_states.clear();
    fileEntry(*old, QStringLiteral("&Reopen"))->trigger();
    ASSERT_TRUE(spin([&] { return deleted(old); }));
    const QList<TraceView*> made = otherViews(m_host, { whole });
    ASSERT_EQ(made.size(), 1);
    TraceView* reopened = made.front();
    QObject::connect(reopened, &TraceView::loadingStateChanged, [this](int state) { m_states.push_back(state); });
    ASSERT_TRUE(spin([this] { return loaded() || failed(); }));
    ASSERT_TRUE(loaded());
    EXPECT_DOUBLE_EQ(reopened->traceDb()->context().loadedStartTime, part.begin);
    EXPECT_DOUBLE_EQ(reopened->traceDb()->context().loadedStopTime, part.end);
}

TEST_F(TraceViewFileActionsTest, CloneMakesASecondViewWithTheSameSettings)
{
    TraceView* source = loadedView();
    if (!source)
        return;
    source->traceSettings()->general().setPartialLoadedTimeRange({ 3.0, 4.0 });
    fileEntry(*source, QStringLiteral("Clone"))->trigger();
    const QList<TraceView*> made = otherViews(m_host, m_views);
    ASSERT_EQ(made.size(), 1);
    TraceView* clone = made.front();
    EXPECT_TRUE(source->isVisible());
    EXPECT_TRUE(clone->isVisible());
    EXPECT_NE(clone->traceDb(), source->traceDb());
    EXPECT_TRUE(clone->traceDb()->impl()->isTraceLoaded());
    EXPECT_EQ(clone->sessionId(), source->sessionId());
    EXPECT_EQ(clone->traceDb()->impl()->traceLocation(), source->traceDb()->impl()->traceLocation());
    // The settings file's bytes carry their own dates; the categories match.
    EXPECT_EQ(clone->traceSettings()->general().saveState(), source->traceSettings()->general().saveState());
    EXPECT_EQ(clone->traceSettings()->layout().saveState(), source->traceSettings()->layout().saveState());
    const TimeRange range = clone->traceSettings()->general().partialLoadedTimeRange();
    EXPECT_EQ(range.begin, 3.0);
    EXPECT_EQ(range.end, 4.0);
    EXPECT_EQ(clone->windowIcon().cacheKey(), source->windowIcon().cacheKey());
    // The clone's own menu is that of a loaded view.
    QAction* reopen = fileEntry(*clone, QStringLiteral("&Reopen"));
    ASSERT_NE(reopen, nullptr);
    EXPECT_TRUE(reopen->isEnabled());
}

// A loaded view asks before it closes; once answered it closes without
// asking again. Refusing the question keeps it; a loading view closes at
// once.
TEST_F(TraceViewFileActionsTest, ClosingALoadedViewAsksOnce)
{
    const QPointer<TraceView> view = loadedView();
    if (!view)
        return;
    QPointer<QDialog> question;
    m_host.setSaveQuestion([&question](const QList<QPointer<ViewWindow>>& views) {
        EXPECT_EQ(views.size(), 1);
        question = new QDialog;
        return question.data();
    });
    EXPECT_FALSE(view->close());
    ASSERT_TRUE(question);
    EXPECT_EQ(question->parentWidget(), view.data());
    EXPECT_TRUE(question->isVisible());
    question->reject();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(m_host.saveQuestionsAsked(), 1);

    EXPECT_FALSE(view->close());
    ASSERT_TRUE(question);
    question->accept();
    EXPECT_TRUE(spin([&] { return deleted(view); }));
    EXPECT_EQ(m_host.saveQuestionsAsked(), 2);
}

TEST_F(TraceViewFileActionsTest, NothingToSaveClosesWithoutABox)
{
    const QPointer<TraceView> view = loadedView();
    if (!view)
        return;
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(spin([&] { return deleted(view); }));
    EXPECT_EQ(m_host.saveQuestionsAsked(), 1);
    EXPECT_TRUE(messageBoxes().empty());
}

// The application's closing has asked already.
TEST_F(TraceViewFileActionsTest, ClosingWithoutAskingClosesAtOnce)
{
    const QPointer<TraceView> view = loadedView();
    if (!view)
        return;
    view->setCloseWithoutAsking(true);
    EXPECT_TRUE(view->close());
    EXPECT_EQ(m_host.saveQuestionsAsked(), 0);
}

} // namespace
