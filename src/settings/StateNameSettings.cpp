#include "settings/StateNameSettings.h"

#include "query/context/ContextData.h"
#include "utils/QtVariantConversion.h"

#include <QDebug>
#include <QMultiHash>
#include <QVariantList>

#include <map>
#include <utility>

namespace {

const QString stateNamesKey = QStringLiteral("stateNames");

using StoredName = std::pair<std::int32_t, StateNameSettings::StateName>;

// One stored element: [id, [keyName, name]]. A malformed element gives id 0
// with empty names, after one message.
StoredName storedName(const QVariant& element)
{
    const auto [id, names] = utils::fromVariant<std::pair<QVariant, QVariant>>(element);
    StoredName stored { utils::fromVariant<std::int32_t>(id), {} };
    if (names.isValid()) {
        const auto [keyName, name] = utils::fromVariant<std::pair<QString, QString>>(names);
        stored.second = { keyName, name };
    }
    return stored;
}

QVariantList storedList(const QVariantHash& state)
{
    const auto it = state.constFind(stateNamesKey);
    if (it == state.cend())
        return {};
    if (!utils::holdsList(it.value())) {
        utils::reportUnconvertible(it.value());
        return {};
    }
    return it.value().toList();
}

} // namespace

StateNameSettings::StateNameSettings() = default;

StateNameSettings::~StateNameSettings() = default;

QString StateNameSettings::title() const
{
    return tr("Function Names");
}

QString StateNameSettings::storageName() const
{
    return QStringLiteral("StateNames");
}

int StateNameSettings::category() const
{
    return Appearance;
}

QVariantHash StateNameSettings::defaultState() const
{
    return StateNameSettings().saveState();
}

void StateNameSettings::restoreState(const QVariantHash& state)
{
    if (!m_context) {
        qDebug() << "Cannot restore state name settings because of missing context!";
        return;
    }
    // Of several renames stored under one id the first counts; the ids
    // themselves play no further part, the key names do.
    std::map<std::int32_t, StateName> stored;
    for (const QVariant& element : storedList(state))
        stored.insert(storedName(element));

    QMultiHash<QString, std::int32_t> byKeyName;
    for (auto it = m_context->states.cbegin(); it != m_context->states.cend(); ++it)
        byKeyName.insert(keyName(*m_context, it.key()), it.key());

    QHash<std::int32_t, StateName> renames;
    for (const auto& [id, rename] : stored) {
        for (auto it = byKeyName.constFind(rename.keyName); it != byKeyName.cend() && it.key() == rename.keyName;
             ++it) {
            if (!renames.contains(it.value()))
                renames.insert(it.value(), rename);
        }
    }
    if (renames == m_stateNames)
        return;
    m_stateNames = std::move(renames);
    emit stateNamesChanged();
    setModified(false);
}

QVariantHash StateNameSettings::saveState() const
{
    QVariantList list;
    list.reserve(m_stateNames.size());
    for (auto it = m_stateNames.cbegin(); it != m_stateNames.cend(); ++it)
        list.append(QVariant(QVariantList { it.key(), QVariantList { it->keyName, it->name } }));
    return { { stateNamesKey, list } };
}

void StateNameSettings::clear()
{
    m_stateNames.clear();
}

QString StateNameSettings::keyName(const ContextData& context, std::int32_t state)
{
    const auto it = context.states.constFind(state);
    if (it == context.states.cend())
        return {};
    return it->mangledName.isEmpty() ? it->name : it->mangledName;
}

QString StateNameSettings::stateName(const ContextData& context, std::int32_t state) const
{
    if (&context == m_context) {
        const auto rename = m_stateNames.constFind(state);
        if (rename != m_stateNames.cend())
            return rename->name;
    }
    const auto it = context.states.constFind(state);
    return it == context.states.cend() ? QString() : it->name;
}

void StateNameSettings::setStateName(
    const ContextData& context, std::int32_t state, const QString& name, bool emitSignal)
{
    if (!m_context)
        return;
    if (&context != m_context) {
        qDebug() << "Changing state names from foreign context not yet supported!";
        return;
    }
    const auto function = context.states.constFind(state);
    if (function == context.states.cend()) {
        qDebug() << "Cannot change name of non-existent function!";
        return;
    }
    const auto rename = m_stateNames.find(state);
    if (rename == m_stateNames.end()) {
        // Also when the name is the function's own: the user named it so.
        m_stateNames.insert(state, { keyName(context, state), name });
    } else if (rename->name == name) {
        return;
    } else if (name == function->name) {
        m_stateNames.erase(rename);
    } else {
        rename->name = name;
    }
    setModified(true);
    if (emitSignal)
        emit stateNamesChanged();
}

void StateNameSettings::notifyStateNamesChanged()
{
    emit stateNamesChanged();
    if (isModified())
        emit change();
}
