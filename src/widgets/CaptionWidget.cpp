#include "widgets/CaptionWidget.h"

#include "widgets/ElidedTextLabel.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

#include <memory>

CaptionWidget::CaptionWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_captionRow = new QHBoxLayout;
    m_captionRow->setContentsMargins(2, 0, 2, 0);
    outer->addLayout(m_captionRow);

    m_label = new ElidedTextLabel(this);
    m_label->hide();
    // Drawn as plain text, so measured as plain text too.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBackgroundRole(QPalette::Base);
    m_label->setAutoFillBackground(true);
    m_label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_captionRow->addWidget(m_label);
    m_captionRow->addStretch(0);

    // The slot sits in a layout of its own, so its widget keeps to the
    // top-right corner whatever the caption's height.
    auto* slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setAlignment(Qt::AlignTop);
    m_placeholderWidget = new QWidget(this);
    m_placeholderWidget->hide();
    slot->addWidget(m_placeholderWidget);
    m_captionRow->addLayout(slot);
    m_currentWidget = m_placeholderWidget;
}

void CaptionWidget::setText(const QString& text)
{
    if (!m_label)
        return;
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

void CaptionWidget::replaceWidget(QWidget* widget)
{
    QWidget* next = widget ? widget : m_placeholderWidget.data();
    if (!m_captionRow || !next || next == m_currentWidget)
        return;
    if (!m_currentWidget) {
        // Its owner deleted the slot's widget, which left the layout with
        // it: the slot is empty and takes the new one directly.
        QLayoutItem* last = m_captionRow->itemAt(m_captionRow->count() - 1);
        if (QLayout* slot = last ? last->layout() : nullptr) {
            slot->addWidget(next);
            m_currentWidget = next;
        }
        return;
    }
    std::unique_ptr<QLayoutItem> old(m_captionRow->replaceWidget(m_currentWidget, next, Qt::FindChildrenRecursively));
    if (old)
        m_currentWidget = next;
}
