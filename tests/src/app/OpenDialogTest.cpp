// The open dialog on the offscreen platform: its pages, buttons, title and
// menus, what a choice hands on, and Cancel.

#include "opendialog/OpenDialog.h"
#include "MainWindow.h"
#include "MainWindowDecidesQuitting.h"
#include "opendialog/LocalFilePage.h"

#include "settings/ApplicationSettings.h"
#include "shared/TransactionalServerConnection.h"
#include "support/SettingsSandbox.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using testsupport::SettingsSandbox;

struct Opened {
    LoadedTraceInfo trace;
    bool withConnection = false;
};

QPushButton* buttonNamed(const QDialog& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList textsOf(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

class OpenDialogTest : public testing::Test {
protected:
    OpenDialogTest() { m_window = std::make_unique<MainWindow>(m_settings); }

    // A dialog whose choices are recorded.
    std::unique_ptr<OpenDialog> recordingDialog(bool forComparison = false)
    {
        return std::make_unique<OpenDialog>(m_settings, m_window.get(), nullptr,
            std::set<OpenWidget::Page> { OpenWidget::Page::Local }, forComparison,
            [this](LoadedTraceInfo trace, std::shared_ptr<TransactionalServerConnection> connection) {
                m_opened.push_back({ std::move(trace), connection != nullptr });
            });
    }

    QString traceFile(const QString& name)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Selects the file in the Local page as a click does.
    static void select(OpenDialog& dialog, const QString& path)
    {
        auto* page = dialog.findChild<LocalFilePage*>();
        ASSERT_NE(page, nullptr);
        page->openDirectory(path);
        ASSERT_EQ(page->selectedFile(), path);
    }

    apptest::MainWindowDecidesQuitting m_quitting;
    SettingsSandbox m_sandbox;
    ApplicationSettings m_settings;
    QTemporaryDir m_folder;
    std::vector<Opened> m_opened;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(OpenDialogTest, ShowsTheLocalPageWithTheApplicationMenus)
{
    const auto dialog = recordingDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open File"));
    // One page: no column of page icons.
    const auto* pageList = dialog->findChild<QListWidget*>();
    ASSERT_NE(pageList, nullptr);
    EXPECT_EQ(pageList->count(), 1);
    EXPECT_EQ(pageList->item(0)->text(), QStringLiteral("Local"));
    EXPECT_TRUE(pageList->isHidden());
    EXPECT_EQ(dialog->openWidget()->currentPage(), OpenWidget::Page::Local);

    auto* subset = buttonNamed(*dialog, QStringLiteral("Open &Subset"));
    ASSERT_NE(subset, nullptr);
    EXPECT_FALSE(subset->isHidden());

    const auto* menuBar = dialog->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(textsOf(menuBar->actions()),
        QStringList(
            { QStringLiteral("&File"), QStringLiteral("&Tools"), QStringLiteral("&Window"), QStringLiteral("&Help") }));
    EXPECT_EQ(textsOf(menuBar->actions().front()->menu()->actions()),
        QStringList({ QStringLiteral("&Preferences..."), QStringLiteral("&Close"), QStringLiteral("&Quit Orvane") }));
    ASSERT_TRUE(dialog->windowMenu());
    EXPECT_EQ(dialog->windowMenu()->title(), QStringLiteral("&Window"));
}

TEST_F(OpenDialogTest, ButtonsFollowTheSelection)
{
    struct Case {
        const char* file;
        bool openEnabled;
        bool subsetEnabled;
    };
    const Case cases[] = {
        { "trace.otf2", true, true },
        { "trace.otf", true, true },
        { "trace.json.gz", true, true },
        // A comparison session cannot be opened partially.
        { "session.ocompare", true, false },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.file);
        const auto dialog = recordingDialog();
        auto* open = buttonNamed(*dialog, QStringLiteral("&Open"));
        auto* subset = buttonNamed(*dialog, QStringLiteral("Open &Subset"));
        ASSERT_TRUE(open && subset);
        // The home folder is selected at first: nothing to open yet.
        EXPECT_FALSE(open->isEnabled());
        EXPECT_FALSE(subset->isEnabled());
        EXPECT_TRUE(open->isDefault());

        select(*dialog, traceFile(QString::fromLatin1(entry.file)));
        EXPECT_EQ(open->isEnabled(), entry.openEnabled);
        EXPECT_EQ(subset->isEnabled(), entry.subsetEnabled);
        EXPECT_TRUE(open->isDefault());

        // Back to a folder: nothing selected again.
        dialog->findChild<LocalFilePage*>()->openDirectory(m_folder.path());
        EXPECT_FALSE(open->isEnabled());
        EXPECT_FALSE(subset->isEnabled());
    }
}

TEST_F(OpenDialogTest, TheButtonChosenSetsThePartialLoadingFlag)
{
    const QString path = traceFile(QStringLiteral("run.otf2"));
    for (const bool partially : { false, true }) {
        SCOPED_TRACE(partially);
        m_opened.clear();
        const auto dialog = recordingDialog();
        select(*dialog, path);
        QTest::mouseClick(
            buttonNamed(*dialog, partially ? QStringLiteral("Open &Subset") : QStringLiteral("&Open")), Qt::LeftButton);
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0].trace.path, path);
        EXPECT_EQ(m_opened[0].trace.loadPartially, partially);
        EXPECT_FALSE(m_opened[0].trace.isRemote());
        EXPECT_FALSE(m_opened[0].withConnection);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
}

TEST_F(OpenDialogTest, NothingSelectedOpensNothing)
{
    const auto dialog = recordingDialog();
    dialog->openTrace(true);
    dialog->openTrace();
    EXPECT_TRUE(m_opened.empty());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
}

TEST_F(OpenDialogTest, CancelRejectsWithoutOpening)
{
    const auto dialog = recordingDialog();
    select(*dialog, traceFile(QStringLiteral("run.otf2")));
    dialog->show();
    QTest::mouseClick(buttonNamed(*dialog, QStringLiteral("&Cancel")), Qt::LeftButton);
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(OpenDialogTest, ComparisonSessionsAreNotListedForAComparison)
{
    const QString session = traceFile(QStringLiteral("pair.ocompare"));
    const auto dialog = recordingDialog(true);
    auto* page = dialog->findChild<LocalFilePage*>();
    page->openDirectory(session);
    EXPECT_TRUE(page->selectedFile().isEmpty());
    EXPECT_FALSE(buttonNamed(*dialog, QStringLiteral("&Open"))->isEnabled());
}

// Without a callback the choice goes to the main window's trace opener.
TEST_F(OpenDialogTest, TheMainWindowOpensTheChoice)
{
    std::vector<MainWindow::TraceOpenRequest> requests;
    m_window->setTraceOpener([&requests](const MainWindow::TraceOpenRequest& request) {
        requests.push_back(request);
        return quint32(1);
    });
    OpenDialog dialog(m_settings, m_window.get(), nullptr, OpenWidget::builtPages(), false);
    const QString path = traceFile(QStringLiteral("run.otf2"));
    select(dialog, path);
    QTest::mouseClick(buttonNamed(dialog, QStringLiteral("Open &Subset")), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].trace.path, path);
    EXPECT_TRUE(requests[0].trace.loadPartially);
    EXPECT_FALSE(requests[0].subset.has_value());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// While nothing can show a trace the user is told so and the dialog stays.
TEST_F(OpenDialogTest, WithoutATraceOpenerTheDialogStaysAndSaysWhy)
{
    OpenDialog dialog(m_settings, m_window.get(), nullptr, OpenWidget::builtPages(), false);
    dialog.show();
    select(dialog, traceFile(QStringLiteral("run.otf2")));

    QString message;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&message] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->close();
        }
    });
    poll.start(10);
    QTest::mouseClick(buttonNamed(dialog, QStringLiteral("&Open")), Qt::LeftButton);
    poll.stop();
    EXPECT_TRUE(message.contains(QStringLiteral("run.otf2"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("cannot be opened yet"))) << message.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(OpenDialogTest, SubsetIconFollowsThePalette)
{
    const auto dialog = recordingDialog();
    auto* subset = buttonNamed(*dialog, QStringLiteral("Open &Subset"));
    const auto looksLike = [subset](const char* colour) {
        const QIcon expected(QStringLiteral(":/icons/misc-gui/subset_%1.svg").arg(QLatin1String(colour)));
        return subset->icon().pixmap(16).toImage() == expected.pixmap(16).toImage();
    };
    EXPECT_TRUE(looksLike("black"));
    QPalette dark = dialog->palette();
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Window, Qt::black);
    dialog->setPalette(dark);
    EXPECT_TRUE(looksLike("white"));
}

// The main window's factory makes the dialog on the page asked for; closing
// it with no view left ends the application.
TEST_F(OpenDialogTest, TheFactoryMakesTheMainWindowsDialog)
{
    m_window->setOpenDialogFactory(OpenDialog::factory(m_window.get()));
    const QPointer<QWidget> shown = m_window->showOpenTraceDialog(static_cast<int>(OpenWidget::Page::Local));
    ASSERT_TRUE(shown);
    auto* dialog = qobject_cast<OpenDialog*>(shown.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->openWidget()->currentPage(), OpenWidget::Page::Local);
    EXPECT_EQ(m_window->openWidgets().size(), 1u);

    // A page this program lacks falls back to the ones it has.
    const QPointer<QWidget> remote = m_window->showOpenTraceDialog(static_cast<int>(OpenWidget::Page::Remote));
    ASSERT_TRUE(remote);
    EXPECT_EQ(qobject_cast<OpenDialog*>(remote.data())->openWidget()->currentPage(), OpenWidget::Page::Local);
    remote->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(remote);

    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(m_window->pruneClosedWindows());
}

} // namespace
