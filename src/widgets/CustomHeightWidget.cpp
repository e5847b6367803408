#include "widgets/CustomHeightWidget.h"

#include <QHBoxLayout>
#include <QLabel>

CustomHeightWidget::CustomHeightWidget(QWidget* parent)
    : QWidget(parent)
    , m_spinBox(new QSpinBox(this))
{
    // A row needs at least one pixel; typed values outside the range snap to
    // the nearest bound instead of silently reverting.
    m_spinBox->setMinimum(1);
    m_spinBox->setSuffix(tr(" px"));
    m_spinBox->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);

    auto* layout = new QHBoxLayout(this);
    auto* label = new QLabel(tr("Height:"), this);
    label->setBuddy(m_spinBox);
    layout->addWidget(label);
    layout->addWidget(m_spinBox);
}
