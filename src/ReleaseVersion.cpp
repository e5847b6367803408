#include "ReleaseVersion.h"

#include "utils/ProcessEnvironment.h"

#include <QStringList>

#include <limits>

namespace {

// As std::stoi reads a decimal number, without its exceptions.
std::optional<std::int32_t> leadingInteger(const QString& part)
{
    qsizetype position = 0;
    while (position < part.size() && part.at(position).isSpace())
        ++position;
    bool negative = false;
    if (position < part.size() && (part.at(position) == u'+' || part.at(position) == u'-')) {
        negative = part.at(position) == u'-';
        ++position;
    }
    const qsizetype digitsStart = position;
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    while (position < part.size() && part.at(position) >= u'0' && part.at(position) <= u'9') {
        value = value * 10 + (part.at(position).unicode() - u'0');
        if (value > limit)
            return std::nullopt;
        ++position;
    }
    if (position == digitsStart)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(value);
}

} // namespace

QString versionToString(const ReleaseVersion& version)
{
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

std::optional<ReleaseVersion> versionFromString(const QString& text)
{
    ReleaseVersion version;
    if (text.isEmpty())
        return version;
    const QStringList parts = text.split(u'.');
    std::uint8_t* fields[] = { &version.major, &version.minor, &version.patch };
    for (qsizetype index = 0; index < parts.size() && index < 3; ++index) {
        const auto number = leadingInteger(parts.at(index));
        if (!number)
            return std::nullopt;
        *fields[index] = std::uint8_t(std::uint32_t(*number) & 0xffu);
    }
    return version;
}

ReleaseVersion programReleaseVersion()
{
    const auto& text = utils::programVersion();
    // The build's own constant always parses.
    return versionFromString(QString::fromUtf8(text.data(), qsizetype(text.size()))).value_or(ReleaseVersion {});
}
