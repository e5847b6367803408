#include "settings/ColorBlindnessPresets.h"

#include "settings/ColorScaleSettings.h"
#include "settings/SettingsFile.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QPen>
#include <QVariantHash>

namespace {

struct GroupColors {
    const char* group;
    // Fill and border as 0xRRGGBB; 0 for a group the preset leaves out.
    QRgb blueYellowFill;
    QRgb blueYellowBorder;
    QRgb redGreenFill;
    QRgb redGreenBorder;
};

constexpr GroupColors groupColors[] = {
    { "Application", 0x19009B, 0x14007C, 0x00FF00, 0x00CC00 },
    { "CUDA_API", 0x9600FF, 0x7800CC, 0x00B4B4, 0x009090 },
    { "CUDA_IDLE", 0xFF00B4, 0xCC0090, 0x00D7FF, 0x00ACCC },
    { "CUDA_KERNEL", 0x6400FF, 0x5000CC, 0x0082B4, 0x006890 },
    { "CUDA_SYNC", 0xFF0082, 0xCC0068, 0x00FFD7, 0x00CCAC },
    { "Default", 0xFF7300, 0xCC5C00, 0xFF7300, 0xCC5C00 },
    { "I/O", 0x9B0096, 0x7C0078, 0, 0 },
    { "LIBC", 0xFF00FF, 0xCC00CC, 0x00FF7F, 0x00CC65 },
    { "LIBC-I/O", 0xFF00FF, 0xCC00CC, 0x00FF7F, 0x00CC65 },
    { "MPI", 0xFF0000, 0xCC0000, 0x00FFFF, 0x00CCCC },
    { "MPI I/O", 0x9B0019, 0x7C0014, 0x007FFF, 0x0065CC },
    { "MPI-I/O", 0x9B0019, 0x7C0014, 0x007FFF, 0x0065CC },
    { "NoGroup", 0x009B1F, 0x007C18, 0x009B1F, 0x007C18 },
    { "QX_API", 0x0000FF, 0x0000CC, 0x0000FF, 0x0000CC },
    { "QX_CUDA", 0xC800FF, 0xA000CC, 0x00B482, 0x009068 },
};

QColor opaque(QRgb rgb)
{
    return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QPen borderPen(const QColor& color)
{
    QPen pen(QBrush(color), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(false);
    pen.setMiterLimit(2);
    return pen;
}

QVariantHash wrapped(const QVariantHash& state)
{
    return { { QStringLiteral("saveState"), state } };
}

QVariantHash functionAppearance(int mode)
{
    const bool blueYellow = mode == ColorBlindnessPresets::blueYellow;
    QVariantHash groups;
    for (const GroupColors& colors : groupColors) {
        const QRgb fill = blueYellow ? colors.blueYellowFill : colors.redGreenFill;
        const QRgb border = blueYellow ? colors.blueYellowBorder : colors.redGreenBorder;
        if (fill == 0 && border == 0)
            continue;
        groups.insert(QString::fromLatin1(colors.group),
            wrapped({ { QStringLiteral("fillBrush"), QBrush(opaque(fill)) },
                { QStringLiteral("borderPen"), borderPen(opaque(border)) } }));
    }
    const QVariantHash schema { { QStringLiteral("stateGroups"), groups },
        { QStringLiteral("stateMapping"), QVariantHash() } };
    const QString name = ColorBlindnessPresets::schemaName(mode);
    return { { QStringLiteral("schemas"), QVariantHash { { name, wrapped(schema) } } },
        { QStringLiteral("currentSchema"), name } };
}

QVariantHash colorScaleAppearance(int mode)
{
    const ColorGradient gradient = mode == ColorBlindnessPresets::blueYellow
        ? ColorGradient { { 0, opaque(0x0000FF) }, { 25, opaque(0x7F00FF) }, { 50, opaque(0xFF00FF) },
              { 75, opaque(0xFF007F) }, { 100, opaque(0xFF0000) } }
        : ColorGradient { { 0, opaque(0x0000FF) }, { 25, opaque(0x007FFF) }, { 50, opaque(0x00FFFF) },
              { 75, opaque(0x00FF7F) }, { 100, opaque(0x00FF00) } };
    const QVariant stops = ColorScaleSettings::gradientToVariant(gradient);
    return { { QStringLiteral("plotAgent"), stops }, { QStringLiteral("messageStatistics"), stops } };
}

} // namespace

namespace ColorBlindnessPresets {

QString schemaName(int mode)
{
    switch (mode) {
    case redGreen:
        return QStringLiteral("Red-Green Blindness");
    case blueYellow:
        return QStringLiteral("Blue-Yellow Blindness");
    default:
        return {};
    }
}

QByteArray settingsFile(int mode)
{
    if (mode != redGreen && mode != blueYellow)
        return {};
    // Fixed dates: the same preset gives the same values in every build.
    const QDateTime made(QDate(2024, 1, 1), QTime(0, 0));
    const QVariantHash settings { { QStringLiteral("ColorScaleAppearance"), colorScaleAppearance(mode) },
        { QStringLiteral("FunctionAppearance"), functionAppearance(mode) } };
    return encodeSettingsFile({
        { QStringLiteral("creationDate"), made },
        { QStringLiteral("modificationDate"), made },
        { QStringLiteral("settings"), settings },
        { QStringLiteral("displaysettings"), QVariantHash() },
        { QStringLiteral("defaultDisplayStates"), QVariantHash() },
        { QStringLiteral("colorBlindness"), mode },
        { QStringLiteral("traceFileName"), QString() },
    });
}

} // namespace ColorBlindnessPresets
