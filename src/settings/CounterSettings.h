#pragma once

#include "settings/BaseSettings.h"
#include "settings/CounterAppearance.h"

#include <QMap>
#include <QString>

// How counters are drawn: an appearance per counter name, one for every
// counter without its own, and a fill type for all of them.
class CounterSettings : public BaseSettings {
    Q_OBJECT

public:
    // What fillType() holds.
    enum FillType {
        DeriveFromLine = 1,
        OwnFill = 2,
    };

    CounterSettings();

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // Restores the defaults record first, so that a counter entry that lacks
    // a colour takes the restored default whatever the hash's order.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    // The counter's own appearance, else the default one; never null.
    const CounterAppearance* counterAppearance(const QString& counter) const;
    // Stores a copy and emits counterColorChanged; the caller marks the
    // category modified once it is done.
    void setCounterAppearance(const QString& counter, const CounterAppearance& appearance);
    void renameCounter(const QString& oldName, const QString& newName);
    void removeCounter(const QString& counter);

    const QMap<QString, CounterAppearance>& counterAppearances() const { return m_counterAppearances; }
    // The caller may change it; it marks the category modified itself.
    CounterAppearance* defaultAppearance() { return &m_defaultAppearance; }
    int fillType() const { return m_fillType; }
    void setFillType(int fillType);

    static void defaultCounterColors(CounterAppearance& appearance);

    // The key of the defaults record in the saved state.
    static const QString defaultsKey;

signals:
    void counterColorChanged(const QString& counter);

private:
    QMap<QString, CounterAppearance> m_counterAppearances;
    CounterAppearance m_defaultAppearance;
    int m_fillType = DeriveFromLine;
};
