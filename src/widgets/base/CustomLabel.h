#pragma once

#include <QLabel>

// A text label that can be drawn turned by 90 degrees, reading upward, for
// vertical captions. It takes its parent's palette.
class CustomLabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomLabel(QWidget* parent = nullptr);
    CustomLabel(const QString& text, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    // Takes effect at the next paint; nothing is repainted here.
    void setOrientation(Qt::Orientation orientation) { m_orientation = orientation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isTurned() const { return m_orientation != Qt::Horizontal; }

    Qt::Orientation m_orientation = Qt::Horizontal;
};
