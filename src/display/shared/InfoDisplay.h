#pragma once

#include "display/shared/InfoItem.h"

#include <QString>

// The row in front of a display's context information that names the
// display the following rows came from.
class InfoDisplay : public InfoItem {
    Q_OBJECT

public:
    static constexpr int displayKind = 45;

    explicit InfoDisplay(QString displayName);

    const QString& displayName() const { return m_displayName; }

private:
    QString m_displayName;
};
