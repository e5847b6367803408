#include "settings/MessageAppearanceSettings.h"

#include "utils/QtVariantConversion.h"

namespace {

const QString defaultPenKey = QStringLiteral("defaultState");
const QString burstLinePenKey = QStringLiteral("messageBurstLinePen");
const QString burstCirclePenKey = QStringLiteral("messageBurstCirclePen");
const QString useCommunicatorKey = QStringLiteral("useCommunicatorSetting");
const QString communicatorsKey = QStringLiteral("communicators");
const QString communicatorPenKey = QStringLiteral("communicatorPen");
const QString messagesKey = QStringLiteral("messages");
const QString startKey = QStringLiteral("startID");
const QString endKey = QStringLiteral("endID");
const QString messagePenKey = QStringLiteral("messagePen");

QPen defaultMessagePen()
{
    return QPen(QBrush(QColor(0, 0, 0, 255)), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

MessageAppearanceSettings::MessageAppearanceSettings()
    : m_messagePen(defaultMessagePen())
    , m_messageBurstLinePen(m_messagePen)
    , m_messageBurstCirclePen(m_messagePen)
{
}

QString MessageAppearanceSettings::title() const
{
    return tr("Messages");
}

QString MessageAppearanceSettings::storageName() const
{
    return QStringLiteral("MessageAppearance");
}

int MessageAppearanceSettings::category() const
{
    return Appearance;
}

QVariantHash MessageAppearanceSettings::defaultState() const
{
    return MessageAppearanceSettings().saveState();
}

// An entry's pen that does not convert reads as the default message pen,
// the pen the message would have without the entry.
void MessageAppearanceSettings::restoreState(const QVariantHash& state)
{
    m_messagePen = utils::fromVariantOr(state.value(defaultPenKey), m_messagePen);
    m_messageBurstLinePen = utils::fromVariantOr(state.value(burstLinePenKey), m_messageBurstLinePen);
    m_messageBurstCirclePen = utils::fromVariantOr(state.value(burstCirclePenKey), m_messageBurstCirclePen);
    m_useCommunicatorSetting = utils::fromVariantOr(state.value(useCommunicatorKey), m_useCommunicatorSetting);

    const QVariantHash communicators = utils::fromVariant<QVariantHash>(state.value(communicatorsKey));
    for (auto it = communicators.cbegin(); it != communicators.cend(); ++it) {
        const QVariantHash entry = utils::fromVariant<QVariantHash>(it.value());
        const auto pen = entry.constFind(communicatorPenKey);
        if (pen != entry.cend())
            m_communicators.insert(it.key(), utils::fromVariantOr(pen.value(), m_messagePen));
    }

    for (const QVariant& element : utils::fromVariant<QVariantList>(state.value(messagesKey))) {
        const QVariantHash entry = utils::fromVariant<QVariantHash>(element);
        if (!entry.contains(startKey) || !entry.contains(endKey) || !entry.contains(messagePenKey))
            continue;
        const MessageTagRange range { utils::fromVariant<int>(entry.value(startKey)),
            utils::fromVariant<int>(entry.value(endKey)) };
        m_messages.insert(range, utils::fromVariantOr(entry.value(messagePenKey), m_messagePen));
    }
}

QVariantHash MessageAppearanceSettings::saveState() const
{
    QVariantHash communicators;
    for (auto it = m_communicators.cbegin(); it != m_communicators.cend(); ++it)
        communicators.insert(it.key(), QVariantHash { { communicatorPenKey, it.value() } });
    QVariantList messages;
    messages.reserve(m_messages.size());
    for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it) {
        messages.append(QVariantHash {
            { startKey, it.key().startID },
            { endKey, it.key().endID },
            { messagePenKey, it.value() },
        });
    }
    return {
        { defaultPenKey, m_messagePen },
        { burstLinePenKey, m_messageBurstLinePen },
        { burstCirclePenKey, m_messageBurstCirclePen },
        { useCommunicatorKey, m_useCommunicatorSetting },
        { communicatorsKey, communicators },
        { messagesKey, messages },
    };
}

void MessageAppearanceSettings::clear()
{
    m_communicators.clear();
    m_messages.clear();
}

void MessageAppearanceSettings::setCommunicatorPen(const QString& communicator, const QPen& pen)
{
    m_communicators.insert(communicator, pen);
    emit communicatorSettingChanged(communicator);
}

const QPen& MessageAppearanceSettings::tagRangePen(MessageTagRange range) const
{
    const auto it = m_messages.constFind(range);
    return it != m_messages.cend() ? it.value() : m_messagePen;
}

void MessageAppearanceSettings::setTagRangePen(MessageTagRange range, const QPen& pen)
{
    m_messages.insert(range, pen);
}

bool MessageAppearanceSettings::retainTagRanges(const QList<MessageTagRange>& ranges)
{
    return m_messages.removeIf([&ranges](auto it) { return !ranges.contains(it.key()); }) > 0;
}

const QPen* MessageAppearanceSettings::rangePenContaining(int tag) const
{
    // Ranges are few, chosen by the user; of overlapping ones the first in
    // range order wins.
    for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it) {
        if (it.key().contains(tag))
            return &it.value();
    }
    return nullptr;
}

const QPen& MessageAppearanceSettings::messagePenFor(int tag, const QString& communicator) const
{
    if (m_useCommunicatorSetting) {
        const auto it = m_communicators.constFind(communicator);
        return it != m_communicators.cend() ? it.value() : m_messagePen;
    }
    const QPen* pen = rangePenContaining(tag);
    return pen ? *pen : m_messagePen;
}

QColor MessageAppearanceSettings::messageBurstColorFor(int tag, const QString& communicator) const
{
    if (m_useCommunicatorSetting)
        return messagePenFor(tag, communicator).color();
    const QPen* pen = rangePenContaining(tag);
    return (pen ? *pen : m_messageBurstCirclePen).color();
}

void MessageAppearanceSettings::emitSettingChanged()
{
    emit settingChanged();
}
