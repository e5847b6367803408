#include "widgets/DisplayStatusWidget.h"

#include <QEvent>
#include <QMovie>

#include <cmath>

namespace {

constexpr int statusSize = 25;

double linearChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

DisplayStatusWidget::DisplayStatusWidget(QWidget* parent)
    : QLabel(parent)
{
    // A parent is required; without one there is no corner to keep to, but no crash either.
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    initializeAnimation();
    hide();
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(statusSize, statusSize);
    setBackgroundRole(QPalette::Base);
    m_movie->start();
    updatePosition();
}

DisplayStatusWidget::~DisplayStatusWidget()
{
    delete m_movie;
}

bool DisplayStatusWidget::darkMode(const QWidget* widget)
{
    if (widget == nullptr) {
        return false;
    }
    const QColor base = widget->palette().color(QPalette::Base);
    const double luminance = 0.2126 * linearChannel(base.redF()) + 0.7152 * linearChannel(base.greenF())
        + 0.0722 * linearChannel(base.blueF());
    return luminance <= 0.18;
}

void DisplayStatusWidget::initializeAnimation()
{
    const QString file = darkMode(this) ? QStringLiteral(":/icons/misc-gui/working_light.gif")
                                        : QStringLiteral(":/icons/misc-gui/working.gif");
    auto* movie = new QMovie(file, QByteArray(), this);
    movie->setCacheMode(QMovie::CacheAll);
    movie->setScaledSize(QSize(statusSize, statusSize));
    // The replaced movie goes at once: a display may switch themes many times.
    QMovie* old = m_movie;
    m_movie = movie;
    setMovie(movie);
    delete old;
}

void DisplayStatusWidget::updatePosition()
{
    if (parentWidget() != nullptr) {
        move(parentWidget()->width() - width() - m_rightMargin, 0);
    }
}

void DisplayStatusWidget::setRightMargin(int margin)
{
    m_rightMargin = margin;
    updatePosition();
}

bool DisplayStatusWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize) {
        updatePosition();
    } else if (e->type() == QEvent::ChildAdded) {
        raise();
    }
    return QLabel::eventFilter(watched, e);
}

bool DisplayStatusWidget::event(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange && m_movie != nullptr) {
        initializeAnimation();
        m_movie->start();
    }
    return QLabel::event(e);
}
