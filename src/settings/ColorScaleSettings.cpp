#include "settings/ColorScaleSettings.h"

#include "settings/ColorScaleAppearanceSettings.h"
#include "utils/QtVariantConversion.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

const QMap<int, QVariant>& defaultValues()
{
    static const QMap<int, QVariant> values {
        { ColorScaleSettings::DefaultMinimum, 0.0 },
        { ColorScaleSettings::DefaultMaximum, 1.0 },
        { ColorScaleSettings::Minimum, 0.0 },
        { ColorScaleSettings::Maximum, 1.0 },
        { ColorScaleSettings::ColorGradientMinimum, -infinity },
        { ColorScaleSettings::ColorGradientMaximum, infinity },
        { ColorScaleSettings::ColorGradientRow, QVariantHash() },
        { ColorScaleSettings::UseCustomRange, false },
        { ColorScaleSettings::ShowHistogram, false },
        { ColorScaleSettings::LessThanMinColor, QColor() },
        { ColorScaleSettings::GreaterThanMaxColor, QColor() },
        { ColorScaleSettings::InvalidValueColor, QColor() },
    };
    return values;
}

// A channel blended between two stops, or nothing when it leaves 0 to 255.
// Computed in double throughout: stop positions and the factor may be far
// outside their usual ranges.
std::optional<int> blendChannel(int lower, int upper, double factor)
{
    const double blended = std::round(lower * (1.0 - factor) + upper * factor);
    if (!(blended >= 0.0 && blended <= 255.0))
        return std::nullopt;
    return int(blended);
}

} // namespace

ColorScaleSettings::ColorScaleSettings()
    : m_values(defaultValues())
{
}

ColorScaleSettings::~ColorScaleSettings() = default;

const QMap<int, QString>& ColorScaleSettings::rowKeys()
{
    static const QMap<int, QString> keys {
        { DefaultMinimum, QStringLiteral("defaultMinimum") },
        { DefaultMaximum, QStringLiteral("defaultMaximum") },
        { Minimum, QStringLiteral("minimum") },
        { Maximum, QStringLiteral("maximum") },
        { ColorGradientMinimum, QStringLiteral("colorGradientMinimum") },
        { ColorGradientMaximum, QStringLiteral("colorGradientMaximum") },
        { ColorGradientRow, QStringLiteral("colorGradient") },
        { UseCustomRange, QStringLiteral("useCustomRange") },
        { ShowHistogram, QStringLiteral("showHistogram") },
        { LessThanMinColor, QStringLiteral("lessThanMinColor") },
        { GreaterThanMaxColor, QStringLiteral("greaterThanMaxColor") },
        { InvalidValueColor, QStringLiteral("invalidValueColor") },
    };
    return keys;
}

const QSet<int>& ColorScaleSettings::storedRows()
{
    static const QSet<int> rows { Minimum, Maximum, ColorGradientMinimum, ColorGradientMaximum, ColorGradientRow,
        UseCustomRange, ShowHistogram, LessThanMinColor, GreaterThanMaxColor, InvalidValueColor };
    return rows;
}

QColor ColorScaleSettings::colorAt(const ColorGradient& gradient, double relative)
{
    if (gradient.empty())
        return QColor(Qt::black);
    if (gradient.size() == 1 || relative <= 0.0)
        return gradient.begin()->second;
    if (relative >= 1.0)
        return gradient.rbegin()->second;
    const double percent = relative * 100.0;
    for (auto lower = gradient.begin(), upper = std::next(lower); upper != gradient.end(); ++lower, ++upper) {
        if (!(double(upper->first) >= percent))
            continue;
        const double factor = (percent - lower->first) / (double(upper->first) - double(lower->first));
        const QColor& from = lower->second;
        const QColor& to = upper->second;
        const std::array<std::optional<int>, 4> channels { blendChannel(from.red(), to.red(), factor),
            blendChannel(from.green(), to.green(), factor), blendChannel(from.blue(), to.blue(), factor),
            blendChannel(from.alpha(), to.alpha(), factor) };
        for (const auto& channel : channels) {
            if (!channel)
                return QColor();
        }
        return QColor(*channels[0], *channels[1], *channels[2], *channels[3]);
    }
    return gradient.rbegin()->second;
}

ColorGradient ColorScaleSettings::variantToGradient(const QVariant& variant)
{
    ColorGradient gradient;
    const QVariantHash hash = variant.toHash();
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        bool isNumber = false;
        const int position = it.key().toInt(&isNumber, 10);
        gradient[isNumber ? position : 0] = it.value().value<QColor>();
    }
    return gradient;
}

