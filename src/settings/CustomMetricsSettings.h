#pragma once

#include "settings/BaseSettings.h"
#include "settings/CustomMetric.h"

#include <QMap>
#include <QStringList>

// The user's custom metrics by name. A new trace starts from the
// compiled-in defaults; a state saved before the current defaults existed
// receives them on restore, beneath its own metrics.
class CustomMetricsSettings : public BaseSettings {
    Q_OBJECT

public:
    // The key of the version of the defaults in a saved state.
    static const QString defaultsVersionKey;
    static constexpr int defaultsVersion = 3;

    CustomMetricsSettings();

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    // The compiled-in default metrics with the version of the defaults.
    QVariantHash defaultState() const override;
    // Adds or overwrites the named metrics; one without a definition is
    // dropped. A state older than the current defaults gets them first.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    // Ascending.
    QStringList metricNames() const;
    // An inactive metric without a definition for an unknown name.
    CustomMetric metric(const QString& name) const;
    void setMetric(const QString& name, const CustomMetric& metric);
    void removeMetric(const QString& name);
    void renameMetric(const QString& oldName, const QString& newName);
    void notifySettingChanged();

signals:
    void metricRemoved(const QString& description);
    void metricChanged(const QString& description);
    void unitChanged(const QString& description);
    void activeStateChanged(const QString& description);
    void descriptionChanged(const QString& description, const QString& newDescription);
    void settingChanged();

private:
    QMap<QString, CustomMetric> m_metrics;
    const CustomMetric m_emptyMetric { QVariant(), QString(), false };
    bool m_restoringDefaults = false;
};
