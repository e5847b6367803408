#pragma once

#include <QPointer>
#include <QWidget>

class ElidedTextLabel;
class QHBoxLayout;

// The one-line caption above a display's chart: a text that is cut with an
// ellipsis rather than widening the display, and at the right end a slot
// for one widget of the display's choice. The owner decides the content.
class CaptionWidget : public QWidget {
public:
    explicit CaptionWidget(QWidget* parent);

    // An empty text hides the label, so the caption takes no room but the
    // slot widget's.
    void setText(const QString& text);
    // Puts widget (null: the empty placeholder) into the right-hand slot.
    // The widget it replaces stays a child of the caption and is neither
    // hidden nor deleted: it belongs to whoever made it.
    void replaceWidget(QWidget* widget);

    ElidedTextLabel* label() const { return m_label; }
    QWidget* currentWidget() const { return m_currentWidget; }

private:
    QPointer<QHBoxLayout> m_captionRow;
    QPointer<ElidedTextLabel> m_label;
    QPointer<QWidget> m_currentWidget;
    QPointer<QWidget> m_placeholderWidget;
};
