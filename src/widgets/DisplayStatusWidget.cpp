#include "widgets/DisplayStatusWidget.h"

#include "utils/Colors.h"

#include <QEvent>
#include <QMovie>

namespace {

constexpr int statusSize = 25;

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

void DisplayStatusWidget::initializeAnimation()
{
    const QString file = utils::darkMode(this) ? QStringLiteral(":/icons/misc-gui/working_light.gif")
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
