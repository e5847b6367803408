#include "opendialog/OpenDialog.h"

#include "ToolsMenu.h"

#include "MainWindow.h"
#include "utils/Colors.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

OpenDialog::OpenDialog(ApplicationSettings& settings, QPointer<MainWindow> mainWindow, QWidget* parent,
    std::set<OpenWidget::Page> pages, bool forComparison, OpenCallback openCallback)
    : QDialog(parent)
    , m_pages(std::move(pages))
    , m_mainWindow(std::move(mainWindow))
    , m_openCallback(std::move(openCallback))
{
    m_openWidget = new OpenWidget(settings, m_pages, forComparison, this);

    m_openButton = new QPushButton(tr("&Open"), this);
    m_subsetButton = new QPushButton(tr("Open &Subset"), this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(m_openWidget->windowTitle());
    connect(m_openButton, &QPushButton::clicked, this, [this] { openTrace(false); });
    connect(m_subsetButton, &QPushButton::clicked, this, [this] { openTrace(true); });
    if (isComparisonManager()) {
        m_subsetButton->hide();
        setWindowTitle(tr("Comparison Session Manager"));
    }
    m_cancelButton = new QPushButton(tr("&Cancel"), this);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    if (style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, this)) {
        m_openButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        m_subsetButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
        m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_subsetButton);
    buttons->addWidget(m_openButton);

    m_openWidget->layout()->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_openWidget, 1);
    layout->addLayout(buttons);

    connect(m_openWidget, &OpenWidget::traceSelectionChanged, this, &OpenDialog::updateButtonStates);
    connect(m_openWidget, &OpenWidget::accepted, this, [this] { openTrace(std::nullopt); });

    updateButtonStates();
    updateIcons();
    createMenu();
    resize(800, 560);
}

std::function<QWidget*(int page, QWidget* parent)> OpenDialog::factory(QPointer<MainWindow> mainWindow)
{
    return [mainWindow](int page, QWidget* parent) -> QWidget* {
        if (!mainWindow)
            return nullptr;
        auto* dialog
            = new OpenDialog(mainWindow->applicationSettings(), mainWindow, parent, OpenWidget::builtPages(), false);
        dialog->openWidget()->showPage(static_cast<OpenWidget::Page>(page));
        return dialog;
    };
}

bool OpenDialog::isComparisonManager() const
{
    return m_pages == std::set<OpenWidget::Page> { OpenWidget::Page::ComparisonSession };
}

void OpenDialog::updateButtonStates()
{
    const OpenWidget::Selection selection = m_openWidget->currentSelection();
    m_openButton->setEnabled(selection.has_value());
    // A comparison session cannot be opened partially.
    m_subsetButton->setEnabled(selection && !selection->first.path.endsWith(QStringLiteral(".ocompare")));
    const bool subsetByDefault = selection && selection->first.loadPartially;
    m_subsetButton->setDefault(subsetByDefault);
    m_openButton->setDefault(!subsetByDefault);
}

void OpenDialog::updateIcons()
{
    if (!m_subsetButton)
        return;
    m_subsetButton->setIcon(QIcon(QStringLiteral(":/icons/misc-gui/subset_%1.svg")
                                      .arg(utils::darkMode(this) ? QStringLiteral("white") : QStringLiteral("black"))));
}

void OpenDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    QDialog::changeEvent(event);
}

void OpenDialog::openTrace(std::optional<bool> loadPartially)
{
    OpenWidget::Selection selection = m_openWidget->currentSelection();
    if (!selection)
        return;
    if (loadPartially)
        selection->first.loadPartially = *loadPartially;
    if (m_openCallback)
        m_openCallback(std::move(selection->first), std::move(selection->second));
    else if (!openThroughMainWindow(selection->first))
        return;
    accept();
}

bool OpenDialog::openThroughMainWindow(const LoadedTraceInfo& trace)
{
    if (!m_mainWindow || !m_mainWindow->canOpenTraces()) {
        // Nothing can show the trace: say so and keep the choice on screen.
        QMessageBox::warning(this, windowTitle(),
            tr("\"%1\" cannot be opened yet: this build of the program has no trace view.").arg(trace.path));
        return false;
    }
    m_mainWindow->openTraceRequest({ trace, false, {} });
    return true;
}

void OpenDialog::createMenu()
{
    auto* fileMenu = new QMenu(tr("&File"), this);
    if (!isComparisonManager() && OpenWidget::isBuilt(OpenWidget::Page::ComparisonSession)) {
        QAction* newSession = fileMenu->addAction(
            QIcon(QStringLiteral(":/icons/menus/new_comparison_view.png")), tr("&New Comparison Session..."));
        connect(newSession, &QAction::triggered, this, [this] {
            if (m_mainWindow)
                m_mainWindow->showOpenTraceDialog(
                    static_cast<int>(OpenWidget::Page::ComparisonSession), parentWidget());
            close();
        });
    }
    if (m_mainWindow) {
        m_mainWindow->addPreferencesAction(fileMenu, [this] {
            if (m_mainWindow)
                m_mainWindow->viewPreferences(this);
        });
    }
    QAction* closeAction = fileMenu->addAction(QIcon(QStringLiteral(":/icons/menus/close.png")), tr("&Close"));
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    if (m_mainWindow)
        m_mainWindow->addQuitAction(fileMenu);

    auto* menuBar = new QMenuBar(this);
    menuBar->addMenu(fileMenu);
    ToolsMenu::addTo(menuBar, nullptr);
    m_windowMenu = menuBar->addMenu(tr("&Window"));
    if (m_mainWindow)
        m_mainWindow->fillWindowMenu(m_windowMenu);
    QMenu* helpMenu = menuBar->addMenu(tr("&Help"));
    if (m_mainWindow)
        m_mainWindow->addHelpMenu(helpMenu);
    layout()->setMenuBar(menuBar);
}
