#pragma once

#include <QByteArrayView>

#include <cstdint>

// Walks the payload of a settings file, a variant hash in data stream
// version 11, before the data stream reads it: the stream trusts every
// count and follows every nesting, so a hostile file could make it reserve
// gigabytes or overflow the stack. The walk allows only the value types that
// settings store, at most maxDepth levels of nesting, counts that the bytes
// left can hold, enumerations in their ranges, and no bytes after the hash.
class SettingsPayloadScanner {
public:
    enum class Verdict {
        Ok,
        Malformed, // ends early, a count larger than the bytes left, a value out of range, bytes after the end
        TooDeep,
        UnsupportedType,
    };
    struct Result {
        Verdict verdict = Verdict::Ok;
        // Where the walk stopped.
        qsizetype offset = 0;
        // The refused type number (old numbering) for UnsupportedType.
        std::uint32_t typeId = 0;
    };

    static constexpr int maxDepth = 64;

    static Result scan(QByteArrayView payload);

private:
    explicit SettingsPayloadScanner(QByteArrayView payload);

    bool hash(int depth);
    bool variant(int depth);
    bool string();
    bool byteArray();
    bool stringList();
    bool color();
    bool brush();
    bool pen();
    bool finiteDouble();
    bool count(std::uint32_t& n, qsizetype minimumElementSize);
    bool skip(qsizetype bytes);
    bool readU8(std::uint8_t& value);
    bool readU16(std::uint16_t& value);
    bool readU32(std::uint32_t& value);
    bool readU64(std::uint64_t& value);
    bool fail(Verdict verdict);

    QByteArrayView m_payload;
    qsizetype m_offset = 0;
    Result m_result;
};
