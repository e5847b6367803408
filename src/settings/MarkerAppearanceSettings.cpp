#include "settings/MarkerAppearanceSettings.h"

#include "utils/QtVariantConversion.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPalette>
#include <QVariantList>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

const QString markersKey = QStringLiteral("markers");
const QString customEventsKey = QStringLiteral("customEvents");
const QString customMarkersKey = QStringLiteral("customMarkers");
const QString customGroupsKey = QStringLiteral("customGroups");
const QString nameKey = QStringLiteral("name");
const QString groupNameKey = QStringLiteral("groupName");
const QString saveStateKey = QStringLiteral("saveState");
const QString fillBrushKey = QStringLiteral("fillBrush");
const QString timeKey = QStringLiteral("time");
const QString processKey = QStringLiteral("process");
const QString markerKey = QStringLiteral("marker");
const QString descriptionKey = QStringLiteral("description");
const QString durationKey = QStringLiteral("duration");
const QString isCustomKey = QStringLiteral("isCustom");
const QString groupKey = QStringLiteral("group");
const QString severitiesKey = QStringLiteral("severities");

bool holdsAll(const QVariantHash& hash, std::initializer_list<QString> keys)
{
    for (const QString& key : keys) {
        if (!hash.contains(key))
            return false;
    }
    return true;
}

bool sameDefinition(const ContextData::MarkerDefinition& a, const ContextData::MarkerDefinition& b)
{
    return a.name == b.name && a.group == b.group && a.severity == b.severity;
}

// An event without its id, to tell whether a stored one is already there.
using EventKey = std::tuple<double, std::int32_t, std::int32_t, QString, double, bool>;

EventKey eventKey(const MarkerEvent& event)
{
    return { event.time, event.process, event.marker, event.description, event.duration, event.isCustom };
}

// Takes stored entries into a table keyed by ids. An entry equal to the one
// under its id, or under a free id, keeps that id; one whose id is taken by
// another entry moves to the next id that neither the table nor the stored
// entries use. Returns the moves, stored id to new id.
template <typename Value, typename Equal> class IdAdopter {
public:
    IdAdopter(QHash<std::int32_t, Value>& table, const QVariantHash& stored, Equal equal)
        : m_table(table)
        , m_equal(equal)
    {
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            m_nextFree = std::max<qint64>(m_nextFree, qint64 { it.key() } + 1);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            bool isNumber = false;
            const int id = it.key().toInt(&isNumber);
            if (isNumber)
                m_nextFree = std::max<qint64>(m_nextFree, qint64 { id } + 1);
        }
    }

    void adopt(std::int32_t id, const Value& value)
    {
        const auto present = m_table.constFind(id);
        if (present == m_table.cend() || m_equal(present.value(), value)) {
            m_table.insert(id, value);
            return;
        }
        if (m_nextFree > std::numeric_limits<std::int32_t>::max()) {
            qDebug() << "No free id left for the custom marker entry" << id;
            return;
        }
        const auto moved = static_cast<std::int32_t>(m_nextFree++);
        m_table.insert(moved, value);
        m_moves.insert(id, moved);
    }

    const QHash<std::int32_t, std::int32_t>& moves() const { return m_moves; }

private:
    QHash<std::int32_t, Value>& m_table;
    Equal m_equal;
    qint64 m_nextFree = 0;
    QHash<std::int32_t, std::int32_t> m_moves;
};

// The stored table's entries with a numeric key, by ascending id so that
// moves do not depend on the hash's order; others cannot be referred to and
// are dropped.
template <typename Take> void forEachNumbered(const QVariantHash& stored, Take take)
{
    std::map<std::int32_t, QVariant> numbered;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        bool isNumber = false;
        const int id = it.key().toInt(&isNumber);
        if (isNumber)
            numbered.emplace(id, it.value());
        else
            qDebug() << "Ignoring the custom marker entry" << it.key() << "whose key is no id";
    }
    for (const auto& [id, value] : numbered)
        take(id, utils::fromVariant<QVariantHash>(value));
}

} // namespace

