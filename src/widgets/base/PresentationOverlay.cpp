#include "widgets/base/PresentationOverlay.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <mutex>

namespace {

// Deletes the overlay while the application still exists; one left over
// after the application is gone is abandoned, since a widget cannot be
// destroyed then.
struct OverlayDeleter {
    void operator()(PresentationOverlay* overlay) const
    {
        if (QCoreApplication::instance())
            delete overlay;
    }
};

std::mutex s_mutex;
std::unique_ptr<PresentationOverlay, OverlayDeleter> s_overlay;

QPixmap overlayImage(const QString& name, const QSize& size)
{
    return QPixmap(QStringLiteral(":/icons/presentation-overlay/") + name)
        .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

PresentationOverlay::PresentationOverlay()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
            | Qt::CustomizeWindowHint)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = 10 * fontMetrics().height();
    resize(side, side);

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(100);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    m_scrollTimer.setSingleShot(true);
    m_scrollTimer.setInterval(200);
    connect(&m_scrollTimer, &QTimer::timeout, this, &PresentationOverlay::updateOverLay);

    m_mouse = overlayImage(QStringLiteral("mouse.png"), size());
    m_leftButton = overlayImage(QStringLiteral("mouse-button-left.png"), size());
    m_rightButton = overlayImage(QStringLiteral("mouse-button-right.png"), size());
    m_scroll = overlayImage(QStringLiteral("mouse-scroll.png"), size());

    qApp->installEventFilter(this);
    updateOverLay();
}

PresentationOverlay::~PresentationOverlay()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void PresentationOverlay::setPresentationMode(bool on)
{
    if (!on) {
        deleteInstance();
        return;
    }
    const std::lock_guard lock(s_mutex);
    if (!s_overlay)
        s_overlay.reset(new PresentationOverlay);
}

void PresentationOverlay::deleteInstance()
{
    // Deleted outside the lock: the destructor may process events.
    std::unique_ptr<PresentationOverlay, OverlayDeleter> overlay;
    {
        const std::lock_guard lock(s_mutex);
        overlay = std::move(s_overlay);
    }
}

PresentationOverlay* PresentationOverlay::instance()
{
    const std::lock_guard lock(s_mutex);
    return s_overlay.get();
}

bool PresentationOverlay::showsScrollWheel() const
{
    return (QApplication::mouseButtons() & Qt::MiddleButton) || m_scrollTimer.isActive();
}

void PresentationOverlay::updateOverLay()
{
    m_hideTimer.stop();
    move(QCursor::pos() + QPoint(1, 1));
    show();
    raise();
    update();
}

bool PresentationOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
            m_scrollTimer.stop();
        updateOverLay();
        break;
    case QEvent::MouseMove:
    case QEvent::Enter:
        updateOverLay();
        break;
    case QEvent::Leave:
        m_hideTimer.start();
        break;
    case QEvent::Wheel:
        m_scrollTimer.start();
        updateOverLay();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PresentationOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, m_mouse);
    const Qt::MouseButtons buttons = QApplication::mouseButtons();
    if (buttons & Qt::LeftButton)
        painter.drawPixmap(0, 0, m_leftButton);
    if (buttons & Qt::RightButton)
        painter.drawPixmap(0, 0, m_rightButton);
    if (showsScrollWheel())
        painter.drawPixmap(0, 0, m_scroll);
}
