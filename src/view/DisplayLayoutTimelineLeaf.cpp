#include "view/DisplayLayoutTimelineLeaf.h"

#include "view/DragWatcher.h"

#include "display/shared/DisplayPluginInterface.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame* verticalGrip(QWidget* parent)
{
    auto* grip = new QFrame(parent);
    grip->setFrameShape(QFrame::VLine);
    grip->setFrameShadow(QFrame::Sunken);
    return grip;
}

QHBoxLayout* rowOf(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(widget);
    return row;
}

} // namespace

DisplayLayoutTimelineLeaf::DisplayLayoutTimelineLeaf(DisplayLayoutItem* item, bool movable)
    : DisplayLayoutBaseLeaf(item)
{
    QWidget* leafWidget = widget();

    m_upperGrip = verticalGrip(leafWidget);
    m_upperGrip->setMaximumHeight(8);
    dragWatcher()->watch(m_upperGrip);
    m_upperGrip->hide();

    m_buttonBox = new QWidget(leafWidget);
    m_buttonBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* buttons = new QVBoxLayout(m_buttonBox);
    buttons->setSpacing(2);
    buttons->setContentsMargins(0, 2, 0, 2);
    buttons->addWidget(closeButton());
    buttons->addWidget(undockButton());
    m_buttonBox->hide();

    m_lowerGrip = verticalGrip(leafWidget);
    dragWatcher()->watch(m_lowerGrip);

    m_sideBar = new QWidget(leafWidget);
    m_sideBar->setContentsMargins(0, 0, 0, 0);
    m_sideBar->setMinimumWidth(closeButton()->width());
    m_sideBar->setMinimumHeight(undockButton()->height() + closeButton()->height() + 5);
    auto* bar = new QVBoxLayout(m_sideBar);
    bar->setSpacing(0);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addLayout(rowOf(m_upperGrip));
    bar->addLayout(rowOf(m_buttonBox));
    bar->addLayout(rowOf(m_lowerGrip));

    auto* layout = new QHBoxLayout(leafWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(contentWidget());
    layout->addWidget(m_sideBar);

    finishConstruction(movable);
}

bool DisplayLayoutTimelineLeaf::showsButtons() const
{
    return display() && display()->name() != tr("Time Axis");
}

bool DisplayLayoutTimelineLeaf::eventFilter(QObject* watched, QEvent* event)
{
    if (filterContent(watched, event, true))
        return true;
    if (watched == widget()) {
        if (event->type() == QEvent::Enter) {
            if (showsButtons()) {
                if (m_buttonBox)
                    m_buttonBox->show();
                if (m_upperGrip)
                    m_upperGrip->show();
            }
            if (display())
                return true;
        } else if (event->type() == QEvent::Leave) {
            if (m_buttonBox)
                m_buttonBox->hide();
            if (m_upperGrip)
                m_upperGrip->hide();
            return true;
        }
    }
    return DisplayLayoutBaseLeaf::eventFilter(watched, event);
}

void DisplayLayoutTimelineLeaf::setDisplay(DisplayPluginInterface* display)
{
    releaseDisplayWidget();
    setDisplayPointer(display);
    if (!display)
        return;
    if (display->name() == tr("Time Axis") && m_sideBar)
        m_sideBar->setMinimumHeight(0);
    // Not shown explicitly: the container shows its timelines itself.
    placeDisplayWidget();
}

void DisplayLayoutTimelineLeaf::setDecorationsVisible(bool visible)
{
    if (m_lowerGrip)
        m_lowerGrip->setVisible(visible);
    // The upper grip and the buttons show with the pointer: they are only
    // hidden here.
    for (QWidget* decoration : { static_cast<QWidget*>(m_upperGrip), static_cast<QWidget*>(m_buttonBox) }) {
        if (decoration && !decoration->isHidden())
            decoration->setVisible(visible);
    }
}