MarkerAppearanceSettings::MarkerAppearanceSettings()
    : m_severityBrushes { QBrush(QColor(255, 255, 0)), QBrush(QColor(255, 0, 0)), QBrush(QColor(255, 204, 0)),
        QBrush(QColor(51, 51, 255)) }
    , m_translucentBrush(QColor(255, 255, 255, 150))
    , m_highlightGradient(0, 0, 1, 1)
{
    const QColor text = (qGuiApp ? QGuiApplication::palette() : QPalette()).color(QPalette::Text);
    m_highlightPen = QPen(text);
    m_wideHighlightPen = QPen(QBrush(text), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    m_highlightGradient.setColorAt(0.0, QColor(0, 255, 0));
    m_highlightGradient.setColorAt(0.25, QColor(0, 255, 0));
    m_highlightGradient.setColorAt(0.5, QColor(255, 255, 0));
    m_highlightGradient.setColorAt(0.75, QColor(255, 0, 0));
    m_highlightGradient.setColorAt(1.0, QColor(255, 0, 0));
}

MarkerAppearanceSettings::~MarkerAppearanceSettings() = default;

QString MarkerAppearanceSettings::title() const
{
    return tr("Markers");
}

QString MarkerAppearanceSettings::storageName() const
{
    return QStringLiteral("MarkerAppearance");
}

int MarkerAppearanceSettings::category() const
{
    return Appearance;
}

QVariantHash MarkerAppearanceSettings::defaultState() const
{
    return MarkerAppearanceSettings().saveState();
}

QVariantHash MarkerAppearanceSettings::saveState() const
{
    QVariantList colors;
    for (const auto& [key, brush] : m_markers) {
        colors.append(QVariantHash {
            { nameKey, key.first },
            { groupNameKey, key.second },
            { saveStateKey, QVariantHash { { fillBrushKey, brush } } },
        });
    }
    QVariantHash state { { markersKey, colors } };
    if (!customEvents.isEmpty()) {
        QVariantList events;
        for (const MarkerEvent& event : customEvents) {
            events.append(QVariantHash {
                { timeKey, event.time },
                { processKey, event.process },
                { markerKey, event.marker },
                { descriptionKey, event.description },
                { durationKey, event.duration },
                { isCustomKey, event.isCustom },
            });
        }
        state.insert(customEventsKey, events);
    }
    if (!customMarkers.isEmpty()) {
        QVariantHash kinds;
        for (auto it = customMarkers.cbegin(); it != customMarkers.cend(); ++it) {
            kinds.insert(QString::number(it.key()),
                QVariantHash { { groupKey, it->group }, { nameKey, it->name }, { severitiesKey, it->severity } });
        }
        state.insert(customMarkersKey, kinds);
        if (!customGroups.isEmpty()) {
            QVariantHash groups;
            for (auto it = customGroups.cbegin(); it != customGroups.cend(); ++it)
                groups.insert(QString::number(it.key()), QVariantHash { { nameKey, it.value() } });
            state.insert(customGroupsKey, groups);
        }
    }
    return state;
}

void MarkerAppearanceSettings::restoreState(const QVariantHash& state)
{
    if (state.contains(markersKey))
        restoreColors(state.value(markersKey));
    // Groups before kinds before events: each may move to a free id, and
    // what refers to it follows.
    const QHash<std::int32_t, std::int32_t> groupIds = restoreGroups(state.value(customGroupsKey));
    const QHash<std::int32_t, std::int32_t> kindIds = restoreKinds(state.value(customMarkersKey), groupIds);
    if (state.contains(customEventsKey))
        restoreEvents(state.value(customEventsKey), kindIds);
    emit allMarkersChanged();
}

void MarkerAppearanceSettings::restoreColors(const QVariant& stored)
{
    for (const QVariant& element : utils::fromVariant<QVariantList>(stored)) {
        const QVariantHash entry = utils::fromVariant<QVariantHash>(element);
        if (!holdsAll(entry, { saveStateKey, groupNameKey, nameKey }))
            continue;
        QBrush brush;
        const QVariantHash entryState = utils::fromVariant<QVariantHash>(entry.value(saveStateKey));
        if (entryState.contains(fillBrushKey))
            brush = utils::fromVariant<QBrush>(entryState.value(fillBrushKey));
        const MarkerKey key { utils::fromVariant<QString>(entry.value(nameKey)),
            utils::fromVariant<QString>(entry.value(groupNameKey)) };
        m_markers.insert_or_assign(key, brush);
    }
}

QHash<std::int32_t, std::int32_t> MarkerAppearanceSettings::restoreGroups(const QVariant& stored)
{
    if (!stored.isValid())
        return {};
    const QVariantHash groups = utils::fromVariant<QVariantHash>(stored);
    IdAdopter adopter(customGroups, groups, std::equal_to<QString>());
    forEachNumbered(groups, [&](std::int32_t id, const QVariantHash& group) {
        if (group.contains(nameKey))
            adopter.adopt(id, utils::fromVariant<QString>(group.value(nameKey)));
    });
    return adopter.moves();
}

QHash<std::int32_t, std::int32_t> MarkerAppearanceSettings::restoreKinds(
    const QVariant& stored, const QHash<std::int32_t, std::int32_t>& groupIds)
{
    if (!stored.isValid())
        return {};
    const QVariantHash kinds = utils::fromVariant<QVariantHash>(stored);
    IdAdopter adopter(customMarkers, kinds, sameDefinition);
    forEachNumbered(kinds, [&](std::int32_t id, const QVariantHash& kind) {
        if (!holdsAll(kind, { groupKey, nameKey, severitiesKey }))
            return;
        const std::int32_t group = utils::fromVariant<std::int32_t>(kind.value(groupKey));
        adopter.adopt(id,
            MarkerDefinition { utils::fromVariant<QString>(kind.value(nameKey)), groupIds.value(group, group),
                utils::fromVariant<std::int32_t>(kind.value(severitiesKey)) });
    });
    return adopter.moves();
}

void MarkerAppearanceSettings::restoreEvents(const QVariant& stored, const QHash<std::int32_t, std::int32_t>& kindIds)
{
    // Each stored event that equals one already in the list counts as that
    // one, so restoring a state twice adds nothing and an import adds all
    // events that are new.
    std::map<EventKey, int> present;
    for (const MarkerEvent& event : customEvents)
        ++present[eventKey(event)];
    for (const QVariant& element : utils::fromVariant<QVariantList>(stored)) {
        const QVariantHash entry = utils::fromVariant<QVariantHash>(element);
        if (!holdsAll(entry, { timeKey, processKey, markerKey, descriptionKey, durationKey, isCustomKey }))
            continue;
        MarkerEvent event;
        event.time = utils::fromVariant<double>(entry.value(timeKey));
        event.process = utils::fromVariant<std::int32_t>(entry.value(processKey));
        event.marker = utils::fromVariant<std::int32_t>(entry.value(markerKey));
        event.marker = kindIds.value(event.marker, event.marker);
        event.description = utils::fromVariant<QString>(entry.value(descriptionKey));
        event.duration = utils::fromVariant<double>(entry.value(durationKey));
        event.isCustom = utils::fromVariant<bool>(entry.value(isCustomKey));
        if (!std::isfinite(event.time) || !std::isfinite(event.duration)) {
            qDebug() << "Ignoring a custom marker at time" << event.time << "lasting" << event.duration;
            continue;
        }
        int& equal = present[eventKey(event)];
        if (equal > 0) {
            --equal;
            continue;
        }
        event.id = static_cast<std::int32_t>(customEvents.size());
        customEvents.append(event);
    }
}

void MarkerAppearanceSettings::clear()
{
    m_markers.clear();
}

const QBrush& MarkerAppearanceSettings::markerFillBrush(
    const QString& name, const QString& groupName, int severity) const
{
    const auto it = m_markers.find({ name, groupName });
    if (it != m_markers.end())
        return it->second;
    return m_severityBrushes[severity >= 1 && severity <= 3 ? std::size_t(severity) : 0];
}

void MarkerAppearanceSettings::setMarkerFillBrush(
    const QString& name, const QString& groupName, const QBrush& brush, bool emitSignal)
{
    m_markers.insert_or_assign({ name, groupName }, brush);
    setModified(true);
    if (emitSignal)
        emit allMarkersChanged();
}

bool MarkerAppearanceSettings::mergeCustomMarkers(ContextData& context) const
{
    bool changed = false;
    QSet<std::int32_t> merged;
    for (const ContextData::Marker& marker : std::as_const(context.markers)) {
        if (marker.custom)
            merged.insert(marker.customNumber);
    }
    for (const MarkerEvent& event : customEvents) {
        if (merged.contains(event.id))
            continue;
        context.markers.append(
            { event.time, event.process, event.marker, event.description, event.duration, event.isCustom, event.id });
        merged.insert(event.id);
        changed = true;
    }
    for (auto it = customMarkers.cbegin(); it != customMarkers.cend(); ++it) {
        const auto found = context.markerDefinitions.constFind(it.key());
        if (found == context.markerDefinitions.cend() || !sameDefinition(found.value(), it.value())) {
            context.markerDefinitions.insert(it.key(), it.value());
            changed = true;
        }
    }
    for (auto it = customGroups.cbegin(); it != customGroups.cend(); ++it) {
        const auto found = context.markerGroups.constFind(it.key());
        if (found == context.markerGroups.cend() || found.value() != it.value()) {
            context.markerGroups.insert(it.key(), it.value());
            changed = true;
        }
    }
    return changed;
}
