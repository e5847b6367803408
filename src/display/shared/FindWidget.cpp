#include "display/shared/FindWidget.h"

#include "display/shared/DarkTheme.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace {

constexpr int placementDelayMs = 50;
constexpr int resizeEdge = 6;
constexpr int baseFieldWidth = 150;

QColor applicationPaletteColor(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(role);
}

} // namespace

FindWidget::FindWidget(QWidget* parent)
    : QWidget(parent)
    , m_gripImage(QStringLiteral(":/icons/misc-gui/drag.png"))
{
    m_innerWidget = new QWidget(this);
    m_findField = new QLineEdit(this);
    m_completer = new Completer(m_findField, Completer::FilterPopup);
    m_closeButton = new QToolButton(this);
    m_hideButton = new QToolButton(this);

    installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);
    m_findField->installEventFilter(this);
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_findField->setPlaceholderText(
        tr("Find (%1)").arg(QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText)));
    m_findField->resize(baseFieldWidth, m_findField->height());

    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setCursor(Qt::ArrowCursor);
    connect(m_closeButton, &QToolButton::clicked, this, &FindWidget::doneClickedSlot);
    m_hideButton->setToolTip(tr("Hide"));
    m_hideButton->setAutoRaise(true);
    m_hideButton->setCursor(Qt::ArrowCursor);
    connect(m_hideButton, &QToolButton::clicked, this, [this] {
        if (!m_collapsed)
            setCollapsed(true);
    });

    auto* innerLayout = new QHBoxLayout(m_innerWidget);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);
    innerLayout->addWidget(m_findField);
    innerLayout->addWidget(m_hideButton);
    innerLayout->addWidget(m_closeButton);

    // The left margin is the grip area.
    auto* outerLayout = new QHBoxLayout(this);
    outerLayout->addWidget(m_innerWidget);
    outerLayout->setContentsMargins(gripAreaWidth(), 0, 6, 3);

    m_applyTimer.setInterval(1000);
    m_applyTimer.setSingleShot(true);
    connect(&m_applyTimer, &QTimer::timeout, this, &FindWidget::applyFunctionSlot);
    connect(m_findField, &QLineEdit::returnPressed, this, &FindWidget::applyFunctionSlot);
    connect(m_findField, &QLineEdit::textChanged, this, &FindWidget::textChangedSlot);

    const QSize hint = sizeHint();
    setGeometry(0, 0, hint.width(), hint.height());
    setMinimumWidth(3 * m_gripImage.width() + 2 * hint.height() + 32);
    setMouseTracking(true);

    setThemeIcons();
    bindCompleter();
    // Owners show the bar on demand.
    QWidget::setVisible(false);
}

FindWidget::~FindWidget() = default;

void FindWidget::bindCompleter()
{
    if (!m_completer)
        return;
    m_completer->installEventFilter(this);
    connect(m_completer, &Completer::selectedItemChanged, this, [this] {
        if (m_findField && m_completer)
            m_findField->setText(m_completer->lastSelectedItem().text);
    });
    connect(m_completer, &Completer::updatedWordList, this, &FindWidget::adaptWidth);
}

void FindWidget::setCompleter(ContextData* context, StateAppearanceSettings* settings, StateNameSettings* extra)
{
    if (!m_findField)
        return;
    auto* completer = new Completer(m_findField, context, settings, extra, Completer::FilterPopup);
    delete m_completer.data();
    m_completer = completer;
    bindCompleter();
    m_completer->setColoredWords({});
}

bool FindWidget::setSearchText(const QString& text, int kind)
{
    if (m_findField) {
        const QSignalBlocker blockBar(this);
        const QSignalBlocker blockField(m_findField);
        m_findField->setText(text);
    }
    if (m_completer && m_completer->selectEntry(kind, text)) {
        m_currentItem = m_completer->lastSelectedItem();
        QTimer::singleShot(placementDelayMs, this, &FindWidget::updatePositionSlot);
        emit changed();
        return true;
    }
    m_currentItem = Completer::Item();
    return false;
}

