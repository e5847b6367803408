#include "widgets/ResizeWindow.h"

#include "utils/Colors.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int maximumWindowExtent = 10000;

// The spin box's value for a computed extent: truncated toward zero and kept
// within the box's range, so that no ratio can overflow an int.
int clampedExtent(const QSpinBox& box, double value)
{
    if (!std::isfinite(value))
        return box.value();
    return static_cast<int>(std::clamp(std::trunc(value), double(box.minimum()), double(box.maximum())));
}

} // namespace

ResizeWindow::ResizeWindow(QWidget* target)
    : QWidget(target)
{
    setWindowTitle(tr("Set Window Size"));

    auto* paste = new QShortcut(QKeySequence::Paste, this);
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, [this] { pasteSize(); });

    const QSize minimum = target ? target->minimumSize() : QSize(0, 0);
    const QSize current = target ? target->size() : QSize(0, 0);
    m_widthSpinBox = makeExtentSpinBox(minimum.width(), current.width(), true);
    m_heightSpinBox = makeExtentSpinBox(minimum.height(), current.height(), false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Width:"), this), 0, 0);
    grid->addWidget(m_widthSpinBox, 0, 1);
    grid->addWidget(new QLabel(tr("Height:"), this), 1, 0);
    grid->addWidget(m_heightSpinBox, 1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    m_lockButton = new QToolButton(this);
    updateLockIcon();
    m_lockButton->setToolTip(tr("Lock the current ratio."));
    connect(m_lockButton, &QToolButton::pressed, this, &ResizeWindow::toggleLock);

    auto* copyButton = new QToolButton(this);
    copyButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    copyButton->setToolTip(tr("Copy size to clipboard."));
    connect(copyButton, &QToolButton::pressed, this, &ResizeWindow::copySize);
    m_pasteButton = new QToolButton(this);
    m_pasteButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-paste")));
    m_pasteButton->setToolTip(tr("Paste size from clipboard.") + '\n' + tr("Accepted separators: [xX×; ]"));
    connect(m_pasteButton, &QToolButton::pressed, this, [this] { pasteSize(); });
    auto* clipboardButtons = new QVBoxLayout;
    clipboardButtons->addWidget(copyButton);
    clipboardButtons->addWidget(m_pasteButton);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_lockButton);
    layout->addLayout(clipboardButtons);

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &ResizeWindow::updatePasteButton);
    updatePasteButton();
}

QSpinBox* ResizeWindow::makeExtentSpinBox(int minimum, int value, bool width)
{
    auto* box = new QSpinBox(this);
    box->setRange(minimum, maximumWindowExtent);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" px"));
    box->installEventFilter(this);
    connect(box, &QSpinBox::valueChanged, this, [this, width] { keepRatio(width); });
    return box;
}

std::optional<QSize> ResizeWindow::parseSize(const QString& text)
{
    static const QRegularExpression format(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*([0-9]+)[ ]*?[xX\u00d7; ][ ]*?([0-9]+)\\s*")));
    const QRegularExpressionMatch match = format.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool widthOk = false;
    bool heightOk = false;
    const int width = match.captured(1).toInt(&widthOk);
    const int height = match.captured(2).toInt(&heightOk);
    if (!widthOk || !heightOk)
        return std::nullopt;
    return QSize(width, height);
}

QIcon ResizeWindow::lockIcon(bool locked, bool dark)
{
    static const QIcon icons[2][2] = {
        { QIcon(QStringLiteral(":/icons/misc-gui/unlock_black.svg")),
            QIcon(QStringLiteral(":/icons/misc-gui/unlock_white.svg")) },
        { QIcon(QStringLiteral(":/icons/misc-gui/lock_black.svg")),
            QIcon(QStringLiteral(":/icons/misc-gui/lock_white.svg")) },
    };
    return icons[locked ? 1 : 0][dark ? 1 : 0];
}

double ResizeWindow::ratioOf(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0.0;
    return static_cast<double>(width) / height;
}

void ResizeWindow::toggleLock()
{
    m_lockRatio = !m_lockRatio;
    m_ratio = ratioOf(m_widthSpinBox->value(), m_heightSpinBox->value());
    updateLockIcon();
}

void ResizeWindow::updateLockIcon()
{
    if (m_lockButton)
        m_lockButton->setIcon(lockIcon(m_lockRatio, utils::darkMode(this)));
}

void ResizeWindow::keepRatio(bool widthChanged)
{
    // A zero extent gives no ratio to keep.
    if (!m_lockRatio || m_ratio <= 0.0)
        return;
    QSpinBox& width = *m_widthSpinBox;
    QSpinBox& height = *m_heightSpinBox;
    const QSignalBlocker blockWidth(&width);
    const QSignalBlocker blockHeight(&height);
    if (widthChanged)
        height.setValue(clampedExtent(height, width.value() / m_ratio));
    else
        width.setValue(clampedExtent(width, height.value() * m_ratio));
    if (width.value() == width.minimum() || height.value() == height.minimum()) {
        height.setValue(clampedExtent(height, width.value() / m_ratio));
        width.setValue(clampedExtent(width, height.value() * m_ratio));
    }
}

void ResizeWindow::copySize()
{
    QApplication::clipboard()->setText(
        QStringLiteral("%1x%2").arg(m_widthSpinBox->value()).arg(m_heightSpinBox->value()), QClipboard::Clipboard);
}

bool ResizeWindow::pasteSize()
{
    const std::optional<QSize> size = parseSize(QApplication::clipboard()->text());
    if (!size)
        return false;
    const QSignalBlocker blockWidth(m_widthSpinBox.data());
    const QSignalBlocker blockHeight(m_heightSpinBox.data());
    m_widthSpinBox->setValue(size->width());
    m_heightSpinBox->setValue(size->height());
    m_ratio = ratioOf(size->width(), size->height());
    return true;
}

void ResizeWindow::updatePasteButton()
{
    if (m_pasteButton)
        m_pasteButton->setEnabled(parseSize(QApplication::clipboard()->text()).has_value());
}

bool ResizeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        if (pasteSize())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ResizeWindow::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateLockIcon();
        return true;
    }
    return QWidget::event(event);
}
