#pragma once

#include <QLabel>
#include <QPixmap>

// Shows an image file scaled, with its aspect ratio kept, to whatever size
// the label is given, sharp on high-density screens.
class ScaledImageLabel : public QLabel {
    Q_OBJECT
public:
    ScaledImageLabel(const QString& fileName, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePixmap();

    QPixmap m_pixmap;
};
