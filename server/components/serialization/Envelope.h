#pragma once

#include <cstdint>

// The keys of the request and reply lists around one payload record.
namespace Ctp {

// Written by the client.
namespace RequestKey {
// Positive integer (unsigned 32-bit): the command number.
inline constexpr std::int32_t Command = 0;
// Signed 32-bit: the query reference the reply carries back; 0 while the
// client computes its cache key.
inline constexpr std::int32_t QueryReference = 3;
// The request record; absent for commands without one.
inline constexpr std::int32_t Payload = 0x20000;
} // namespace RequestKey

// Written by the server; a reply has the format version of its request.
namespace ReplyKey {
// Positive integer (unsigned 32-bit): the command number of the request.
inline constexpr std::int32_t Command = 1;
// Positive integer: ReplyStatus.
inline constexpr std::int32_t Status = 2;
// Signed 32-bit: the request's query reference.
inline constexpr std::int32_t QueryReference = 3;
// Positive integer: the error type; error replies only.
inline constexpr std::int32_t ErrorCode = 5;
// Str: the error message; error replies only.
inline constexpr std::int32_t ErrorMessage = 6;
// Float 64: seconds the server spent; absent for commands 5, 7, 9 and 289.
inline constexpr std::int32_t ServerTime = 7;
// The reply record of a normal reply.
inline constexpr std::int32_t Payload = 0x20001;
} // namespace ReplyKey

enum class ReplyStatus : std::uint32_t {
    Ok = 0,
    Error = 1,
};

} // namespace Ctp
