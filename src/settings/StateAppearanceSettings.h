#pragma once

#include "settings/BaseSettings.h"
#include "settings/StateSchema.h"

#include <QColor>
#include <QIcon>
#include <QMap>
#include <QString>
#include <QVariantHash>
#include <QtGui/qrgb.h>

#include <cstdint>
#include <utility>

class ContextData;

// The function's name and its group's name; both empty for an id the
// context does not define, the group's empty for an unknown group.
std::pair<QString, QString> stateAndGroupName(const ContextData& context, std::int32_t state);

// The colours of the functions ("states") and function groups of a trace,
// held in named schemas of which one is current. Everything is keyed by
// name, so a schema stored with one trace colours every other trace that
// uses the same names. Look-ups create what is missing with its default
// colour, quietly: only real changes mark the category modified.
class StateAppearanceSettings : public BaseSettings {
    Q_OBJECT

public:
    StateAppearanceSettings();
    ~StateAppearanceSettings() override;

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // Adds to the schemas as they stand; a state with groups but no schemas
    // (older releases) becomes the schema "Default".
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    // Empties the schemas; the current schema's name stays.
    void clear() override;

    // The group's built-in colour, else the name's stable colour.
    static QColor defaultGroupColor(const QString& groupName);

    StateSchema& schema(const QString& name);
    // Created with the group's default colour when missing.
    StateGroup& groupEntry(const QString& schemaName, const QString& groupName);
    // The group's entry reset to a user group with its default colour.
    StateGroup& defaultGroupColor(const QString& schemaName, const QString& groupName);
    void removeGroup(const QString& schemaName, const QString& groupName);

    // Dark gray for a function the context does not define.
    QColor stateColor(const ContextData& context, std::int32_t state);
    void setStateColor(const ContextData& context, std::int32_t state, const QColor& color);
    // Replaces the group's whole entry unless its colour stays the same.
    void setGroupColor(const QString& schemaName, const QString& groupName, const StateGroup& group);

    // Icons in the function's or the group's colour, tinted once per colour;
    // the references live as long as this object.
    const QIcon& stateIcon(const ContextData& context, std::int32_t state);
    const QIcon& groupIcon(const QString& groupName);

    // Read and changed directly by the preferences page and the views.
    QMap<QString, StateSchema> schemas;
    QString currentSchema;

signals:
    // Colours changed; the displays recolour.
    void statesChanged();

private:
    QMap<QRgb, QIcon> m_stateIcons;
    QMap<QRgb, QIcon> m_groupIcons;
};
