#include "settings/LayoutSettings.h"

#include "settings/DisplayLayoutStateCheck.h"
#include "settings/GeneralSettings.h"
#include "utils/WidgetUtils.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

#include <cmath>
#include <functional>
#include <optional>

namespace {

const char* const maximizedKey = "isMaximized";
const char* const positionKey = "position";
const char* const sizeKey = "size";
const char* const toolBarKey = "toolBarState";
const char* const layoutKey = "generalLayoutState";
const char* const singleDisplaysKey = "singleDisplayStates";
const char* const labelWidthKey = "labelColumnWidth";
const char* const partialBeginKey = "partialLoadedTimeRangeBegin";
const char* const partialEndKey = "partialLoadedTimeRangeEnd";

// A compiled-in default: a data stream version, then one value read with
// it. An unreadable resource gives the empty value, with a message.
template <typename T> T readDefault(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("The layout default \"%1\" cannot be opened.").arg(path);
        return T {};
    }
    QDataStream stream(&file);
    qint32 version = 0;
    stream >> version;
    if (version < QDataStream::Qt_1_0 || version > QDataStream::Qt_DefaultCompiledVersion) {
        qWarning().noquote() << QStringLiteral("The layout default \"%1\" has the unknown version %2.")
                                    .arg(QLatin1String(path))
                                    .arg(version);
        return T {};
    }
    stream.setVersion(version);
    T value;
    stream >> value;
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        qWarning().noquote() << QStringLiteral("The layout default \"%1\" is damaged.").arg(path);
        return T {};
    }
    return value;
}

// The two compiled-in defaults, read once.
struct Defaults {
    QByteArray toolBarState = readDefault<QByteArray>(LayoutSettings::defaultToolBarStateResource);
    QVariantHash generalLayoutState = readDefault<QVariantHash>(LayoutSettings::defaultLayoutResource);
};

const Defaults& defaults()
{
    static const Defaults read;
    return read;
}

void reportDefault(const char* key, const QString& why)
{
    qInfo().noquote()
        << QStringLiteral("The layout setting \"%1\" reads as its default: %2.").arg(QLatin1String(key), why);
}

// The value under key when it has type T and the check has no objection;
// the fallback, with one message, when it is there but unusable; nothing
// when the key is missing.
template <typename T>
std::optional<T> storedValue(const QVariantHash& state, const char* key, const T& fallback,
    const std::function<QString(const T&)>& objection = {})
{
    const auto found = state.constFind(QLatin1String(key));
    if (found == state.constEnd())
        return std::nullopt;
    if (found->metaType() != QMetaType::fromType<T>()) {
        reportDefault(key,
            QStringLiteral("it holds a %1 where a %2 belongs")
                .arg(QString::fromLatin1(found->typeName()), QString::fromLatin1(QMetaType::fromType<T>().name())));
        return fallback;
    }
    T value = found->value<T>();
    if (objection) {
        if (const QString why = objection(value); !why.isEmpty()) {
            reportDefault(key, why);
            return fallback;
        }
    }
    return value;
}

bool withinExtent(int value, int lowest)
{
    return value >= lowest && value <= LayoutSettings::maxExtent;
}

QString positionObjection(const QPoint& position)
{
    const int lowest = -LayoutSettings::maxExtent;
    if (withinExtent(position.x(), lowest) && withinExtent(position.y(), lowest))
        return {};
    return QStringLiteral("(%1, %2) lies beyond every screen").arg(position.x()).arg(position.y());
}

QString sizeObjection(const QSize& size)
{
    if (withinExtent(size.width(), 1) && withinExtent(size.height(), 1))
        return {};
    return QStringLiteral("%1 x %2 is no window size").arg(size.width()).arg(size.height());
}

QString toolBarObjection(const QByteArray& state)
{
    if (state.size() > LayoutSettings::maxToolBarStateSize)
        return QStringLiteral("%1 bytes are more than a window state holds").arg(state.size());
    // A main-window state starts with its marker and the state version.
    QDataStream stream(state);
    qint32 marker = 0;
    qint32 version = 0;
    stream >> marker >> version;
    if (stream.status() != QDataStream::Ok || marker != 0xff)
        return QStringLiteral("it is no main-window state");
    return {};
}

QString singleDisplaysObjection(const QVariantList& states)
{
    if (states.size() > LayoutSettings::maxSingleDisplays)
        return QStringLiteral("%1 undocked displays are more than a view holds").arg(states.size());
    for (const QVariant& state : states) {
        if (state.typeId() != QMetaType::QVariantHash)
            return QStringLiteral("an entry is a %1, not a hash").arg(QString::fromLatin1(state.typeName()));
    }
    return {};
}

