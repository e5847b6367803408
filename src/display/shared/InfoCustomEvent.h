#pragma once

#include "display/shared/InfoItem.h"

#include <QString>
#include <QVariant>

// A context row whose text the user can click; the producer keeps what the
// click needs in data().
class InfoCustomEvent : public InfoItem {
    Q_OBJECT

public:
    InfoCustomEvent(int kind, QString text);

    const QString& text() const { return m_text; }
    const QVariant& data() const { return m_data; }
    void setData(QVariant data) { m_data = std::move(data); }

signals:
    void itemClicked();

private:
    QString m_text;
    QVariant m_data;
};
