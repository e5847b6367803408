#pragma once

#include "settings/BaseSettings.h"
#include "utils/QtVariantConversion.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <string>
#include <string_view>

// The settings of one display: a table of named keys, each registered once
// with its default by the concrete class's constructor. Saving, restoring,
// defaults and change times then work by key.
class DisplaySettings : public BaseSettings {
    Q_OBJECT

public:
    struct Entry {
        QVariant value;
        // What the key reads as when its value does not convert.
        QVariant defaultValue;
        // When the key was registered, last changed or last restored; kept in
        // memory only, for merging two sets of preferences.
        QDateTime changed;
        // Whether a stored value is one the display can use; empty when any
        // value of the key's type is.
        std::function<bool(const QVariant&)> accepts;
    };

    // A typed handle of one key; copied freely, owns nothing.
    template <typename T> class Key {
    public:
        Key(DisplaySettings* settings, std::string name)
            : m_settings(settings)
            , m_name(std::move(name))
        {
        }

        T value() const { return m_settings->value<T>(m_name); }
        void setValue(const T& value) const { m_settings->setValue<T>(m_name, value); }
        const std::string& name() const { return m_name; }

    private:
        DisplaySettings* m_settings;
        std::string m_name;
    };

    DisplaySettings();
    ~DisplaySettings() override;

    // "display::<displayId>".
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    // Untranslated identifier of the display kind ("CallTree").
    virtual QString displayId() const = 0;
    virtual QVariantHash defaultDisplayState() const = 0;

    // Throws std::invalid_argument when the key is registered already.
    template <typename T> Key<T> registerKey(const std::string& key, const T& defaultValue)
    {
        insertKey(key, utils::toVariant(defaultValue), {});
        return Key<T>(this, key);
    }

    // As above; a stored value that the predicate refuses (a restored step
    // size of 0, an enumerator out of range) reads as the default.
    template <typename T>
    Key<T> registerKey(const std::string& key, const T& defaultValue, std::function<bool(const T&)> accepts)
    {
        insertKey(key, utils::toVariant(defaultValue), [accepts = std::move(accepts)](const QVariant& value) {
            const auto converted = utils::tryFromVariant<T>(value);
            return converted && accepts(*converted);
        });
        return Key<T>(this, key);
    }

    // A predicate for registerKey: lowest <= value <= highest, for numbers
    // and enumerations alike.
    template <typename T> static std::function<bool(const T&)> within(T lowest, T highest)
    {
        return [lowest, highest](const T& value) { return !(value < lowest) && !(highest < value); };
    }

    // An unregistered key reads as a value-initialised T; a stored value
    // that does not convert, or that the key refuses, reads as the key's
    // default, with one message.
    template <typename T> T value(std::string_view key) const
    {
        const auto it = m_entries.constFind(toKey(key));
        if (it == m_entries.cend())
            return T {};
        const T fallback = utils::fromVariant<T>(it->defaultValue);
        if (it->accepts && it->value.isValid() && utils::tryFromVariant<T>(it->value) && !it->accepts(it->value)) {
            reportRefused(key, it->value);
            return fallback;
        }
        return utils::fromVariantOr<T>(it->value, fallback);
    }

    template <typename T> void setValue(std::string_view key, const T& value)
    {
        setVariantValue(key, utils::toVariant(value));
    }

    // An invalid QVariant for an unregistered key.
    QVariant variantValue(std::string_view key) const;
    // Stores the value when it differs from the stored one, then marks the
    // settings modified; an unregistered key is added.
    void setVariantValue(std::string_view key, const QVariant& value);

    const QHash<QString, Entry>& entries() const { return m_entries; }

    // The open display instance that owns these settings.
    const QString& instanceId() const { return m_instanceId; }
    void setInstanceId(const QString& id) { m_instanceId = id; }
    // The stored display entry these settings were last restored from.
    const QString& storedId() const { return m_storedId; }
    void setStoredId(const QString& id) { m_storedId = id; }

signals:
    // First thing in the destructor, while the object is still whole.
    void destroyed2();
    // Once at the end of every restoreState.
    void restored();

protected:
    // The saved state of a fresh object of a concrete class: its defaults.
    template <typename Concrete> static QVariantHash freshState() { return Concrete().saveState(); }

private:
    static QString toKey(std::string_view key);
    void insertKey(const std::string& key, const QVariant& defaultValue, std::function<bool(const QVariant&)> accepts);
    void reportRefused(std::string_view key, const QVariant& value) const;

    QHash<QString, Entry> m_entries;
    QString m_instanceId;
    QString m_storedId;
};
