#pragma once

#include "opendialog/OpenWidget.h"
#include "widgets/WindowMenuOwner.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class ApplicationSettings;
class MainWindow;
class QMenu;
class QPushButton;
class TransactionalServerConnection;

// Where the user picks a trace to open: the open widget's pages over the
// buttons "&Cancel", "Open &Subset" and "&Open", with the application's menus.
class OpenDialog : public QDialog, public WindowMenuOwner {
    Q_OBJECT
public:
    using OpenCallback = std::function<void(LoadedTraceInfo, std::shared_ptr<TransactionalServerConnection>)>;

    // An empty callback hands the choice to the main window.
    OpenDialog(ApplicationSettings& settings, QPointer<MainWindow> mainWindow, QWidget* parent,
        std::set<OpenWidget::Page> pages, bool forComparison, OpenCallback openCallback = {});

    // Builds the main window's open dialogs: every page this program has,
    // opened on the page asked for when it exists.
    static std::function<QWidget*(int page, QWidget* parent)> factory(QPointer<MainWindow> mainWindow);

    QPointer<QMenu> windowMenu() const override { return m_windowMenu; }
    OpenWidget* openWidget() const { return m_openWidget; }

public slots:
    // Without a value a chosen entry keeps its own partial-loading flag.
    void openTrace(std::optional<bool> loadPartially = std::nullopt);
    void updateButtonStates();
    void updateIcons();
    void createMenu();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool isComparisonManager() const;
    // Through the main window; false, with a message, when no trace can be
    // opened there.
    bool openThroughMainWindow(const LoadedTraceInfo& trace);

    std::set<OpenWidget::Page> m_pages;
    QPointer<MainWindow> m_mainWindow;
    OpenCallback m_openCallback;
    QPointer<OpenWidget> m_openWidget;
    QPointer<QPushButton> m_openButton;
    QPointer<QPushButton> m_subsetButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QMenu> m_windowMenu;
};
