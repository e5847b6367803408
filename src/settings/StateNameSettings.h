#pragma once

#include "settings/BaseSettings.h"

#include <QHash>
#include <QString>
#include <QVariantHash>

#include <cstdint>

class ContextData;

// The names that the user (or the trace database, when it shortens names)
// gave to the functions of one trace. Every display asks stateName() for a
// function's name, so a rename shows everywhere at once. Renames are stored
// with the function's key name and matched by it on restore, so they
// survive a reload in which the ids differ and follow the names into other
// traces.
class StateNameSettings : public BaseSettings {
    Q_OBJECT

public:
    struct StateName {
        // The function's mangled name, or its name when it has none.
        QString keyName;
        QString name;

        bool operator==(const StateName& other) const = default;
    };

    StateNameSettings();
    ~StateNameSettings() override;

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // Refused (with a debug message) until the context is set.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    // The trace whose ids the renames refer to; not owned.
    const ContextData* context() const { return m_context; }
    void setContext(const ContextData* context) { m_context = context; }
    const QHash<std::int32_t, StateName>& stateNames() const { return m_stateNames; }

    // The function's rename when the context is this category's own, else
    // its name in the given context; null for an id the context lacks.
    QString stateName(const ContextData& context, std::int32_t state) const;
    // Giving a function its own name again removes the rename.
    void setStateName(const ContextData& context, std::int32_t state, const QString& name, bool emitSignal);
    // After renames made without the signal, or a state copied in with the
    // signals blocked.
    void notifyStateNamesChanged();

    static QString keyName(const ContextData& context, std::int32_t state);

signals:
    void stateNamesChanged();

private:
    const ContextData* m_context = nullptr;
    QHash<std::int32_t, StateName> m_stateNames;
};