void FindWidget::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    const int handleHeight = 2 * m_gripImage.height();
    if (collapsed) {
        if (m_innerWidget)
            m_innerWidget->hide();
        if (height() != handleHeight) {
            m_expandedHeight = height();
            resize(width(), handleHeight);
        }
    } else {
        if (m_innerWidget)
            m_innerWidget->show();
        resize(width(), m_expandedHeight > 0 ? m_expandedHeight : sizeHint().height());
    }
    update();
}

void FindWidget::textChangedSlot()
{
    m_applyTimer.start();
    m_currentItem = Completer::Item();
    m_currentItem.text = m_findField ? m_findField->text() : QString();
    emit textChanged();
}

void FindWidget::applyFunctionSlot()
{
    m_applyTimer.stop();
    if (!m_completer)
        return;
    const QString text = m_findField ? m_findField->text() : QString();
    m_currentItem = m_completer->lastSelectedItem();
    if (m_currentItem.text.toLower() == text.toLower()) {
        emit changed();
        return;
    }
    m_currentItem = Completer::Item();
    m_currentItem.text = text;
}

void FindWidget::doneClickedSlot()
{
    if (m_completer)
        m_completer->hide();
    setVisible(false);
    emit hideFindFunction();
}

int FindWidget::parentWidth() const
{
    return parentWidget() ? parentWidget()->width() : width() + m_rightGap;
}

void FindWidget::updatePositionSlot()
{
    QWidget::setVisible(true);
    const int available = parentWidth() - m_rightGap;
    const int w = std::max(std::min(width(), available), minimumWidth());
    setGeometry(available - w + 1, y(), w, height());
    updateGeometry();
    update();
}

void FindWidget::setVisible(bool visible)
{
    if (!visible) {
        QWidget::setVisible(false);
        return;
    }
    setCollapsed(false);
    QTimer::singleShot(placementDelayMs, this, &FindWidget::updatePositionSlot);
    if (m_findField)
        m_findField->setFocus(Qt::OtherFocusReason);
}

void FindWidget::adaptWidth(const QStringList& words)
{
    if (!m_autoWidth || !m_findField)
        return;
    const QFontMetrics metrics(m_findField->font());
    const int cap = parentWidget() ? parentWidget()->width() / 3 : std::numeric_limits<int>::max();
    // A word of n characters is at most n times the widest glyph (twice,
    // for glyphs of fallback fonts): most words of a long list need no
    // measuring.
    const qsizetype widest = 2 * std::max(metrics.maxWidth(), 0);
    int needed = baseFieldWidth;
    for (const QString& word : words) {
        if (needed >= cap)
            break;
        if (widest > 0 && word.size() * widest + 20 <= needed)
            continue;
        needed = std::max(needed, metrics.horizontalAdvance(word) + 20);
    }
    if (needed == baseFieldWidth)
        return;
    resize(std::min(needed, cap), height());
    if (isVisible())
        updatePositionSlot();
}

void FindWidget::setThemeIcons()
{
    static const QIcon closeWhite(QStringLiteral(":/icons/misc-gui/close_white.svg"));
    static const QIcon hideWhite(QStringLiteral(":/icons/misc-gui/hide_widget_white.svg"));
    static const QIcon closeBlack(QStringLiteral(":/icons/misc-gui/close_black.svg"));
    static const QIcon hideBlack(QStringLiteral(":/icons/misc-gui/hide_widget_black.svg"));
    if (!m_closeButton || !m_hideButton)
        return;
    const bool dark = isDarkTheme();
    m_closeButton->setIcon(dark ? closeWhite : closeBlack);
    m_hideButton->setIcon(dark ? hideWhite : hideBlack);
    m_gripImage
        = QImage(dark ? QStringLiteral(":/icons/misc-gui/drag_dark.png") : QStringLiteral(":/icons/misc-gui/drag.png"));
}

