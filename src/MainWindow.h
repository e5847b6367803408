#pragma once

#include "shared/QueryCache.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class ApplicationSettings;
class DisplayPlugin;
class QCloseEvent;
class QDialog;
class QTimer;
class TraceDb;
class ViewWindow;

// The application's central object, built once and never shown. Every
// window the user sees (views and top-level dialogs) registers here; the
// program ends when the last of them has gone, unless the open dialog is to
// come back. Quitting always runs through closeApplication. GUI thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Makes the open dialog on a page (0 the recent traces), for a parent
    // window or none. The main window registers and shows it.
    using OpenDialogFactory = std::function<QWidget*(int page, QWidget* parent)>;
    // Makes a comparison view with its number; the main window registers
    // and shows it.
    using CompareViewFactory = std::function<ViewWindow*(
        std::vector<std::shared_ptr<TraceDb>> traces, QString sessionFile, QByteArray settings, quint32 number)>;
    // The question whether to save the changed trace settings of the views,
    // not yet shown, or null when there is nothing to ask. It must report
    // QDialog::finished whatever the answer.
    using SaveSettingsQuestion = std::function<QDialog*(const QList<QPointer<ViewWindow>>& views)>;

    // Replaces, and deletes, a main window built before.
    explicit MainWindow(ApplicationSettings& settings);
    ~MainWindow() override;

    // The one main window, or null before it is built and after it is gone.
    static MainWindow* instance();

    void setOpenDialogFactory(OpenDialogFactory factory) { m_openDialogFactory = std::move(factory); }
    void setCompareViewFactory(CompareViewFactory factory) { m_compareViewFactory = std::move(factory); }
    void setSaveSettingsQuestion(SaveSettingsQuestion question) { m_saveSettingsQuestion = std::move(question); }

    ApplicationSettings& applicationSettings() const { return *m_settings; }
    QueryCache& queryCache() { return m_queryCache; }

    // Registers a view once and watches its destruction; a trace view is
    // detached from any parent window. Showing it is the caller's affair.
    void addView(ViewWindow* view);
    // The number of the next trace or comparison view. One counter for both,
    // so that no two views ever share a number (remote control names
    // sessions and displays by it); the first is 1.
    quint32 takeViewNumber() { return ++m_viewCounter; }
    // Drops destroyed windows from the registry; true when nothing is left.
    bool pruneClosedWindows();

    // One prototype of every display kind, in a fixed order; views make
    // their displays from them.
    const std::vector<DisplayPlugin*>& displayPrototypes() const { return m_displayPrototypes; }
    // The translated names of the displays a remote-control client may open,
    // in the order of their numbers, for the remote-control object.
    const QStringList& remoteDisplayNames() const { return m_remoteDisplayNames; }

    const QList<QPointer<ViewWindow>>& views() const { return m_views; }
    const std::list<QPointer<QWidget>>& openWidgets() const { return m_openWidgets; }

public slots:
    void updateWindowMenus();
    void addCompareViewSlot(
        std::vector<std::shared_ptr<TraceDb>> traces = {}, QString sessionFile = {}, QByteArray settings = {});
    void registerOpenWidget(QWidget* widget);
    void activateSubWindow(ViewWindow* view) const;
    // Null when no open dialog can be made.
    QPointer<QWidget> showOpenTraceDialog(int page = 0, QWidget* parent = nullptr);

private slots:
    void closeWindow();
    void removeView(ViewWindow* view);
    void removeOpenDialog(QWidget* widget);
    void closeApplication(bool sentFromDockMenu = false);
    void closeAllSubWindows(std::function<void()> allClosedCallback = {});
    void forceCloseAllViews();
    void closeAllOpenDialogs();
    bool remoteAccessCloseApplicationSlot();
    void closeDefaultOpenDialog() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void registerDisplays();
    void stopLastViewTimer();

    QList<QPointer<ViewWindow>> m_views;
    std::list<QPointer<QWidget>> m_openWidgets;
    // The open dialogs among the open widgets.
    QList<QPointer<QWidget>> m_openDialogs;
    // The question of a close-all still waiting for its answer.
    QPointer<QDialog> m_saveSettingsDialog;
    // Released after the views that use them.
    std::vector<std::unique_ptr<DisplayPlugin>> m_ownedPrototypes;
    std::vector<DisplayPlugin*> m_displayPrototypes;
    QStringList m_remoteDisplayNames;
    ApplicationSettings* m_settings;
    QueryCache m_queryCache;
    // Shows the open dialog on the turn of the event loop after the last view
    // has gone; gone itself once the application is closing.
    QPointer<QTimer> m_lastViewTimer;
    quint32 m_viewCounter = 0;
    OpenDialogFactory m_openDialogFactory;
    CompareViewFactory m_compareViewFactory;
    SaveSettingsQuestion m_saveSettingsQuestion;
};
