#pragma once

#include "display/shared/InfoItem.h"

#include <QString>

// A context row with a plain text.
class InfoText : public InfoItem {
    Q_OBJECT

public:
    InfoText(int kind, QString text);

    const QString& text() const { return m_text; }

private:
    QString m_text;
};
