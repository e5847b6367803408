#pragma once

// A main window as the views see it: the registry of windows, the shared
// services and menus, with what the views asked of it recorded.

#include "view/ViewHost.h"

#include "display/DisplayFactories.h"
#include "display/shared/DisplayCatalogue.h"
#include "display/shared/DisplayPluginInterface.h"
#include "settings/ApplicationSettings.h"
#include "shared/QueryCache.h"
#include "widgets/ViewWindow.h"

#include <QAction>
#include <QMenu>
#include <QObject>

#include <memory>
#include <vector>

namespace viewtest {

// One prototype of every display kind, as the main window makes them.
class DisplayPrototypes {
public:
    DisplayPrototypes()
    {
        DisplayCatalogue catalogue;
        installDisplayFactories(catalogue);
        m_owned = catalogue.createPrototypes();
        for (const auto& prototype : m_owned)
            m_prototypes.push_back(prototype.get());
    }

    const std::vector<DisplayPluginInterface*>& all() const { return m_prototypes; }
    // The prototype whose display name is name, or null.
    DisplayPluginInterface* named(const QString& name) const
    {
        for (DisplayPluginInterface* prototype : m_prototypes) {
            if (prototype->name() == name)
                return prototype;
        }
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<DisplayPluginInterface>> m_owned;
    std::vector<DisplayPluginInterface*> m_prototypes;
};

class FakeViewHost : public ViewHost {
public:
    // What the last fillWindowMenu call was given.
    struct WindowMenuCall {
        QPointer<QMenu> menu;
        QPointer<QMenu> submenu;
        QPointer<QAction> action;
    };

    explicit FakeViewHost(ApplicationSettings& settings)
        : m_settings(settings)
    {
    }

    QObject* hostObject() override { return m_object.get(); }
    ApplicationSettings& applicationSettings() const override { return m_settings; }
    QueryCache& queryCache() override { return m_queryCache; }
    const std::vector<DisplayPluginInterface*>& displayPrototypes() const override { return m_prototypes.all(); }
    const QList<QPointer<ViewWindow>>& views() const override { return m_views; }
    void addView(ViewWindow* view) override
    {
        if (view && !m_views.contains(view))
            m_views.append(view);
    }
    quint32 takeViewNumber() override { return ++m_viewNumber; }
    void updateWindowMenus() override { ++m_windowMenuUpdates; }
    QPointer<QMenu> addOpenActions(QMenu* menu) override
    {
        if (!menu)
            return nullptr;
        menu->addAction(QStringLiteral("&Open..."));
        return menu->addMenu(QStringLiteral("Open Recent"));
    }
    QPointer<QAction> addPreferencesAction(const QPointer<QMenu>& menu, std::function<void()> action) override
    {
        if (!menu)
            return nullptr;
        QAction* entry = menu->addAction(QStringLiteral("&Preferences..."));
        QObject::connect(entry, &QAction::triggered, entry, [action] { action(); });
        return entry;
    }
    void addQuitAction(const QPointer<QMenu>& menu) override
    {
        if (menu)
            menu->addAction(QStringLiteral("&Quit"));
    }
    QMenu* addToolsMenu(QMenuBar* menuBar, TraceDb* trace) override
    {
        (void)menuBar;
        (void)trace;
        return nullptr;
    }
    void fillWindowMenu(
        const QPointer<QMenu>& menu, const QPointer<QMenu>& submenu, const QPointer<QAction>& action) override
    {
        m_windowMenuCall = { menu, submenu, action };
        ++m_windowMenuFills;
    }
    void addHelpMenu(QMenu* menu) override
    {
        if (menu)
            menu->addAction(QStringLiteral("&About"));
    }
    void viewPreferences(QWidget* parent) override
    {
        (void)parent;
        ++m_preferencesShown;
    }

    QPointer<QWidget> showOpenTraceDialog(int page, QWidget* parent) override
    {
        (void)page;
        (void)parent;
        ++m_openDialogsShown;
        return nullptr;
    }

    QDialog* askToSaveTraceSettings(const QList<QPointer<ViewWindow>>& views) override
    {
        ++m_saveQuestionsAsked;
        return m_saveQuestion ? m_saveQuestion(views) : nullptr;
    }
    // Makes the close question; unset, no view has anything to save.
    void setSaveQuestion(std::function<QDialog*(const QList<QPointer<ViewWindow>>&)> question)
    {
        m_saveQuestion = std::move(question);
    }
    int saveQuestionsAsked() const { return m_saveQuestionsAsked; }

    // The host goes away as a closing main window does.
    void destroyHostObject() { m_object.reset(); }
    const DisplayPrototypes& prototypes() const { return m_prototypes; }
    const WindowMenuCall& windowMenuCall() const { return m_windowMenuCall; }
    int windowMenuFills() const { return m_windowMenuFills; }
    int preferencesShown() const { return m_preferencesShown; }
    int openDialogsShown() const { return m_openDialogsShown; }

private:
    ApplicationSettings& m_settings;
    std::unique_ptr<QObject> m_object = std::make_unique<QObject>();
    QueryCache m_queryCache { std::uint64_t { 1 } << 26 };
    DisplayPrototypes m_prototypes;
    QList<QPointer<ViewWindow>> m_views;
    quint32 m_viewNumber = 0;
    int m_windowMenuUpdates = 0;
    int m_windowMenuFills = 0;
    int m_preferencesShown = 0;
    int m_openDialogsShown = 0;
    WindowMenuCall m_windowMenuCall;
    std::function<QDialog*(const QList<QPointer<ViewWindow>>&)> m_saveQuestion;
    int m_saveQuestionsAsked = 0;
};

} // namespace viewtest
