#pragma once

#include <QString>

#include <cstdint>

// The user-visible text of an error type of a server reply; "Code " and the
// number for a type the client does not know.
QString errorTypeText(std::int32_t type);