QVariant ColorScaleSettings::gradientToVariant(const ColorGradient& gradient)
{
    QVariantHash hash;
    for (const auto& [position, color] : gradient)
        hash.insert(QString::number(position), QVariant(color));
    return hash;
}

ColorGradient ColorScaleSettings::gradientFromText(const QString& text)
{
    const QChar separator = text.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
    ColorGradient gradient;
    int lines = 0;
    for (const QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
        if (++lines > maximumGradientTextLines)
            break;
        const QList<QStringView> parts = line.split(separator);
        if (parts.size() != 2)
            continue;
        bool isNumber = false;
        const int position = parts[0].toInt(&isNumber, 10);
        const QColor color = QColor::fromString(parts[1]);
        if (!isNumber || !color.isValid())
            continue;
        gradient[std::clamp(position, 0, 100)] = color;
    }
    return gradient;
}

QString ColorScaleSettings::gradientToText(const ColorGradient& gradient)
{
    QString text;
    for (const auto& [position, color] : gradient)
        text += QStringLiteral("%1;%2\n").arg(position).arg(color.name(QColor::HexArgb));
    return text;
}

// A flat list: the rows have no children, and an index exists only for a
// row of the table, so that views and the model tester see a proper model.
QModelIndex ColorScaleSettings::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column, quintptr(0)) : QModelIndex();
}

QModelIndex ColorScaleSettings::parent(const QModelIndex&) const
{
    return {};
}

int ColorScaleSettings::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rowKeys().size());
}

int ColorScaleSettings::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ColorScaleSettings::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return m_values.value(index.row());
}

bool ColorScaleSettings::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 0 || m_values.value(index.row()) == value)
        return QAbstractItemModel::setData(index, value, role);
    m_values.insert(index.row(), value);
    emit dataChanged(index, index, { role });
    emit change();
    return true;
}

QVariant ColorScaleSettings::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Vertical || !rowKeys().contains(section))
        return {};
    return rowKeys().value(section);
}

QVariant ColorScaleSettings::rowValue(int row) const
{
    return data(index(row, 0), Qt::DisplayRole);
}

void ColorScaleSettings::setRowValue(int row, const QVariant& value)
{
    setData(index(row, 0), value, Qt::DisplayRole);
}

template <typename T> T ColorScaleSettings::rowAs(int row) const
{
    return utils::fromVariantOr<T>(m_values.value(row), utils::fromVariant<T>(defaultValues().value(row)));
}

std::pair<double, double> ColorScaleSettings::range() const
{
    if (rowAs<bool>(UseCustomRange))
        return { rowAs<double>(Minimum), rowAs<double>(Maximum) };
    return { rowAs<double>(DefaultMinimum), rowAs<double>(DefaultMaximum) };
}

std::pair<double, double> ColorScaleSettings::gradientRange() const
{
    return normalizedBounds(rowAs<double>(ColorGradientMinimum), rowAs<double>(ColorGradientMaximum));
}

ColorGradient ColorScaleSettings::colorGradient() const
{
    ColorGradient own = variantToGradient(rowAs<QVariantHash>(ColorGradientRow));
    if (!own.empty())
        return own;
    if (m_appearance)
        return m_appearance->defaultColorGradient();
    return ColorScaleAppearanceSettings::greyGradient();
}

QColor ColorScaleSettings::specialColor(
    int row, const QColor& (ColorScaleAppearanceSettings::*inherited)() const, const QColor& fixed) const
{
    const QColor own = rowAs<QColor>(row);
    if (own.isValid() || !m_appearance)
        return own;
    const QColor& trace = (m_appearance.data()->*inherited)();
    return trace.isValid() ? trace : fixed;
}

QColor ColorScaleSettings::fixedSpecialColor(int row, bool darkTheme)
{
    switch (row) {
    case LessThanMinColor:
        return QColor(240, 240, 240);
    case GreaterThanMaxColor:
        return QColor(205, 205, 205);
    default:
        return darkTheme ? QColor(50, 50, 50) : QColor(220, 220, 220);
    }
}

QColor ColorScaleSettings::lessThanMinColor() const
{
    return specialColor(
        LessThanMinColor, &ColorScaleAppearanceSettings::lessThanMinColor, fixedSpecialColor(LessThanMinColor, false));
}

