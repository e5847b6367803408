#include "settings/FileIOAppearanceSettings.h"

#include "utils/QtVariantConversion.h"

namespace {

// The paradigm table has always been stored under this name.
const QString paradigmsKey = QStringLiteral("communicators");
const QString filesKey = QStringLiteral("files");
const QString typesKey = QStringLiteral("types");
const QString preferenceKey = QStringLiteral("preferences");
const QString defaultKey = QStringLiteral("defaults");
const QString defaultMetaKey = QStringLiteral("defaultMeta");
const QString defaultDataKey = QStringLiteral("defaultData");
const QString nameKey = QStringLiteral("name");

using Table = QMap<QString, FileIOAppearance>;

// One element per entry in ascending name order: {"name", "saveState"}.
QVariantList tableToVariant(const Table& table)
{
    QVariantList list;
    list.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QVariantHash element = AppearanceItemState::wrap(it->saveState());
        element.insert(nameKey, it.key());
        list.append(element);
    }
    return list;
}

// Elements without "name" or "saveState" are skipped.
void restoreTable(const QVariant& value, Table& table)
{
    for (const QVariant& item : utils::fromVariant<QVariantList>(value)) {
        const QVariantHash element = utils::fromVariant<QVariantHash>(item);
        if (!element.contains(nameKey))
            continue;
        if (const auto itemState = AppearanceItemState::unwrap(element))
            table.insert(
                utils::fromVariant<QString>(element.value(nameKey)), FileIOAppearance::fromSaveState(*itemState));
    }
}

const QBrush& entryOr(const Table& table, const QString& name, const QBrush& fallback)
{
    const auto it = table.constFind(name);
    return it != table.cend() ? it->fillBrush : fallback;
}

} // namespace

FileIOAppearanceSettings::FileIOAppearanceSettings()
    : m_defaultBrush(QColor(248, 240, 16, 255), Qt::SolidPattern)
    , m_defaultMetaBrush(QColor(255, 192, 0, 255), Qt::SolidPattern)
    , m_defaultDataBrush(m_defaultBrush)
{
}

QString FileIOAppearanceSettings::title() const
{
    return tr("I/O Events");
}

QString FileIOAppearanceSettings::storageName() const
{
    return QStringLiteral("FileIOAppearance");
}

int FileIOAppearanceSettings::category() const
{
    return Appearance;
}

QVariantHash FileIOAppearanceSettings::defaultState() const
{
    return FileIOAppearanceSettings().saveState();
}

void FileIOAppearanceSettings::restoreState(const QVariantHash& state)
{
    restoreTable(state.value(paradigmsKey), m_paradigms);
    restoreTable(state.value(filesKey), m_files);
    restoreTable(state.value(typesKey), m_types);
    // A state without a choice colours by operation type.
    m_preference = Preference(utils::fromVariantOr<int>(state.value(preferenceKey), OperationType));
    m_defaultBrush = utils::fromVariantOr(state.value(defaultKey), m_defaultBrush);
    m_defaultMetaBrush = utils::fromVariantOr(state.value(defaultMetaKey), m_defaultMetaBrush);
    m_defaultDataBrush = utils::fromVariantOr(state.value(defaultDataKey), m_defaultDataBrush);
    emit allFileIOsChanged();
}

QVariantHash FileIOAppearanceSettings::saveState() const
{
    return {
        { paradigmsKey, tableToVariant(m_paradigms) },
        { filesKey, tableToVariant(m_files) },
        { typesKey, tableToVariant(m_types) },
        { preferenceKey, int(m_preference) },
        { defaultKey, m_defaultBrush },
        { defaultMetaKey, m_defaultMetaBrush },
        { defaultDataKey, m_defaultDataBrush },
    };
}

void FileIOAppearanceSettings::clear()
{
    m_paradigms.clear();
    m_files.clear();
    m_types.clear();
}

const QBrush& FileIOAppearanceSettings::paradigmBrush(const QString& paradigm) const
{
    return entryOr(m_paradigms, paradigm, m_defaultBrush);
}

const QBrush& FileIOAppearanceSettings::fileBrush(const QString& file) const
{
    return entryOr(m_files, file, m_defaultBrush);
}

const QBrush& FileIOAppearanceSettings::operationTypeBrush(const QString& type, bool isMeta) const
{
    return entryOr(m_types, type, isMeta ? m_defaultMetaBrush : m_defaultDataBrush);
}

const QBrush& FileIOAppearanceSettings::brushFor(const QString& name, bool isMeta) const
{
    switch (m_preference) {
    case Paradigm:
        return paradigmBrush(name);
    case FileName:
        return fileBrush(name);
    default:
        return operationTypeBrush(name, isMeta);
    }
}

void FileIOAppearanceSettings::setPreference(Preference preference)
{
    if (preference == m_preference)
        return;
    m_preference = preference;
    setModified(true);
}

void FileIOAppearanceSettings::setDefaultBrush(const QBrush& brush)
{
    setDefault(m_defaultBrush, brush);
}

void FileIOAppearanceSettings::setDefaultMetaBrush(const QBrush& brush)
{
    setDefault(m_defaultMetaBrush, brush);
}

void FileIOAppearanceSettings::setDefaultDataBrush(const QBrush& brush)
{
    setDefault(m_defaultDataBrush, brush);
}

void FileIOAppearanceSettings::setDefault(QBrush& member, const QBrush& brush)
{
    if (brush == member)
        return;
    member = brush;
    setModified(true);
}

void FileIOAppearanceSettings::setParadigmBrush(
    const QString& paradigm, const FileIOAppearance& appearance, bool notify)
{
    setTableBrush(m_paradigms, paradigm, appearance, notify);
}

void FileIOAppearanceSettings::setFileBrush(const QString& file, const FileIOAppearance& appearance, bool notify)
{
    setTableBrush(m_files, file, appearance, notify);
}

void FileIOAppearanceSettings::setTableBrush(
    QMap<QString, FileIOAppearance>& table, const QString& name, const FileIOAppearance& appearance, bool notify)
{
    const auto it = table.constFind(name);
    if (it != table.cend() && *it == appearance)
        return;
    table.insert(name, appearance);
    markChanged(notify);
}

// The type table holds only colours that differ from their kind's default,
// so a type set back to it follows later changes of the default.
void FileIOAppearanceSettings::setOperationTypeBrush(
    const QString& type, bool isMeta, const FileIOAppearance& appearance, bool notify)
{
    m_types.remove(type);
    if (appearance.fillBrush != (isMeta ? m_defaultMetaBrush : m_defaultDataBrush))
        m_types.insert(type, appearance);
    markChanged(notify);
}

void FileIOAppearanceSettings::markChanged(bool notify)
{
    setModified(true);
    if (notify)
        emit allFileIOsChanged();
}

void FileIOAppearanceSettings::emitAllFileIOsChanged()
{
    emit allFileIOsChanged();
}
