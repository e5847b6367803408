#pragma once

#include <QPointer>
#include <QSpinBox>
#include <QWidget>

// One spin box for a row height in pixels, the content of the custom height
// dialog. The owner sets the value and the upper limit and reads the value.
class CustomHeightWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomHeightWidget(QWidget* parent = nullptr);

    QSpinBox* spinBox() const { return m_spinBox; }

private:
    QPointer<QSpinBox> m_spinBox;
};