bool FindWidget::event(QEvent* e)
{
    if (e->type() == QEvent::PaletteChange) {
        setThemeIcons();
        QPalette colors = palette();
        for (const QPalette::ColorRole role : { QPalette::Base, QPalette::Text, QPalette::WindowText })
            colors.setBrush(role, QBrush(applicationPaletteColor(role)));
        if (colors != palette())
            setPalette(colors);
    }
    return QWidget::event(e);
}

bool FindWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parent() && isVisible())
            updatePositionSlot();
        break;
    case QEvent::ChildAdded:
        if (watched == parent())
            raise();
        break;
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible())
            doneClickedSlot();
        break;
    default:
        break;
    }
    return false;
}

void FindWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPosition = event->globalPosition().toPoint();
    m_pressGeometry = geometry();
    const int x = qRound(event->position().x());
    if (x < resizeEdge) {
        m_resizing = true;
        m_autoWidth = false;
    } else if (x < gripAreaWidth()) {
        m_moving = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void FindWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_collapsed)
        return;
    if (m_resizing || m_moving) {
        const int dx = event->globalPosition().toPoint().x() - m_pressPosition.x();
        const auto clampedLeft = [this](int left, int upper) {
            return upper <= m_leftLimit ? m_leftLimit : std::clamp(left, m_leftLimit, upper);
        };
        QRect target = m_pressGeometry;
        if (m_moving) {
            const int left = clampedLeft(m_pressGeometry.left() + dx, parentWidth() - width() - m_rightGap);
            target.moveLeft(left);
        } else {
            const int upper = m_pressGeometry.right() - minimumWidth() - m_rightGap;
            target.setLeft(clampedLeft(m_pressGeometry.left() + dx, upper));
        }
        target.setTop(y());
        target.setHeight(height());
        setGeometry(target);
        updateGeometry();
        update();
        return;
    }
    const int x = qRound(event->position().x());
    if (x < resizeEdge)
        setCursor(Qt::SizeHorCursor);
    else if (x < gripAreaWidth())
        setCursor(Qt::OpenHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void FindWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_collapsed) {
        m_resizing = false;
        m_moving = false;
        setCursor(Qt::ArrowCursor);
        return;
    }
    const QPoint position = event->position().toPoint();
    if (QRect(QPoint(0, 0), QPoint(width() - 1, 5)).contains(position)) {
        setCollapsed(false);
        return;
    }
    // The handle covers little of the chart: other clicks belong to it.
    if (QWidget* target = parentWidget()) {
        QMouseEvent forwarded(QEvent::MouseButtonRelease, mapToParent(event->position()), QCursor::pos(),
            event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(target, &forwarded);
    }
}

void FindWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    const QColor base = applicationPaletteColor(QPalette::Base);
    const QColor shade = isDarkTheme() ? base.lighter(600) : base.darker(200);
    QLinearGradient gradient(0, 0, 0, height() + 6);
    gradient.setColorAt(0, base);
    if (!m_collapsed)
        gradient.setColorAt(0.3, base);
    gradient.setColorAt(1, shade);
    painter.setBrush(gradient);
    // Only the lower corners show rounded: the bar hangs from the top edge.
    painter.drawRoundedRect(QRectF(0, -6, width() - 1, height() + 5), 6, 6);

    const int w = m_gripImage.width();
    const int h = m_gripImage.height();
    if (m_gripImage.isNull())
        return;
    if (m_collapsed) {
        int x = width() / 2 - 5 * w;
        for (int i = 0; i < 5; ++i, x += 2 * w)
            painter.drawImage(QPoint(x, 1), m_gripImage);
    } else if (height() > 6) {
        for (int y = 3; y < height() - 3; y += h + 1) {
            painter.drawImage(QPoint(6, y), m_gripImage);
            painter.drawImage(QPoint(w + 6, y), m_gripImage);
        }
    }
}
