#include "settings/NameColors.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::array<std::uint32_t, 128> nameColorTable {
    0xff0000, 0x766949, 0x75bc5f, 0x008dce, 0x7f0086, 0xd60000, 0x514627, 0x87fd67, //
    0xdbf2ff, 0xd564d8, 0xc80000, 0xc2a962, 0x00c000, 0x0063a5, 0xffdbff, 0xad4c4b, //
    0x7d6924, 0x00b200, 0xa0d8ff, 0xb700a1, 0xe9807c, 0xdcb500, 0x00b100, 0x0081e3, //
    0x732a66, 0xffb6b1, 0x564500, 0x00a300, 0x004da6, 0xff00cb, 0xff685a, 0x9d8101, //
    0x00fb04, 0x83bcff, 0x9b4f8c, 0x852406, 0xffed7a, 0x00790e, 0x0069e9, 0xf09ede, //
    0xd06440, 0xcece00, 0x99f6bb, 0x304865, 0xe360b5, 0x6b3929, 0x919800, 0x005e24, //
    0x627899, 0xa30068, 0x935d4a, 0xd8eb94, 0x00fc83, 0x96adcf, 0xea008f, 0xcb907b, //
    0x96c900, 0x009652, 0x004cea, 0xaa004a, 0xed4a00, 0x5e7222, 0x00d084, 0x6462ad, //
    0xee005a, 0xffa77e, 0x92a654, 0x005e45, 0x9a95e5, 0x7d2748, 0xffd4bd, 0x384e00, //
    0x008868, 0x4233a6, 0xa64d6c, 0xa43d00, 0x5f9300, 0xb6eee2, 0xd2cbff, 0xffd5e3, //
    0xd36411, 0x9bfc00, 0x00c29b, 0x7c62de, 0xe0819f, 0xd38f57, 0xc6c6c6, 0x73a89d, //
    0x421ec8, 0x643b47, 0x985c26, 0xb9b9b9, 0x00ffe0, 0x8453ff, 0x8a5e6b, 0x6e3901, //
    0xababab, 0x00c3bf, 0x6518ff, 0xc1919e, 0xff8a00, 0x777777, 0x00898a, 0x7c46a0, //
    0xae002d, 0xe79b39, 0x6a6a6a, 0x005f64, 0xb379d8, 0xe1002e, 0xffd397, 0x474747, //
    0x8ff7ff, 0x563c66, 0xff6a7d, 0xaa6800, 0xcaecbc, 0x00c5e3, 0x7c608c, 0x9a000b, //
    0xf2e1bc, 0x86a779, 0x008bac, 0xb193c2, 0x82252a, 0xffb300, 0xbbffa1, 0x00bdff, //
};

// djb2 with XOR, over UTF-16 code units; units above 255 only multiply.
std::uint32_t nameHash(QStringView name)
{
    std::uint32_t hash = 5381;
    for (const QChar unit : name) {
        hash *= 33;
        if (unit.unicode() <= 255)
            hash ^= unit.unicode();
    }
    return hash;
}

// One step of the minimal standard generator on the hash read as a signed
// value. The products wrap modulo 2^32, so they are taken in unsigned
// arithmetic: the same bits as the signed formula, without its overflow.
std::uint32_t mixedIndex(std::uint32_t hash)
{
    const auto s = static_cast<std::int32_t>(hash);
    const std::int32_t q = s / 127773;
    std::uint32_t x = 16807u * hash - 19643u * static_cast<std::uint32_t>(q);
    if (static_cast<std::int32_t>(x) < 0)
        x += 2147483647u;
    return x & 127u;
}

} // namespace

QColor colorForName(QStringView name)
{
    if (name.isEmpty())
        return QColor(0, 94, 69);
    return nameColorAt(static_cast<int>(mixedIndex(nameHash(name))));
}

QColor nameColorAt(int index)
{
    return QColor::fromRgb(nameColorTable[static_cast<std::size_t>(index & 127)] | 0xff000000u);
}

int nameColorCount()
{
    return static_cast<int>(nameColorTable.size());
}

QString colorMapToText(const std::map<int, QColor>& colors)
{
    QString text;
    for (const auto& [key, color] : colors)
        text += QString::number(key) + QLatin1Char(';') + color.name(QColor::HexArgb) + QLatin1Char('\n');
    return text;
}
