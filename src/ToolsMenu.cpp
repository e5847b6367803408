#include "ToolsMenu.h"

#include "widgets/DialogButtonDecorator.h"
#include "widgets/ResizeWindow.h"
#include "widgets/base/PresentationOverlay.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

namespace {

struct ToolsIcons {
    QIcon screenshot { QStringLiteral(":/icons/menus/screenshot.png") };
    QIcon resize { QStringLiteral(":/icons/menus/resize.svg") };
    QIcon presentation { QStringLiteral(":/icons/menus/presentation.svg") };
};

const ToolsIcons& toolsIcons()
{
    static const ToolsIcons icons;
    return icons;
}

// The menus are the main window's, and so are their texts' translations.
QString menuText(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The delay lets the menu close before the window is captured.
constexpr int screenshotDelayMs = 500;

} // namespace

QMenu* ToolsMenu::addTo(QMenuBar* menuBar, TraceDb* trace, ScreenshotTarget target)
{
    if (!menuBar)
        return nullptr;
    const ToolsIcons& icons = toolsIcons();
    QMenu* menu = menuBar->addMenu(menuText("&Tools"));

    QAction* screenshot = menu->addAction(icons.screenshot, menuText("Save &Screenshot..."));
    screenshot->setShortcut(QKeySequence::fromString(QStringLiteral("Ctrl+Alt+Shift+S"), QKeySequence::NativeText));
    if (!target)
        target = &ToolsMenu::askForScreenshotFile;
    const QPointer<QMenuBar> bar(menuBar);
    QObject::connect(screenshot, &QAction::triggered, menuBar, [bar, trace, target] {
        QTimer::singleShot(screenshotDelayMs, bar, [bar, trace, target] {
            if (bar)
                takeScreenshot(bar, trace, target);
        });
    });

    QAction* resize = menu->addAction(icons.resize, menuText("Resize &Window..."));
    resize->setShortcut(QKeySequence::fromString(QStringLiteral("Ctrl+Alt+Shift+W"), QKeySequence::NativeText));
    QObject::connect(resize, &QAction::triggered, menuBar, [] { showResizeDialog(); });

    QAction* presentation = menu->addAction(icons.presentation, menuText("Toggle &Presentation Mode"));
    presentation->setShortcut(QKeySequence::fromString(QStringLiteral("Ctrl+Alt+Shift+P"), QKeySequence::NativeText));
    QObject::connect(presentation, &QAction::triggered, menuBar, [] { PresentationOverlay::toggleInstance(); });
    return menu;
}

QString ToolsMenu::askForScreenshotFile(QWidget* window, TraceDb*)
{
    QStringList filters;
    for (const char* format : { "PNG", "JPEG", "BMP" }) {
        if (QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower()))
            filters << menuText("%1 image (*.%2)").arg(format, QString::fromLatin1(format).toLower());
    }
    return QFileDialog::getSaveFileName(window, menuText("Export Image"), QString(), filters.join(";;"));
}

void ToolsMenu::takeScreenshot(QMenuBar* menuBar, TraceDb* trace, const ScreenshotTarget& target)
{
    QCoreApplication::processEvents();
    QWidget* window = menuBar->window();
    if (!window)
        return;
    const QString path = target(window, trace);
    if (path.isEmpty() || !window)
        return;
    if (!saveScreenshot(window, path)) {
        QMessageBox::warning(window, menuText("Export Image"),
            menuText("The image could not be written to %1.").arg(QDir::toNativeSeparators(path)));
    }
}

bool ToolsMenu::saveScreenshot(QWidget* window, const QString& path)
{
    if (!window)
        return false;
    const qreal ratio = window->devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::lround(window->width() * ratio)),
        static_cast<int>(std::lround(window->height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        window->render(
            &painter, QPoint(), QRegion(window->rect()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    const QByteArray format = QFileInfo(path).suffix().isEmpty() ? QByteArray("PNG") : QByteArray();
    return image.save(path, format.isEmpty() ? nullptr : format.constData());
}

void ToolsMenu::showResizeDialog()
{
    QCoreApplication::processEvents();
    const QPointer<QWidget> window = QApplication::activeWindow();
    if (!window)
        return;
    auto* content = new ResizeWindow(window);
    auto* dialog = new DialogButtonDecorator(
        content, window, QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    const QPointer<ResizeWindow> sizes(content);
    const auto apply = [window, sizes] {
        if (window && sizes)
            window->resize(sizes->widthSpinBox()->value(), sizes->heightSpinBox()->value());
    };
    QObject::connect(dialog, &DialogButtonDecorator::applyButtonPressed, dialog, apply);
    QObject::connect(dialog, &DialogButtonDecorator::okButtonPressed, dialog, apply);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}
