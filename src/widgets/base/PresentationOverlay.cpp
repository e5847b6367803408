#include "widgets/base/PresentationOverlay.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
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

} // namespace

PresentationOverlay::PresentationOverlay()
    : QWidget(nullptr,
        Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::CustomizeWindowHint)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(100);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    m_scrollTimer.setSingleShot(true);
    m_scrollTimer.setInterval(200);
    connect(&m_scrollTimer, &QTimer::timeout, this, &PresentationOverlay::updateOverLay);

    const int side = 10 * QFontMetrics(QApplication::font()).height();
    setFixedSize(side, side);

    // Only the mouse's own pixels belong to the window, so that it hides
    // as little as possible of what lies beneath.
    const QBitmap mask = loadPicture(QStringLiteral("mouse.png"), 1.0).mask();
    if (!mask.isNull())
        setMask(mask);

    const qreal ratio = devicePixelRatioF();
    m_mouse = loadPicture(QStringLiteral("mouse.png"), ratio);
    m_leftButton = loadPicture(QStringLiteral("mouse-button-left.png"), ratio);
    m_rightButton = loadPicture(QStringLiteral("mouse-button-right.png"), ratio);
    m_scroll = loadPicture(QStringLiteral("mouse-scroll.png"), ratio);

    qApp->installEventFilter(this);
    setEnabled(false);
    updateOverLay();
}

QPixmap PresentationOverlay::loadPicture(const QString& name, qreal factor) const
{
    const QImage image(QStringLiteral(":/icons/presentation-overlay/") + name);
    const int side = static_cast<int>(std::lround(width() * factor));
    QPixmap picture = QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(devicePixelRatioF());
    return picture;
}

PresentationOverlay::~PresentationOverlay()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void PresentationOverlay::createInstance()
{
    const std::lock_guard lock(s_mutex);
    if (!s_overlay)
        s_overlay.reset(new PresentationOverlay);
}

void PresentationOverlay::toggleInstance()
{
    // Deleted outside the lock, as in deleteInstance.
    std::unique_ptr<PresentationOverlay, OverlayDeleter> overlay;
    {
        const std::lock_guard lock(s_mutex);
        if (!s_overlay) {
            s_overlay.reset(new PresentationOverlay);
            return;
        }
        overlay = std::move(s_overlay);
    }
}

void PresentationOverlay::setPresentationMode(bool on)
{
    if (on)
        createInstance();
    else
        deleteInstance();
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
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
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
