// The settings file: its exact bytes, a round trip of every value type that
// settings store, and a table of damaged and hostile files, each refused with
// its code and a message and without running out of memory or stack.

#include "settings/SettingsFile.h"
#include "settings/SettingsPayloadScanner.h"

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QLinearGradient>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Data stream version 11 writing, for building payloads by hand.
class Payload {
public:
    Payload()
        : m_out(&m_bytes, QIODevice::WriteOnly)
    {
        m_out.setVersion(SettingsFile::streamVersion);
    }
    template <typename T> Payload& operator<<(const T& value)
    {
        m_out << value;
        return *this;
    }
    Payload& u32(quint32 value) { return *this << value; }
    Payload& variantHeader(quint32 type) { return *this << type << qint8(0); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QDataStream m_out;
};

// A file around a payload, with a correct checksum.
QByteArray fileAround(const QByteArray& payload)
{
    const QByteArray text = payload.toBase64();
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out << SettingsFile::checksum(text) << qint32(2) << qint32(11) << text;
    return file;
}

QByteArray withHeaderField(QByteArray file, int offset, qint32 value)
{
    QByteArray field;
    QDataStream(&field, QIODevice::WriteOnly) << value;
    file.replace(offset, 4, field);
    return file;
}

QVariantHash everyStoredType()
{
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, QColor(0, 0, 255, 128));
    QPen dashed(QBrush(Qt::darkGreen), 2.5, Qt::CustomDashLine, Qt::RoundCap, Qt::BevelJoin);
    dashed.setDashPattern({ 1, 3, 2, 3 });
    QVariantHash nested;
    nested.insert("saveState", QVariantHash { { "fillBrush", QBrush(QColor(10, 20, 30)) } });
    return {
        { "int", 7 },
        { "uint", 4000000000u },
        { "longlong", qlonglong(-1) << 40 },
        { "double", 0.25 },
        { "bool", true },
        { "string", QString::fromUtf8("Zeitachse \xc3\xa4") },
        { "nullString", QString() },
        { "strings", QStringList { "a", "", "MPI_Send" } },
        { "bytes", QByteArray("\x00\x01\xff", 3) },
        { "list", QVariantList { 3, QString("x"), QVariantList { 1.5 } } },
        { "hash", nested },
        { "map", QVariantMap { { "k", 1 } } },
        { "point", QPoint(100, -100) },
        { "size", QSize(600, 400) },
        { "rect", QRect(1, 2, 3, 4) },
        { "pointF", QPointF(0.5, 1.5) },
        { "date", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 16), Qt::UTC) },
        { "color", QColor(1, 2, 3, 4) },
        { "solid", QBrush(Qt::yellow) },
        { "gradient", QBrush(gradient) },
        { "pen", QPen(Qt::blue) },
        { "dashed", dashed },
        { "processOrder", QVariant() },
    };
}

TEST(SettingsFileTest, EmptySettingsAreTwentyTwoBytes)
{
    const QByteArray file = encodeSettingsFile({});
    EXPECT_EQ(file.toHex(' '), "49 68 00 00 00 02 00 00 00 0b 00 00 00 08 41 41 41 41 41 41 3d 3d");
    const DecodeResult decoded = decodeSettingsFile(file);
    EXPECT_FALSE(decoded.failed);
    EXPECT_TRUE(decoded.values.isEmpty());
    EXPECT_EQ(SettingsFile::checksum("123456789"), 0x906E);
}

TEST(SettingsFileTest, EveryStoredTypeRoundTrips)
{
    const QVariantHash values = everyStoredType();
    const QByteArray file = encodeSettingsFile(values);
    const DecodeResult decoded = decodeSettingsFile(file);
    ASSERT_FALSE(decoded.failed) << decoded.message.toStdString();
    EXPECT_EQ(decoded.values.keys().size(), values.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(decoded.values.value(it.key()), it.value());
    }

    // The length field is not used.
    const DecodeResult wrongLength = decodeSettingsFile(withHeaderField(file, 10, 3));
    EXPECT_FALSE(wrongLength.failed) << wrongLength.message.toStdString();
    EXPECT_EQ(wrongLength.values.size(), values.size());
}

// Nested lists, depth levels below the top-level hash, ending in an int.
QByteArray nestedLists(int depth)
{
    Payload payload;
    payload.u32(1) << QString("deep");
    for (int i = 0; i < depth; ++i)
        payload.variantHeader(9).u32(1);
    payload.variantHeader(2) << qint32(1);
    return payload.bytes();
}

struct Row {
    const char* what;
    std::function<QByteArray()> file;
    TraceSettingsError::ErrorCode code;
};

class SettingsFileRefusalTest : public ::testing::TestWithParam<Row> { };

TEST_P(SettingsFileRefusalTest, RefusedWithItsCode)
{
    const QByteArray file = GetParam().file();
    const DecodeResult decoded = decodeSettingsFile(file);
    EXPECT_TRUE(decoded.failed);
    EXPECT_EQ(decoded.code, GetParam().code) << decoded.message.toStdString();
    EXPECT_TRUE(decoded.values.isEmpty());
    EXPECT_FALSE(decoded.message.isEmpty());
}

QByteArray goodFile()
{
    return encodeSettingsFile(everyStoredType());
}

