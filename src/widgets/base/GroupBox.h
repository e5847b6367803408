#pragma once

#include <QGroupBox>
#include <QHash>

// A group box whose title check box is drawn as a small triangle and whose
// contents collapse to the title line while it is unchecked.
class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    // Checkable and checked; the owner connects toggled(bool) to setCollapse.
    explicit GroupBox(QWidget* parent = nullptr);
    // Also collapses and expands by itself when toggled.
    GroupBox(const QString& title, QWidget* parent = nullptr);

public slots:
    // The box's checked state: false collapses, true expands.
    void setCollapse(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether each direct child was hidden before the last collapse.
    QHash<QWidget*, bool> m_hiddenBeforeCollapse;
};
