#pragma once

#include <QString>

#include <functional>

class QFontMetrics;

namespace utils {

// The caller's test whether a candidate text fits the width.
using FunctionNameFits = std::function<bool(const QString& text, int width, const QFontMetrics& metrics)>;

// The first of ever shorter forms of the name that passes fits: the name,
// without " [with ...]", without template arguments, without the parameter
// list, without the scope, and finally elided in the middle to the width.
QString shortenFunctionName(const QString& name, int width, const QFontMetrics& metrics, const FunctionNameFits& fits);

// Removes everything from the first '(' to the last ')' when '(' comes first.
void removeParameterList(QString& name);

// Removes everything up to and including the last "::".
void removeScope(QString& name);

} // namespace utils
