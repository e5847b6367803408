#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Byte helpers shared by the wire format tests.
inline std::vector<char> bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    out.reserve(values.size());
    for (int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

inline std::vector<char> concat(std::vector<char> a, const std::vector<char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string hex(const std::vector<char>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (!out.empty())
            out += ' ';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

// A msgpack str header and body.
inline std::vector<char> fixstr(const std::string& text)
{
    std::vector<char> out;
    out.reserve(text.size() + 1);
    out.push_back(static_cast<char>(0xA0 | text.size()));
    for (char c : text)
        out.push_back(c);
    return out;
}
