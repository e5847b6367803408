#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <list>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Conversions between QVariant and the value types that settings store:
// scalars as themselves, enumerations as their int value, pairs as
// two-element lists, sequences as lists and string-keyed maps as hashes.
// Another type joins by specialising utils::VariantCodec.
namespace utils {

template <typename T> struct VariantCodec;

// The converted value, or nothing when the variant is invalid or does not
// convert (an element of a sequence that does not convert spoils the whole).
template <typename T> std::optional<T> tryFromVariant(const QVariant& variant)
{
    return VariantCodec<T>::from(variant);
}

template <typename T> QVariant toVariant(const T& value)
{
    return VariantCodec<T>::to(value);
}

// Writes the info-level message that a variant did not convert.
void reportUnconvertible(const QVariant& variant);
void reportMalformedPair(const QVariant& variant);

// True when the variant holds a list of values. Qt would also iterate a
// string or a byte array as one, character by character; those are not.
bool holdsList(const QVariant& variant);

template <typename T> struct IsPair : std::false_type {
};
template <typename A, typename B> struct IsPair<std::pair<A, B>> : std::true_type {
};

// The converted value. An invalid variant gives a value-initialised T
// silently; one that does not convert gives it after an info message.
template <typename T> T fromVariant(const QVariant& variant)
{
    if (!variant.isValid())
        return T {};
    if (auto converted = tryFromVariant<T>(variant))
        return *converted;
    if constexpr (IsPair<T>::value) {
        if (holdsList(variant)) {
            reportMalformedPair(variant);
            return T {};
        }
    }
    reportUnconvertible(variant);
    return T {};
}

// The converted value; the fallback when the variant is invalid (silently)
// or does not convert (after the info message).
template <typename T> T fromVariantOr(const QVariant& variant, const T& fallback)
{
    if (!variant.isValid())
        return fallback;
    if (auto converted = tryFromVariant<T>(variant))
        return *converted;
    reportUnconvertible(variant);
    return fallback;
}

template <typename T> struct VariantCodec {
    static std::optional<T> from(const QVariant& variant)
    {
        if constexpr (std::is_enum_v<T>) {
            const auto number = tryFromVariant<int>(variant);
            if (!number)
                return std::nullopt;
            return static_cast<T>(*number);
        } else {
            if (variant.metaType() == QMetaType::fromType<T>())
                return variant.value<T>();
            QVariant copy = variant;
            if (!copy.isValid() || !copy.convert(QMetaType::fromType<T>()))
                return std::nullopt;
            return copy.value<T>();
        }
    }
    static QVariant to(const T& value)
    {
        if constexpr (std::is_enum_v<T>)
            return QVariant(static_cast<int>(value));
        else
            return QVariant::fromValue(value);
    }
};

template <> struct VariantCodec<QVariant> {
    static std::optional<QVariant> from(const QVariant& variant) { return variant; }
    static QVariant to(const QVariant& value) { return value; }
};

template <typename A, typename B> struct VariantCodec<std::pair<A, B>> {
    static std::optional<std::pair<A, B>> from(const QVariant& variant)
    {
        if (!holdsList(variant))
            return std::nullopt;
        const QVariantList list = variant.toList();
        if (list.size() != 2)
            return std::nullopt;
        auto first = tryFromVariant<A>(list[0]);
        auto second = tryFromVariant<B>(list[1]);
        if (!first || !second)
            return std::nullopt;
        return std::pair<A, B> { std::move(*first), std::move(*second) };
    }
    static QVariant to(const std::pair<A, B>& value)
    {
        return QVariantList { toVariant(value.first), toVariant(value.second) };
    }
};

template <typename Sequence> struct SequenceCodec {
    using Element = typename Sequence::value_type;

    static std::optional<Sequence> from(const QVariant& variant)
    {
        if (!holdsList(variant))
            return std::nullopt;
        Sequence result;
        for (const QVariant& item : variant.toList()) {
            auto element = tryFromVariant<Element>(item);
            if (!element)
                return std::nullopt;
            result.push_back(std::move(*element));
        }
        return result;
    }
    static QVariant to(const Sequence& values)
    {
        QVariantList list;
        list.reserve(qsizetype(values.size()));
        for (const Element& value : values)
            list.append(toVariant(value));
        return list;
    }
};

template <typename E> struct VariantCodec<QList<E>> : SequenceCodec<QList<E>> {
};
template <typename E> struct VariantCodec<std::vector<E>> : SequenceCodec<std::vector<E>> {
};
template <typename E> struct VariantCodec<std::list<E>> : SequenceCodec<std::list<E>> {
};

// Lists of (name, id) pairs: a malformed pair reads as a default pair,
// after its message, and the other pairs stay.
template <typename A, typename B> struct VariantCodec<std::vector<std::pair<A, B>>> {
    using Pairs = std::vector<std::pair<A, B>>;

    static std::optional<Pairs> from(const QVariant& variant)
    {
        if (!holdsList(variant))
            return std::nullopt;
        const QVariantList list = variant.toList();
        Pairs result;
        result.reserve(std::size_t(list.size()));
        for (const QVariant& item : list) {
            if (holdsList(item)) {
                result.push_back(fromVariant<std::pair<A, B>>(item));
            } else {
                reportMalformedPair(item);
                result.emplace_back();
            }
        }
        return result;
    }
    static QVariant to(const Pairs& values) { return SequenceCodec<Pairs>::to(values); }
};

// A key may map to several values; the values of one key iterate in the
// order they were stored.
template <typename K, typename V> struct VariantCodec<std::unordered_multimap<K, V>> {
    using Map = std::unordered_multimap<K, V>;

    static std::optional<Map> from(const QVariant& variant)
    {
        const auto pairs = VariantCodec<std::vector<std::pair<K, V>>>::from(variant);
        if (!pairs)
            return std::nullopt;
        Map result;
        // Inserting behind the key's last value keeps the stored order.
        std::unordered_map<K, typename Map::iterator> lastOfKey;
        for (const auto& pair : *pairs) {
            const auto last = lastOfKey.find(pair.first);
            const auto inserted = last == lastOfKey.end() ? result.insert(pair) : result.insert(last->second, pair);
            lastOfKey.insert_or_assign(pair.first, inserted);
        }
        return result;
    }
    static QVariant to(const Map& values)
    {
        return VariantCodec<std::vector<std::pair<K, V>>>::to({ values.cbegin(), values.cend() });
    }
};

template <typename Map> struct StringMapCodec {
    using Value = typename Map::mapped_type;

    static std::optional<Map> from(const QVariant& variant)
    {
        if (!variant.canConvert<QVariantHash>())
            return std::nullopt;
        Map result;
        const QVariantHash hash = variant.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            auto value = tryFromVariant<Value>(it.value());
            if (!value)
                return std::nullopt;
            result.insert(it.key(), std::move(*value));
        }
        return result;
    }
    static QVariant to(const Map& values)
    {
        QVariantHash hash;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            hash.insert(it.key(), toVariant(it.value()));
        return hash;
    }
};

template <typename V> struct VariantCodec<QHash<QString, V>> : StringMapCodec<QHash<QString, V>> {
};
template <typename V> struct VariantCodec<QMap<QString, V>> : StringMapCodec<QMap<QString, V>> {
};

} // namespace utils
