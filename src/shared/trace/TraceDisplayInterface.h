#pragma once

#include "settings/DisplaySettingsProvider.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

class QWidget;

// What the trace model needs of a display beyond what the settings need: its
// name, the delivery of trace changes and the width of its label column. The
// display framework's plug-ins implement it; the trace model owns none.
// Display widgets carry a pointer to their display in the dynamic property
// named by propertyName.
class TraceDisplayInterface : public DisplaySettingsProvider {
public:
    static constexpr const char* propertyName = "DisplayPluginInterface";
    // The layout kind of a timeline display inside the view's timeline
    // container; its label width hint counts for the trace's label column.
    static constexpr int timelineLayoutKind = 1;

    virtual QString name() const = 0;
    virtual void notifyChange(int code, const QVariant& value) = 0;
    virtual int labelWidthHint() const { return 0; }
    virtual QWidget* widget() const = 0;
};

Q_DECLARE_METATYPE(TraceDisplayInterface*)