const Row refusals[] = {
    { "OneByte", [] { return QByteArray(1, '\x49'); }, TraceSettingsError::VersionMismatch },
    { "FiveBytes", [] { return goodFile().left(5); }, TraceSettingsError::VersionMismatch },
    { "FormatVersionThree", [] { return withHeaderField(goodFile(), 2, 3); }, TraceSettingsError::VersionMismatch },
    { "StreamVersionTwentyOne", [] { return withHeaderField(goodFile(), 6, 21); },
        TraceSettingsError::QDataStreamVersionMismatch },
    { "StreamVersionOtherThanWritten", [] { return withHeaderField(goodFile(), 6, 20); },
        TraceSettingsError::QDataStreamVersionMismatch },
    { "HeaderCutShort", [] { return goodFile().left(12); }, TraceSettingsError::PayloadUnreadable },
    { "ChangedTextByte",
        [] {
            QByteArray file = goodFile();
            file[40] = file[40] == 'A' ? 'B' : 'A';
            return file;
        },
        TraceSettingsError::ChecksumMismatch },
    { "ChangedChecksum",
        [] {
            QByteArray file = goodFile();
            file[1] = static_cast<char>(file[1] ^ 0x01);
            return file;
        },
        TraceSettingsError::ChecksumMismatch },
    { "TruncatedText", [] { return goodFile().chopped(7); }, TraceSettingsError::ChecksumMismatch },
    { "HeaderAloneWithAChecksum",
        [] {
            QByteArray file = encodeSettingsFile({}).left(SettingsFile::headerSize);
            file[0] = 0;
            file[1] = 1;
            return file;
        },
        TraceSettingsError::ChecksumMismatch },
    { "PayloadEndsInsideAnEntry",
        [] { return fileAround((Payload().u32(2) << QString("a")).variantHeader(2).bytes()); },
        TraceSettingsError::PayloadUnreadable },
    { "BytesAfterTheSettings", [] { return fileAround((Payload().u32(0) << qint32(5)).bytes()); },
        TraceSettingsError::PayloadUnreadable },
    { "CountLargerThanTheFile", [] { return fileAround(Payload().u32(0xFFFFFFF0u).bytes()); },
        TraceSettingsError::PayloadUnreadable },
    { "ListCountLargerThanTheFile",
        [] { return fileAround((Payload().u32(1) << QString("l")).variantHeader(9).u32(100000000).bytes()); },
        TraceSettingsError::PayloadUnreadable },
    { "OddStringLength",
        [] {
            return fileAround((Payload().u32(1).u32(3) << qint8(0) << qint8(0) << qint8(0)).variantHeader(1).bytes());
        },
        TraceSettingsError::PayloadUnreadable },
    { "TextureBrush",
        [] {
            return fileAround(
                ((Payload().u32(1) << QString("b")).variantHeader(66) << quint8(24) << QColor(Qt::red)).bytes());
        },
        TraceSettingsError::PayloadUnreadable },
    { "ColorOfNoSpec",
        [] {
            return fileAround(((Payload().u32(1) << QString("c")).variantHeader(67)
                << qint8(9) << quint16(0) << quint16(0) << quint16(0) << quint16(0) << quint16(0))
                                  .bytes());
        },
        TraceSettingsError::PayloadUnreadable },
    { "UrlValue",
        [] {
            return encodeSettingsFile({ { "url", QUrl("file:///etc/passwd") } });
        },
        TraceSettingsError::UnsupportedValueType },
    { "UserType",
        [] {
            return fileAround(
                ((Payload().u32(1) << QString("u")).variantHeader(127) << QByteArray("QObject*")).bytes());
        },
        TraceSettingsError::UnsupportedValueType },
    { "NestedAHundredThousandLevels", [] { return fileAround(nestedLists(100000)); },
        TraceSettingsError::NestingTooDeep },
    { "OverTheSizeLimit", [] { return QByteArray(SettingsFile::maximumSize + 1, 'A'); },
        TraceSettingsError::FileTooLarge },
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileRefusalTest, ::testing::ValuesIn(refusals),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

// The peak resident memory of the process so far, in kB.
long peakResidentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return 0;
}

TEST(SettingsFileTest, RefusalsStayInBoundedMemory)
{
    std::vector<QByteArray> files;
    for (const Row& row : refusals)
        files.push_back(row.file());
    const long before = peakResidentKb();
    for (const QByteArray& file : files)
        EXPECT_TRUE(decodeSettingsFile(file).failed);
    // The largest file is 16 MiB; reading it may copy it once or twice.
    EXPECT_LT(peakResidentKb() - before, 64 * 1024);
}

TEST(SettingsFileTest, NestingUpToTheLimitIsRead)
{
    const DecodeResult deepest = decodeSettingsFile(fileAround(nestedLists(SettingsPayloadScanner::maxDepth - 1)));
    EXPECT_FALSE(deepest.failed) << deepest.message.toStdString();
    EXPECT_EQ(deepest.values.size(), 1);
    EXPECT_EQ(decodeSettingsFile(fileAround(nestedLists(SettingsPayloadScanner::maxDepth))).code,
        TraceSettingsError::NestingTooDeep);
}

TEST(SettingsFileTest, HeaderAloneWithTheChecksumOfNothingIsEmpty)
{
    const QByteArray header = encodeSettingsFile({}).left(SettingsFile::headerSize);
    QByteArray file = header;
    file[0] = 0;
    file[1] = 0;
    const DecodeResult decoded = decodeSettingsFile(file);
    EXPECT_FALSE(decoded.failed) << decoded.message.toStdString();
    EXPECT_TRUE(decoded.values.isEmpty());
}

} // namespace
