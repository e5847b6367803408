#pragma once

#include <QLabel>

class QMovie;

// The busy indicator in the top-right corner of a display's main widget: a 25 × 25 label with an
// animation. It watches its parent, so it follows resizes and stays above children added later.
class DisplayStatusWidget : public QLabel {
    Q_OBJECT

public:
    explicit DisplayStatusWidget(QWidget* parent);
    ~DisplayStatusWidget() override;

    virtual void setRightMargin(int margin);

public slots:
    void updatePosition();
    void initializeAnimation();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QMovie* m_movie = nullptr;
    int m_rightMargin = 0;
};
