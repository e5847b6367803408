#include "StartScreenshot.h"

#include "SignalNotifier.h"
#include "display/TimeScaleDisplay/TimeScaleMainWidget.h"
#include "display/shared/TimelineOverlay.h"
#include "view/TraceView.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

namespace {

// Where a trace view's final loading percentage is kept for its picture.
constexpr const char* loadingProperty = "startScreenshotLoading";

QString rectangleText(const QRect& rectangle)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rectangle.x())
        .arg(rectangle.y())
        .arg(rectangle.width())
        .arg(rectangle.height());
}

// Where the window's time axis is, for driving the program from outside.
void describeTimeAxis(QImage& picture, QWidget* window)
{
    const auto* axis = window->findChild<TimeScaleMainWidget*>();
    if (!axis || !axis->isVisible())
        return;
    picture.setText(QStringLiteral("TimeAxis"), rectangleText(QRect(axis->mapTo(window, QPoint(0, 0)), axis->size())));
    if (const auto* chart = axis->findChild<TimelineOverlay*>(); chart && chart->isVisible())
        picture.setText(QStringLiteral("TimeAxisChart"),
            rectangleText(chart->visibleChartArea().translated(chart->mapTo(window, QPoint(0, 0)))));
}

// Where the window is on the screen and where its tool bar buttons are, for
// driving the program from outside.
void describeWindow(QImage& picture, QWidget* window)
{
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    picture.setText(QStringLiteral("WindowOrigin"), QStringLiteral("%1,%2").arg(origin.x()).arg(origin.y()));
    picture.setText(QStringLiteral("WindowId"), QString::number(window->winId()));
    for (const QToolBar* bar : window->findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        for (const QToolButton* button : bar->findChildren<QToolButton*>()) {
            const QAction* action = button->defaultAction();
            if (!button->isVisible() || !action || action->text().isEmpty())
                continue;
            picture.setText(QStringLiteral("Button:") + action->text().remove(QLatin1Char('&')),
                rectangleText(QRect(button->mapTo(window, QPoint(0, 0)), button->size())));
        }
    }
}

} // namespace

StartScreenshot::StartScreenshot(QObject* parent)
    : QObject(parent)
    , m_path(qEnvironmentVariable(environmentVariable))
    , m_signalPath(qEnvironmentVariable(signalEnvironmentVariable))
{
    if (!m_path.isEmpty())
        qApp->installEventFilter(this);
    if (!m_signalPath.isEmpty()) {
        m_requests = std::make_unique<SignalNotifier>(std::initializer_list<int> { SIGUSR1 });
        connect(m_requests.get(), &SignalNotifier::received, this, &StartScreenshot::saveRequested);
    }
}

StartScreenshot::~StartScreenshot() = default;

QString StartScreenshot::picturePath(const QString& firstPath, int number)
{
    if (number <= 1)
        return firstPath;
    const QFileInfo info(firstPath);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return firstPath.left(firstPath.size() - suffix.size()) + QStringLiteral("-%1").arg(number) + suffix;
}

bool StartScreenshot::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !window->isExposed())
        return false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() != window || !widget->isVisible() || m_pictured.contains(widget))
            continue;
        m_pictured.insert(widget);
        if (m_pictured.size() >= maximumPictures)
            qApp->removeEventFilter(this);
        const QString path = picturePath(m_path, int(m_pictured.size()));
        if (auto* view = qobject_cast<TraceView*>(widget)) {
            // A trace view is pictured once its events are in (or loading
            // failed), not with an empty window.
            connect(view, &TraceView::loadingStateChanged, this, [this, view, path](int percentage) {
                if (percentage == 100 || percentage < 0) {
                    disconnect(view, &TraceView::loadingStateChanged, this, nullptr);
                    view->setProperty(loadingProperty, percentage);
                    saveWhenPainted(view, path);
                }
            });
        } else {
            saveWhenPainted(widget, path);
        }
        break;
    }
    return false;
}

void StartScreenshot::saveWhenPainted(QWidget* window, const QString& path)
{
    // After the pending paint.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(window), path] {
        if (target)
            save(target, path);
    });
}

void StartScreenshot::save(QWidget* window, const QString& path) const
{
    QImage picture = window->grab().toImage();
    picture.setText(QStringLiteral("Title"), window->windowTitle());
    if (const auto* box = qobject_cast<const QMessageBox*>(window))
        picture.setText(QStringLiteral("Text"), box->text());
    if (const QVariant loading = window->property(loadingProperty); loading.isValid())
        picture.setText(QStringLiteral("Loading"), QString::number(loading.toInt()));
    describeWindow(picture, window);
    if (qobject_cast<TraceView*>(window))
        describeTimeAxis(picture, window);
    // Whole or not at all: whoever waits for the picture never reads half.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        qWarning("The start screenshot could not be saved to %s", qPrintable(path));
}

void StartScreenshot::saveRequested() const
{
    QWidget* target = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<TraceView*>(widget)) {
            target = widget;
            break;
        }
    }
    if (!target)
        target = QApplication::activeWindow();
    if (target)
        save(target, m_signalPath);
    else
        qWarning("No window to picture on request");
}
