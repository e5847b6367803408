#include "settings/StateAppearanceSettings.h"

#include "query/context/ContextData.h"
#include "settings/DefaultGroupColors.h"
#include "settings/NameColors.h"
#include "utils/QtVariantConversion.h"

#include <QHash>
#include <QImage>
#include <QPixmap>

namespace {

const QString schemasKey = QStringLiteral("schemas");
const QString currentSchemaKey = QStringLiteral("currentSchema");
const QString stateGroupsKey = QStringLiteral("stateGroups");
const QString stateMappingKey = QStringLiteral("stateMapping");
const QString saveStateKey = QStringLiteral("saveState");
const QString fillBrushKey = QStringLiteral("fillBrush");
const QString statesKey = QStringLiteral("states");
const QString isUserGroupKey = QStringLiteral("isUserGroup");
const QString defaultSchemaName = QStringLiteral("Default");

// The value under key read as a hash; a value of another type reads as an
// empty hash after one message.
QVariantHash hashAt(const QVariantHash& hash, const QString& key)
{
    return utils::fromVariant<QVariantHash>(hash.value(key));
}

// The hash that a nested item stores under "saveState".
QVariantHash wrapped(const QVariantHash& state)
{
    return { { saveStateKey, state } };
}

QVariantHash groupToVariant(const StateGroup& group)
{
    QVariantHash states;
    for (auto it = group.states.cbegin(); it != group.states.cend(); ++it) {
        // A function in its group's colour needs no entry of its own.
        if (it.value() != group.fillBrush)
            states.insert(it.key(), wrapped({ { fillBrushKey, it.value() } }));
    }
    return {
        { fillBrushKey, group.fillBrush },
        { statesKey, states },
        { isUserGroupKey, group.isUserGroup },
    };
}

QVariantHash schemaToVariant(const StateSchema& schema)
{
    QVariantHash groups;
    for (auto it = schema.stateGroups.cbegin(); it != schema.stateGroups.cend(); ++it)
        groups.insert(it.key(), wrapped(groupToVariant(it.value())));
    QVariantHash mapping;
    for (auto outer = schema.stateMapping.cbegin(); outer != schema.stateMapping.cend(); ++outer) {
        QVariantHash inner;
        for (auto it = outer.value().cbegin(); it != outer.value().cend(); ++it)
            inner.insert(it.key(), it.value());
        mapping.insert(outer.key(), inner);
    }
    return { { stateGroupsKey, groups }, { stateMappingKey, mapping } };
}

void restoreGroup(const QVariantHash& state, StateGroup& group)
{
    if (state.contains(fillBrushKey))
        group.fillBrush = utils::fromVariant<QColor>(state.value(fillBrushKey));
    if (state.contains(statesKey)) {
        const QVariantHash states = hashAt(state, statesKey);
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            const QVariantHash entry = utils::fromVariant<QVariantHash>(it.value());
            if (!entry.contains(saveStateKey))
                continue;
            QColor& color = group.states[it.key()];
            const QVariantHash stateState = hashAt(entry, saveStateKey);
            if (stateState.contains(fillBrushKey))
                color = utils::fromVariant<QColor>(stateState.value(fillBrushKey));
        }
    }
    group.isUserGroup = utils::fromVariant<bool>(state.value(isUserGroupKey));
}

StateSchema schemaFromVariant(const QVariantHash& state)
{
    StateSchema schema;
    const QVariantHash groups = hashAt(state, stateGroupsKey);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QVariantHash entry = utils::fromVariant<QVariantHash>(it.value());
        if (entry.contains(saveStateKey))
            restoreGroup(hashAt(entry, saveStateKey), schema.stateGroups[it.key()]);
    }
    const QVariantHash mapping = hashAt(state, stateMappingKey);
    for (auto outer = mapping.cbegin(); outer != mapping.cend(); ++outer) {
        const QVariantHash inner = utils::fromVariant<QVariantHash>(outer.value());
        QHash<QString, QString>& target = schema.stateMapping[outer.key()];
        for (auto it = inner.cbegin(); it != inner.cend(); ++it)
            target.insert(it.key(), utils::fromVariant<QString>(it.value()));
    }
    return schema;
}

// The image with every partly transparent pixel in the colour, darkened by
// the pixel's alpha and made opaque; the image's opaque outline and its
// transparent surroundings stay.
QImage tinted(QImage image, const QColor& color)
{
    if (!image.hasAlphaChannel())
        return image;
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha > 0 && alpha < 255)
                line[x] = qRgb(alpha * red / 255, alpha * green / 255, alpha * blue / 255);
        }
    }
    return image;
}

const QIcon& cachedIcon(QMap<QRgb, QIcon>& cache, const QString& imagePath, const QColor& color)
{
    const QRgb key = color.rgba();
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QImage image = QImage(imagePath).convertToFormat(QImage::Format_ARGB32);
        it = cache.insert(key, QIcon(QPixmap::fromImage(tinted(image, color))));
    }
    return it.value();
}

} // namespace