QString labelWidthObjection(int width)
{
    return withinExtent(width, -1) ? QString() : QStringLiteral("%1 is no column width").arg(width);
}

} // namespace

LayoutSettings::LayoutSettings()
    : m_toolBarState(defaults().toolBarState)
    , m_generalLayoutState(defaults().generalLayoutState)
{
}

LayoutSettings::~LayoutSettings() = default;

QString LayoutSettings::title() const
{
    return tr("Layout");
}

QString LayoutSettings::storageName() const
{
    return QStringLiteral("TraceView");
}

int LayoutSettings::category() const
{
    return General;
}

QVariantHash LayoutSettings::defaultState() const
{
    return LayoutSettings().saveState();
}

QVariantHash LayoutSettings::saveState() const
{
    QVariantHash state;
    state.insert(maximizedKey, m_isMaximized);
    state.insert(positionKey, m_position);
    state.insert(sizeKey, m_size);
    state.insert(toolBarKey, m_toolBarState);
    state.insert(layoutKey, m_generalLayoutState);
    state.insert(singleDisplaysKey, m_singleDisplayStates);
    state.insert(labelWidthKey, m_labelColumnWidth);
    return state;
}

void LayoutSettings::restoreState(const QVariantHash& state)
{
    const LayoutSettings fresh;
    if (const auto maximized = storedValue<bool>(state, maximizedKey, fresh.m_isMaximized))
        m_isMaximized = *maximized;
    if (const auto position = storedValue<QPoint>(state, positionKey, fresh.m_position, positionObjection))
        m_position = *position;
    if (const auto size = storedValue<QSize>(state, sizeKey, fresh.m_size, sizeObjection))
        m_size = *size;
    if (const auto toolBars = storedValue<QByteArray>(state, toolBarKey, fresh.m_toolBarState, toolBarObjection))
        m_toolBarState = *toolBars;
    const std::function<QString(const QVariantHash&)> layoutObjection = [](const QVariantHash& layout) {
        const QString why = DisplayLayoutStateCheck::problem(layout);
        return why.isEmpty() ? why : QStringLiteral("the arrangement is refused: ") + why;
    };
    if (const auto layout = storedValue<QVariantHash>(state, layoutKey, fresh.m_generalLayoutState, layoutObjection))
        m_generalLayoutState = *layout;
    if (const auto singles
        = storedValue<QVariantList>(state, singleDisplaysKey, fresh.m_singleDisplayStates, singleDisplaysObjection))
        m_singleDisplayStates = *singles;
    if (const auto width = storedValue<int>(state, labelWidthKey, fresh.m_labelColumnWidth, labelWidthObjection))
        m_labelColumnWidth = *width;

    // Older files kept the time range of a partial load here.
    const auto begin = state.constFind(QLatin1String(partialBeginKey));
    const auto end = state.constFind(QLatin1String(partialEndKey));
    if (m_generalSettings && begin != state.constEnd() && end != state.constEnd()) {
        bool beginOk = false;
        bool endOk = false;
        const double first = begin->toDouble(&beginOk);
        const double last = end->toDouble(&endOk);
        if (beginOk && endOk && std::isfinite(first) && std::isfinite(last))
            m_generalSettings->setPartialLoadedTimeRange({ first, last });
        else
            qInfo().noquote() << "The partial-load time range stored with the layout is not a pair of numbers.";
    }
    setModified(false);
}

void LayoutSettings::setGeneralLayoutState(const QVariantHash& state)
{
    if (m_generalLayoutState != state)
        m_generalLayoutState = state;
}

void LayoutSettings::setSingleDisplayStates(const QVariantList& states)
{
    if (m_singleDisplayStates != states)
        m_singleDisplayStates = states;
}

void LayoutSettings::setToolBarState(const QByteArray& state)
{
    assign(m_toolBarState, state);
}

void LayoutSettings::setMaximized(bool maximized)
{
    assign(m_isMaximized, maximized);
}

void LayoutSettings::setPosition(const QPoint& position)
{
    assign(m_position, position);
}

void LayoutSettings::setSize(const QSize& size)
{
    assign(m_size, size);
}

void LayoutSettings::setLabelColumnWidth(int width)
{
    assign(m_labelColumnWidth, width);
}

QRect LayoutSettings::windowGeometry(const QSize& minimumSize, const QList<QRect>& screens) const
{
    return utils::fitIntoScreens(QRect(m_position, m_size.expandedTo(minimumSize)), screens);
}
