#pragma once

#include "widgets/ViewWindow.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class ApplicationSettings;
class BaseViewInterface;
class DisplayPluginInterface;
class QAction;
class QMenu;
class QUndoStack;
class TraceDb;
class TraceSettings;
class ViewHost;
struct DisplayLayoutItemPosition;

// The common base of the document windows the main window keeps: the menus
// of the menu bar, the main window it belongs to, the display prototypes
// and their lookup by class name, the two-part title with its duplicate
// number and the logo action. The concrete windows build their menus and
// answer the operations the main window, the trace model and the layout
// code call on every kind of document window.
class BaseView : public ViewWindow {
    Q_OBJECT

public:
    // Values of settingsSaveBehavior().
    enum SaveBehavior : int {
        AskToSave = 1,
        SaveWithoutAsking = 2,
        CloseWithoutSaving = 3,
    };

    // The host may be null; the prototypes belong to the host and must
    // outlive the window's use of them.
    BaseView(QWidget* parent, ViewHost* host, std::vector<DisplayPluginInterface*> prototypes,
        ApplicationSettings* applicationSettings);
    ~BaseView() override;
    BaseView(const BaseView&) = delete;
    BaseView& operator=(const BaseView&) = delete;

    QSize sizeHint() const override;

    // A hook for windows that show a single display; nothing by default.
    virtual void displayWindowHook() { }
    // Opens an existing display in this window at a place in its layout.
    virtual void openDisplay(
        DisplayPluginInterface* display, TraceDb* traceDb, const QList<DisplayLayoutItemPosition>& positionStack)
        = 0;
    virtual QSet<DisplayPluginInterface*> displays() const = 0;
    // Offered every trace change sent for dispatch before any display; true
    // when the window took it over.
    virtual bool handleTraceNotification(TraceDb* traceDb, int kind, const QVariant& value);
    virtual TraceSettings* traceSettings() const = 0;
    // How unsaved settings are handled when the window closes (SaveBehavior).
    virtual int settingsSaveBehavior() const;
    // The docked time axis among the window's displays, or null.
    virtual DisplayPluginInterface* timeScaleDisplay() const;
    // The traces of a comparison window in its order; null for the others.
    virtual const std::vector<std::shared_ptr<TraceDb>>* comparedTraces() const { return nullptr; }

    // Asking to save is what the quit question lists.
    bool hasUnsavedSettings() const override { return settingsSaveBehavior() == AskToSave; }

    // Sets both title parts, the smallest duplicate number no other window
    // with the same parts uses, and the window title.
    void setViewTitle(const QString& kind, const QString& detail);
    const QString& titleKind() const { return m_titleKind; }
    const QString& titleDetail() const { return m_titleDetail; }

    // The action that shows the logo display, made on first use; null when
    // no logo display is registered.
    QPointer<QAction> logoDisplayAction();

    // The prototype registered under a display class name (legacy names
    // included), or null.
    DisplayPluginInterface* displayPlugin(const QString& className) const;
    const std::vector<DisplayPluginInterface*>& displayPrototypes() const { return m_prototypes; }
    // The prototypes by class name, legacy names included.
    const QMap<QString, DisplayPluginInterface*>& displayPluginTable() const { return m_displayPlugins; }

    // The host while it lives, else null.
    ViewHost* host() const;
    ApplicationSettings* applicationSettings() const { return m_applicationSettings; }
    // What the trace model sees of this window when it registers with it.
    BaseViewInterface* traceModelView() const { return m_traceModelView.get(); }

    bool isCloseConfirmed() const { return m_closeConfirmed; }
    void setCloseConfirmed(bool confirmed) { m_closeConfirmed = confirmed; }

signals:
    void settingsSaved();
    void showOrvaneDisplay();

protected:
    // Filled by the concrete window when it builds its menu bar.
    QPointer<QMenu> m_recentTracesMenu;
    QPointer<QMenu> m_fileMenu;
    QPointer<QMenu> m_editMenu;
    QPointer<QMenu> m_chartMenu;
    QPointer<QMenu> m_traceMenu;
    QPointer<QMenu> m_windowMenu;
    QPointer<QMenu> m_helpMenu;
    QPointer<QMenu> m_toolbarsMenu;

private:
    ViewHost* m_host;
    QPointer<QObject> m_hostObject;
    ApplicationSettings* m_applicationSettings;
    std::vector<DisplayPluginInterface*> m_prototypes;
    QMap<QString, DisplayPluginInterface*> m_displayPlugins;
    QString m_titleDetail;
    QString m_titleKind;
    bool m_closeConfirmed = false;
    QPointer<QAction> m_logoAction;
    std::unique_ptr<BaseViewInterface> m_traceModelView;
};

// Undo and redo entries of the stack, with the standard shortcuts, at the
// end of the Edit menu.
void addUndoRedoActions(QUndoStack* stack, QMenu* editMenu);
