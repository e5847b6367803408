#pragma once

#include "utils/FilterPatternRegEx.h"

// A name pattern given as a wildcard: "*" stands for any run of characters,
// "?" for any one, "[abc]" for one of the characters listed (taken
// literally), and numeric bracket groups as in FilterPatternRegEx. Every
// other character, parentheses and backslashes included, stands for itself.
class FilterPatternWildcard : public FilterPatternRegEx {
public:
    explicit FilterPatternWildcard(const QString& pattern);

    // The regular expression for a stretch of wildcard text.
    static QString toRegularExpression(const QString& stretch);
};
