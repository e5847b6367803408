#pragma once

#include "widgets/Completer.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

class ContextData;
class StateAppearanceSettings;
class StateNameSettings;

// The find bar of the displays: a small panel hanging from the top edge of
// a chart, with a line edit, a completion popup and close and hide buttons.
// It searches nothing itself: it reports the chosen completion entry, or
// the raw text, and the owner highlights what matches. It can be dragged
// sideways by its grip, resized from its left edge and collapsed to a
// handle. Owners create it hidden and show it from a find action.
class FindWidget : public QWidget {
    Q_OBJECT

public:
    explicit FindWidget(QWidget* parent);
    ~FindWidget() override;

    // A new completer over the trace's functions and groups; replaces the
    // previous one.
    void setCompleter(ContextData* context, StateAppearanceSettings* settings, StateNameSettings* extra);
    // Puts text into the field without textChanged. True, with changed(),
    // when the completer has an entry of that kind with exactly that name.
    bool setSearchText(const QString& text, int kind);
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }

    // What owners highlight: the chosen entry, or kind 0 with the text.
    const Completer::Item& currentItem() const { return m_currentItem; }
    QLineEdit* findField() const { return m_findField; }
    Completer* completer() const { return m_completer; }
    QToolButton* closeButton() const { return m_closeButton; }
    QToolButton* hideButton() const { return m_hideButton; }
    bool autoWidth() const { return m_autoWidth; }
    int rightGap() const { return m_rightGap; }
    // Owners that keep a strip at their right edge; then updatePositionSlot.
    void setRightGap(int gap) { m_rightGap = gap; }
    int leftLimit() const { return m_leftLimit; }
    void setLeftLimit(int limit) { m_leftLimit = limit; }
    // Width and height of the grip image.
    QSize gripSize() const { return m_gripImage.size(); }

    // Hiding hides at once; showing expands, focuses the field and shows
    // and places the bar shortly after.
    void setVisible(bool visible) override;

signals:
    // An entry was chosen (or the text names one): owners highlight it.
    void changed();
    // The text was edited.
    void textChanged();
    // The bar was closed: owners drop their highlighting.
    void hideFindFunction();

public slots:
    void textChangedSlot();
    void applyFunctionSlot();
    void doneClickedSlot();
    // Shows the bar at the right end of its parent.
    void updatePositionSlot();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void bindCompleter();
    void setThemeIcons();
    void adaptWidth(const QStringList& words);
    int gripAreaWidth() const { return 3 * m_gripImage.width() + 6; }
    int parentWidth() const;

    QPointer<QWidget> m_innerWidget;
    QPointer<QLineEdit> m_findField;
    // Owned through the find field, its parent.
    QPointer<Completer> m_completer;
    Completer::Item m_currentItem;
    QTimer m_applyTimer;
    QPoint m_pressPosition;
    QRect m_pressGeometry;
    bool m_resizing = false;
    bool m_moving = false;
    bool m_autoWidth = true;
    QImage m_gripImage;
    QPointer<QToolButton> m_closeButton;
    QPointer<QToolButton> m_hideButton;
    bool m_collapsed = false;
    int m_expandedHeight = 0;
    int m_leftLimit = 0;
    int m_rightGap = 30;
};
