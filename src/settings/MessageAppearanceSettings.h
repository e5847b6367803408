#pragma once

#include "settings/BaseSettings.h"
#include "settings/MessageTagRange.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPen>
#include <QString>

// With which pen point-to-point messages are drawn: a pen per communicator
// name, pens for ranges of message tags, a default pen for all the others,
// a switch that picks communicators or tags, and the pens of message
// bursts. No operation marks the category modified; the editor does that
// once for a batch of changes.
class MessageAppearanceSettings : public BaseSettings {
    Q_OBJECT

public:
    MessageAppearanceSettings();

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // Adds to the tables; entries the state does not name stay.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    // The default message pen.
    const QPen& messagePen() const { return m_messagePen; }
    const QPen& messageBurstLinePen() const { return m_messageBurstLinePen; }
    const QPen& messageBurstCirclePen() const { return m_messageBurstCirclePen; }
    void setMessageBurstLinePen(const QPen& pen) { m_messageBurstLinePen = pen; }
    void setMessageBurstCirclePen(const QPen& pen) { m_messageBurstCirclePen = pen; }

    bool useCommunicatorSetting() const { return m_useCommunicatorSetting; }
    void setUseCommunicatorSetting(bool useCommunicator) { m_useCommunicatorSetting = useCommunicator; }

    const QHash<QString, QPen>& communicatorPens() const { return m_communicators; }
    // Stores a copy and emits communicatorSettingChanged, also when the pen
    // is the one already stored.
    void setCommunicatorPen(const QString& communicator, const QPen& pen);

    const QMap<MessageTagRange, QPen>& tagRangePens() const { return m_messages; }
    QList<MessageTagRange> tagRanges() const { return m_messages.keys(); }
    // The pen stored for exactly this range, else the default message pen;
    // ranges that contain it do not count.
    const QPen& tagRangePen(MessageTagRange range) const;
    void setTagRangePen(MessageTagRange range, const QPen& pen);
    // Drops every range that is not in the list; true when one was dropped.
    bool retainTagRanges(const QList<MessageTagRange>& ranges);

    // The pen of a message with this tag on this communicator: the
    // communicator's when the switch is on, else the first range's (in range
    // order) that contains the tag; the default message pen when there is
    // none.
    const QPen& messagePenFor(int tag, const QString& communicator) const;
    // The same for a burst of messages, which falls back to the burst circle
    // pen's colour when no range contains the tag.
    QColor messageBurstColorFor(int tag, const QString& communicator) const;

    void emitSettingChanged();

signals:
    void communicatorSettingChanged(const QString& communicator);
    // A batch of changes was applied.
    void settingChanged();

private:
    const QPen* rangePenContaining(int tag) const;

    QHash<QString, QPen> m_communicators;
    QMap<MessageTagRange, QPen> m_messages;
    QPen m_messagePen;
    QPen m_messageBurstLinePen;
    QPen m_messageBurstCirclePen;
    bool m_useCommunicatorSetting = false;
};
