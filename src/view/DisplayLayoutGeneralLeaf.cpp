#include "view/DisplayLayoutGeneralLeaf.h"

#include "view/DragWatcher.h"

#include "display/shared/DisplayPluginInterface.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame* horizontalGrip(QWidget* parent)
{
    auto* grip = new QFrame(parent);
    grip->setFrameShape(QFrame::HLine);
    grip->setFrameShadow(QFrame::Sunken);
    grip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return grip;
}

} // namespace

DisplayLayoutGeneralLeaf::DisplayLayoutGeneralLeaf(DisplayLayoutItem* item, bool movable)
    : DisplayLayoutBaseLeaf(item)
{
    QWidget* leafWidget = widget();

    m_leftGrip = horizontalGrip(leafWidget);
    dragWatcher()->watch(m_leftGrip);
    m_titleLabel = new QLabel(leafWidget);
    dragWatcher()->watch(m_titleLabel);
    m_rightGrip = horizontalGrip(leafWidget);
    dragWatcher()->watch(m_rightGrip);

    m_buttonBox = new QWidget(leafWidget);
    m_buttonBox->setMaximumHeight(12);
    auto* buttons = new QHBoxLayout(m_buttonBox);
    buttons->setSpacing(2);
    buttons->setContentsMargins(2, 0, 2, 0);
    buttons->addWidget(undockButton());
    buttons->addWidget(closeButton());
    m_buttonBox->hide();

    m_titleBar = new QWidget(leafWidget);
    m_titleBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleBar->setContentsMargins(0, 0, 0, 0);
    m_titleBar->setMinimumWidth(
        (undockButton()->width() + closeButton()->width()) * 2 + m_titleLabel->sizeHint().width());
    m_titleBar->setMinimumHeight(12);
    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setSpacing(2);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(m_leftGrip);
    auto* title = new QVBoxLayout;
    title->setContentsMargins(0, 0, 0, 2);
    title->addWidget(m_titleLabel);
    bar->addLayout(title);
    auto* right = new QHBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(m_rightGrip);
    right->addWidget(m_buttonBox);
    bar->addLayout(right);

    auto* layout = new QVBoxLayout(leafWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBar);
    layout->addWidget(contentWidget());

    finishConstruction(movable);
}

bool DisplayLayoutGeneralLeaf::eventFilter(QObject* watched, QEvent* event)
{
    if (filterContent(watched, event, false))
        return true;
    if (watched == widget()) {
        if (event->type() == QEvent::Enter) {
            showButtons();
            return true;
        }
        if (event->type() == QEvent::Leave) {
            if (m_buttonBox)
                m_buttonBox->hide();
            return true;
        }
    }
    return DisplayLayoutBaseLeaf::eventFilter(watched, event);
}

void DisplayLayoutGeneralLeaf::setDisplay(DisplayPluginInterface* display)
{
    releaseDisplayWidget();
    setDisplayPointer(display);
    if (QWidget* displayWidget = placeDisplayWidget())
        displayWidget->show();
    if (m_titleLabel)
        m_titleLabel->setText(display ? display->name().remove(QLatin1Char('&')) : tr("Empty Leaf"));
    if (m_titleBar)
        m_titleBar->setMinimumHeight(0);
}

void DisplayLayoutGeneralLeaf::setDecorationsVisible(bool visible)
{
    for (QWidget* decoration : { static_cast<QWidget*>(m_leftGrip), static_cast<QWidget*>(m_rightGrip),
             static_cast<QWidget*>(m_titleLabel) }) {
        if (decoration)
            decoration->setVisible(visible);
    }
    // The button box still shows and hides with the pointer; the buttons
    // come back with the decorations.
    for (QWidget* button : { static_cast<QWidget*>(undockButton()), static_cast<QWidget*>(closeButton()) }) {
        if (button)
            button->setVisible(visible);
    }
}

void DisplayLayoutGeneralLeaf::showButtons()
{
    if (m_buttonBox)
        m_buttonBox->show();
}