std::pair<QString, QString> stateAndGroupName(const ContextData& context, std::int32_t state)
{
    const auto function = context.states.constFind(state);
    if (function == context.states.cend())
        return {};
    const auto group = context.stateGroups.constFind(function->group);
    return { function->name, group == context.stateGroups.cend() ? QString() : group->name };
}

StateAppearanceSettings::StateAppearanceSettings()
    : currentSchema(defaultSchemaName)
{
}

StateAppearanceSettings::~StateAppearanceSettings() = default;

QString StateAppearanceSettings::title() const
{
    return tr("Function Groups");
}

QString StateAppearanceSettings::storageName() const
{
    return QStringLiteral("FunctionAppearance");
}

int StateAppearanceSettings::category() const
{
    return Appearance;
}

QVariantHash StateAppearanceSettings::defaultState() const
{
    return StateAppearanceSettings().saveState();
}

void StateAppearanceSettings::restoreState(const QVariantHash& state)
{
    if (state.contains(currentSchemaKey))
        currentSchema = utils::fromVariant<QString>(state.value(currentSchemaKey));
    if (state.contains(schemasKey)) {
        const QVariantHash stored = hashAt(state, schemasKey);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const QVariantHash entry = utils::fromVariant<QVariantHash>(it.value());
            if (entry.contains(saveStateKey))
                schemas.insert(it.key(), schemaFromVariant(hashAt(entry, saveStateKey)));
        }
    } else if (state.contains(stateGroupsKey)) {
        // Older releases kept a single schema at the top level.
        currentSchema = defaultSchemaName;
        schemas.insert(defaultSchemaName, schemaFromVariant(state));
    }
    emit statesChanged();
    setModified(false);
}

QVariantHash StateAppearanceSettings::saveState() const
{
    QVariantHash stored;
    for (auto it = schemas.cbegin(); it != schemas.cend(); ++it)
        stored.insert(it.key(), wrapped(schemaToVariant(it.value())));
    return { { schemasKey, stored }, { currentSchemaKey, currentSchema } };
}

void StateAppearanceSettings::clear()
{
    schemas.clear();
}

QColor StateAppearanceSettings::defaultGroupColor(const QString& groupName)
{
    const auto& known = groupcolors::defaultGroupColors();
    const auto it = known.find(groupName);
    return it != known.end() ? it->second : colorForName(groupName);
}

StateSchema& StateAppearanceSettings::schema(const QString& name)
{
    return schemas[name];
}

StateGroup& StateAppearanceSettings::groupEntry(const QString& schemaName, const QString& groupName)
{
    QMap<QString, StateGroup>& groups = schema(schemaName).stateGroups;
    auto it = groups.find(groupName);
    if (it == groups.end())
        it = groups.insert(groupName, StateGroup { defaultGroupColor(groupName), {}, false });
    return it.value();
}

StateGroup& StateAppearanceSettings::defaultGroupColor(const QString& schemaName, const QString& groupName)
{
    StateGroup& group = groupEntry(schemaName, groupName);
    group = StateGroup { defaultGroupColor(groupName), {}, true };
    return group;
}

void StateAppearanceSettings::removeGroup(const QString& schemaName, const QString& groupName)
{
    const auto it = schemas.find(schemaName);
    if (it == schemas.end())
        return;
    it->stateGroups.remove(groupName);
    setModified(true);
}

QColor StateAppearanceSettings::stateColor(const ContextData& context, std::int32_t state)
{
    const auto [name, groupName] = stateAndGroupName(context, state);
    if (name.isEmpty() && groupName.isEmpty())
        return QColor(128, 128, 128);
    const StateGroup& group = groupEntry(currentSchema, groupName);
    return group.states.value(name, group.fillBrush);
}

void StateAppearanceSettings::setStateColor(const ContextData& context, std::int32_t state, const QColor& color)
{
    const auto [name, groupName] = stateAndGroupName(context, state);
    if (name.isEmpty() && groupName.isEmpty())
        return;
    QMap<QString, QColor>& states = groupEntry(currentSchema, groupName).states;
    const auto it = states.constFind(name);
    if (it != states.cend() && it.value() == color)
        return;
    states.insert(name, color);
    setModified(true);
    emit statesChanged();
}

void StateAppearanceSettings::setGroupColor(
    const QString& schemaName, const QString& groupName, const StateGroup& group)
{
    const auto found = schemas.constFind(schemaName);
    if (found != schemas.cend()) {
        const auto stored = found->stateGroups.constFind(groupName);
        if (stored != found->stateGroups.cend() && stored->fillBrush == group.fillBrush)
            return;
    }
    schema(schemaName).stateGroups.insert(groupName, group);
    setModified(true);
    emit statesChanged();
}

const QIcon& StateAppearanceSettings::stateIcon(const ContextData& context, std::int32_t state)
{
    return cachedIcon(m_stateIcons, QStringLiteral(":/icons/dialogs/function-icon.png"), stateColor(context, state));
}

const QIcon& StateAppearanceSettings::groupIcon(const QString& groupName)
{
    return cachedIcon(m_groupIcons, QStringLiteral(":/icons/dialogs/function-group-icon.png"),
        groupEntry(currentSchema, groupName).fillBrush);
}
