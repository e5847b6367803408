#pragma once

#include <QString>
#include <QVariant>

// One user-defined metric: its definition as the custom metric editor
// builds it (a table of nodes), the unit shown with its values and whether
// it is offered for use. The settings store the definition unchanged.
struct CustomMetric {
    QVariant metric;
    QString unit;
    bool active = true;

    bool operator==(const CustomMetric& other) const = default;
};
