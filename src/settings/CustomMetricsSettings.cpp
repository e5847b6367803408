#include "settings/CustomMetricsSettings.h"

#include "utils/QtVariantConversion.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

const QString CustomMetricsSettings::defaultsVersionKey = QStringLiteral("<!--CUSTOM_METRIC_DEFAULTS--!>");

namespace {

const QString activeKey = QStringLiteral("active");
const QString metricKey = QStringLiteral("metric");
const QString unitKey = QStringLiteral("unit");

// A definition is a table of nodes; anything else cannot be one.
bool holdsNodeTable(const QVariant& definition)
{
    const QMetaType type = definition.metaType();
    return type == QMetaType::fromType<QVariantHash>() || type == QMetaType::fromType<QVariantMap>();
}

} // namespace

CustomMetricsSettings::CustomMetricsSettings() = default;

QString CustomMetricsSettings::title() const
{
    return tr("Custom Metrics");
}

QString CustomMetricsSettings::storageName() const
{
    return QStringLiteral("CustomMetrics");
}

int CustomMetricsSettings::category() const
{
    return General;
}

QVariantHash CustomMetricsSettings::defaultState() const
{
    QVariantHash state;
    QFile file(QStringLiteral(":/settings/defaultCustomMetrics.json"));
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            qWarning() << "Could not parse default custom metrics file! Got error:" << error.errorString();
            return {};
        }
        state = document.toVariant().toHash();
    }
    state.insert(defaultsVersionKey, defaultsVersion);
    return state;
}

void CustomMetricsSettings::restoreState(const QVariantHash& state)
{
    if (!m_restoringDefaults && utils::fromVariant<int>(state.value(defaultsVersionKey)) < defaultsVersion) {
        m_restoringDefaults = true;
        restoreState(defaultState());
        m_restoringDefaults = false;
    }
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        if (it.key() == defaultsVersionKey)
            continue;
        const QVariantHash entry = utils::fromVariant<QVariantHash>(it.value());
        CustomMetric metric;
        metric.active = utils::fromVariantOr(entry.value(activeKey), metric.active);
        metric.metric = entry.value(metricKey);
        if (metric.metric.metaType() == QMetaType::fromType<QVariant>())
            metric.metric = metric.metric.value<QVariant>();
        metric.unit = utils::fromVariantOr(entry.value(unitKey), metric.unit);
        if (metric.metric.isNull())
            continue;
        if (!holdsNodeTable(metric.metric)) {
            qInfo() << "Dropping custom metric" << it.key() << "whose definition is no table of nodes";
            continue;
        }
        m_metrics.insert(it.key(), metric);
    }
}

QVariantHash CustomMetricsSettings::saveState() const
{
    QVariantHash state { { defaultsVersionKey, defaultsVersion } };
    for (auto it = m_metrics.cbegin(); it != m_metrics.cend(); ++it)
        state.insert(
            it.key(), QVariantHash { { activeKey, it->active }, { metricKey, it->metric }, { unitKey, it->unit } });
    return state;
}

void CustomMetricsSettings::clear()
{
    m_metrics.clear();
}

QStringList CustomMetricsSettings::metricNames() const
{
    return m_metrics.keys();
}

CustomMetric CustomMetricsSettings::metric(const QString& name) const
{
    return m_metrics.value(name, m_emptyMetric);
}

void CustomMetricsSettings::setMetric(const QString& name, const CustomMetric& metric)
{
    const auto it = m_metrics.find(name);
    if (it == m_metrics.end()) {
        m_metrics.insert(name, metric);
        emit settingChanged();
    } else {
        const CustomMetric old = *it;
        *it = metric;
        if (old.metric != metric.metric)
            emit metricChanged(name);
        if (old.unit != metric.unit)
            emit unitChanged(name);
        if (old.active != metric.active)
            emit activeStateChanged(name);
    }
    setModified(true);
}

void CustomMetricsSettings::removeMetric(const QString& name)
{
    if (m_metrics.remove(name) == 0)
        return;
    emit metricRemoved(name);
    emit settingChanged();
    setModified(true);
}

void CustomMetricsSettings::renameMetric(const QString& oldName, const QString& newName)
{
    const auto it = m_metrics.constFind(oldName);
    if (it == m_metrics.cend())
        return;
    const CustomMetric metric = it.value();
    m_metrics.remove(oldName);
    m_metrics.insert(newName, metric);
    emit descriptionChanged(oldName, newName);
    emit settingChanged();
    setModified(true);
}

void CustomMetricsSettings::notifySettingChanged()
{
    emit settingChanged();
}
