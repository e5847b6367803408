#pragma once

#include <QString>

// The user-visible text of an open-trace warning code; "Code " and the
// number for a code the client does not know.
QString warningTypeText(int code);
