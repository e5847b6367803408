#pragma once

// Trace views on the real internal server: a view opened as the main window
// opens one, with its closing wired as the main window wires it, and the
// message boxes it shows.

#include "FakeViewHost.h"

#include "../shared/InternalServerUp.h"
#include "../shared/TraceSessionTestSupport.h"

#include "settings/ApplicationSettings.h"
#include "settings/LoadedTraceInfo.h"
#include "support/SettingsSandbox.h"
#include "support/TestData.h"
#include "view/TraceView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace viewtest {

// The entry of a menu of the view's menu bar, both by their texts; null
// when either is missing.
inline QAction* menuEntry(const TraceView& view, const QString& menuText, const QString& text)
{
    for (QAction* menu : view.menuBar()->actions()) {
        if (menu->text() != menuText || !menu->menu())
            continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

class TraceViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.emplace(m_workers);
        ASSERT_TRUE(m_server->up);
    }
    void TearDown() override
    {
        for (const QPointer<TraceView>& view : m_views)
            delete view.data();
        closeMessageBoxes();
        shutDownServer();
    }

    // A view for path on the internal server, opened; its loading states
    // are recorded. Without prototypes it has the host's.
    TraceView* openView(const std::filesystem::path& path, bool loadPartially = false,
        std::vector<DisplayPluginInterface*> prototypes = {}, QByteArray preferences = {})
    {
        if (prototypes.empty())
            prototypes = m_host.displayPrototypes();
        auto* view = new TraceView(
            &m_host, {}, std::move(prototypes), &m_settings, m_host.takeViewNumber(), std::move(preferences));
        m_views.append(view);
        // As the main window closes a view that asks for it.
        QObject::connect(view, &BaseView::closeMe, view, &QWidget::close);
        QObject::connect(view, &TraceView::loadingStateChanged, [this](int state) { m_states.push_back(state); });
        view->openTrace(LoadedTraceInfo { std::nullopt, QString::fromStdString(path.string()), loadPartially });
        return view;
    }

    // openView, then waits until loading ended; null when the view went.
    TraceView* openLoadedView(const std::filesystem::path& path)
    {
        m_states.clear();
        QPointer<TraceView> view = openView(path);
        EXPECT_TRUE(spin([&] { return loaded() || failed() || !view; }));
        EXPECT_TRUE(loaded());
        return view;
    }

    // A view of the ping-pong archive with these prototypes, loaded with the
    // settings bytes when given and its layout restored (its File menu
    // enabled, nothing left to save); null when the archive is missing or
    // does not load.
    TraceView* restoredPingPongView(std::vector<DisplayPluginInterface*> prototypes, QByteArray preferences = {})
    {
        const std::filesystem::path path = testsupport::realTrace("real/ping-pong-otf2/traces.otf2");
        if (path.empty())
            return nullptr;
        m_states.clear();
        TraceView* view = openView(path, false, std::move(prototypes), std::move(preferences));
        if (!spin([&] { return loaded() || failed(); }) || !loaded())
            return nullptr;
        if (!spin([&] { return view->menuBar()->actions()[0]->menu()->isEnabled() && !view->isWindowModified(); }))
            return nullptr;
        return view;
    }

    bool loaded() const { return !m_states.empty() && m_states.back() == 100; }
    bool failed() const { return !m_states.empty() && m_states.back() == -1; }

    static bool spin(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return connectiontest::spinUntil(done, limit);
    }

    static std::vector<QMessageBox*> messageBoxes()
    {
        std::vector<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                boxes.push_back(box);
        }
        return boxes;
    }
    static void closeMessageBoxes()
    {
        for (QMessageBox* box : messageBoxes())
            box->close();
        QApplication::processEvents();
    }

    // Ends the server's run, so that it stops within its deadline.
    void shutDownServer()
    {
        if (!m_server || !m_server->up)
            return;
        TraceSession session(nullptr);
        sessiontest::Heard heard(session);
        if (session.connectToServer(sessiontest::InternalServerUp::configuration()) != 0)
            return;
        if (!spin([&] { return heard.ready > 0; }, std::chrono::seconds(20)))
            return;
        session.shutdownServer();
        spin([&] { return session.connection()->numberOfRequests() == 0; }, std::chrono::seconds(10));
    }

    testsupport::SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    FakeViewHost m_host { m_settings };
    // Set by a derived fixture's constructor to run other than two workers.
    std::uint32_t m_workers = 2;
    std::optional<sessiontest::InternalServerUp> m_server;
    QList<QPointer<TraceView>> m_views;
    std::vector<int> m_states;
};

} // namespace viewtest
