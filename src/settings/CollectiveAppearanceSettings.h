#pragma once

#include "settings/BaseSettings.h"
#include "settings/CollectiveAppearance.h"

#include <QHash>
#include <QString>

// How collective operations are drawn: an appearance per collective
// operation type and per communicator, keyed by the names the trace gives
// them, a default for all without an entry, and a switch that picks one of
// the two tables. The setters neither mark the category modified nor emit;
// the editor does both once for a batch of changes.
class CollectiveAppearanceSettings : public BaseSettings {
    Q_OBJECT

public:
    CollectiveAppearanceSettings();

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // Restores the defaults first, so that an entry that lacks a member takes
    // the restored default whatever the hash's order. Adds to the tables.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    const CollectiveAppearance& defaultAppearance() const { return m_defaultAppearance; }
    // The entry of the name, else the default appearance; inserts nothing.
    const CollectiveAppearance& collectiveAppearance(const QString& collective) const;
    const CollectiveAppearance& communicatorAppearance(const QString& communicator) const;
    // The appearance one collective operation is drawn with: from the
    // communicator table when the switch is on, else from the collective
    // table; never from the other table.
    const CollectiveAppearance& appearance(const QString& collective, const QString& communicator) const;
    void setCollectiveAppearance(const QString& collective, const CollectiveAppearance& appearance);
    void setCommunicatorAppearance(const QString& communicator, const CollectiveAppearance& appearance);

    const QHash<QString, CollectiveAppearance>& collectives() const { return m_collectives; }
    const QHash<QString, CollectiveAppearance>& communicators() const { return m_communicators; }

    bool useCommunicatorSetting() const { return m_useCommunicatorSetting; }
    void setUseCommunicatorSetting(bool useCommunicator) { m_useCommunicatorSetting = useCommunicator; }

    // The colour of collective bursts. Not part of the saved state: every
    // new object starts with black.
    const QPen& burstPen() const { return m_burstPen; }
    void setBurstPen(const QPen& pen) { m_burstPen = pen; }
    const QBrush& burstBrush() const { return m_burstBrush; }
    void setBurstBrush(const QBrush& brush) { m_burstBrush = brush; }

    void emitCollectiveSettingChanged();

signals:
    void collectiveSettingChanged();

private:
    void restoreTable(const QVariant& table, QHash<QString, CollectiveAppearance>& into) const;

    QHash<QString, CollectiveAppearance> m_collectives;
    QHash<QString, CollectiveAppearance> m_communicators;
    QPen m_burstPen = CollectiveAppearance::defaultPen();
    QBrush m_burstBrush { Qt::black, Qt::SolidPattern };
    CollectiveAppearance m_defaultAppearance;
    bool m_useCommunicatorSetting = false;
};
