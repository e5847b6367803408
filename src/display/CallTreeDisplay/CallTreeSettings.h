#pragma once

#include "settings/DisplaySettings.h"
#include "settings/EventMode.h"

// The call tree's columns, caption, number notation, chosen process and
// event mode.
class CallTreeSettings : public DisplaySettings {
    Q_OBJECT

public:
    CallTreeSettings();

    QString title() const override;
    QString displayId() const override;
    QVariantHash defaultDisplayState() const override;

    // Columns, named by their header texts.
    Key<bool> showMinCount; // "Min Num of Invocations"
    Key<bool> showMaxCount; // "Max Num of Invocations"
    Key<bool> showMinHits; // "Min Num of Hits"
    Key<bool> showMaxHits; // "Max Num of Hits"
    Key<bool> showMinIncTime; // "Min Accum Incl Time"
    Key<bool> showMaxIncTime; // "Max Accum Incl Time"
    Key<bool> showMinExcTime; // "Min Accum Excl Time"
    Key<bool> showMaxExcTime; // "Max Accum Excl Time"
    Key<bool> showCount; // "Num of Invocations"
    Key<bool> showHits; // "Num of Hits"
    Key<bool> showIncTime; // "Accum Incl Time"
    Key<bool> showExcTime; // "Accum Excl Time"
    Key<bool> showCaption;
    Key<bool> useNotation;
    // The process or process filter shown, by name; empty when none is.
    Key<QString> process;
    Key<EventMode> eventMode;
};