QColor ColorScaleSettings::greaterThanMaxColor() const
{
    return specialColor(GreaterThanMaxColor, &ColorScaleAppearanceSettings::greaterThanMaxColor,
        fixedSpecialColor(GreaterThanMaxColor, false));
}

QColor ColorScaleSettings::invalidValueColor(bool darkTheme) const
{
    return specialColor(InvalidValueColor, &ColorScaleAppearanceSettings::invalidValueColor,
        fixedSpecialColor(InvalidValueColor, darkTheme));
}

std::pair<double, double> ColorScaleSettings::normalizedBounds(double first, double second)
{
    if (std::isnan(first) || std::isnan(second))
        return { 0.0, 1.0 };
    if (first < second)
        return { first, second };
    if (first > second)
        return { second, first };
    if (first < 0.0)
        return { first, 0.0 };
    if (first > 0.0)
        return { 0.0, first };
    return { 0.0, 1.0 };
}

void ColorScaleSettings::setBounds(int lowerRow, double lower, double upper)
{
    const auto [low, high] = normalizedBounds(lower, upper);
    const auto storedLow = utils::tryFromVariant<double>(m_values.value(lowerRow));
    const auto storedHigh = utils::tryFromVariant<double>(m_values.value(lowerRow + 1));
    if (storedLow == low && storedHigh == high)
        return;
    m_values.insert(lowerRow, low);
    m_values.insert(lowerRow + 1, high);
    notifyRows(lowerRow, lowerRow + 1);
}

void ColorScaleSettings::setValueRange(double lower, double upper)
{
    setBounds(DefaultMinimum, lower, upper);
}

void ColorScaleSettings::setCustomMinMax(double lower, double upper)
{
    setBounds(Minimum, lower, upper);
}

void ColorScaleSettings::setCustomRange(double lower, double upper)
{
    setBounds(ColorGradientMinimum, lower, upper);
}

void ColorScaleSettings::resetCustomRange()
{
    const auto lower = utils::tryFromVariant<double>(m_values.value(ColorGradientMinimum));
    const auto upper = utils::tryFromVariant<double>(m_values.value(ColorGradientMaximum));
    // Already unset (NaN) or already the whole range: nothing to tell.
    if (lower && upper && ((std::isnan(*lower) && std::isnan(*upper)) || (*lower == -infinity && *upper == infinity)))
        return;
    m_values.insert(ColorGradientMinimum, -infinity);
    m_values.insert(ColorGradientMaximum, infinity);
    notifyRows(ColorGradientMinimum, ColorGradientMaximum);
}

void ColorScaleSettings::notifyRows(int first, int last)
{
    emit dataChanged(index(first, 0), index(last, 0), { Qt::DisplayRole });
    for (int row = first; row <= last; ++row) {
        if (storedRows().contains(row)) {
            emit change();
            return;
        }
    }
}

void ColorScaleSettings::setAppearanceSettings(ColorScaleAppearanceSettings* appearance)
{
    if (appearance == m_appearance.data())
        return;
    if (m_appearance)
        disconnect(m_appearance.data(), &ColorScaleAppearanceSettings::defaultColorGradientChanged, this,
            &ColorScaleSettings::gradientDefaultChanged);
    m_appearance = appearance;
    if (m_appearance)
        connect(m_appearance.data(), &ColorScaleAppearanceSettings::defaultColorGradientChanged, this,
            &ColorScaleSettings::gradientDefaultChanged);
    gradientDefaultChanged();
}

void ColorScaleSettings::gradientDefaultChanged()
{
    const QModelIndex gradientIndex = index(ColorGradientRow, 0);
    emit dataChanged(gradientIndex, gradientIndex, { Qt::DisplayRole });
}

QVariantHash ColorScaleSettings::saveState() const
{
    QVariantHash state;
    for (auto it = rowKeys().cbegin(); it != rowKeys().cend(); ++it) {
        if (storedRows().contains(it.key()))
            state.insert(it.value(), data(index(it.key(), 0), Qt::DisplayRole));
    }
    return state;
}

void ColorScaleSettings::restoreState(const QVariantHash& state)
{
    for (auto it = rowKeys().cbegin(); it != rowKeys().cend(); ++it) {
        const auto stored = state.constFind(it.value());
        if (storedRows().contains(it.key()) && stored != state.cend())
            setData(index(it.key(), 0), stored.value(), Qt::DisplayRole);
    }
}
