#pragma once

#include "display/shared/SummaryTimelineBaseSettings.h"

// The I/O summary timeline: what I/O is plotted, for which process and
// paradigm. The access type, metric, grouping and paradigm type are the
// I/O summary's enumerations; until that display defines them, their keys
// hold the stored numbers.
class IoSummaryTimelineSettings : public SummaryTimelineBaseSettings {
    Q_OBJECT

public:
    IoSummaryTimelineSettings();

    QString title() const override;
    QString displayId() const override;
    QVariantHash defaultDisplayState() const override;

    // Paired with selectedType.
    Key<int> accessType;
    Key<QString> selectedType;
    Key<int> metric;
    Key<int> grouping;
    // The process or process filter, by name.
    Key<QString> location;
    // Paired with paradigm.
    Key<int> paradigmType;
    Key<QString> paradigm;
};
