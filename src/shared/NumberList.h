#pragma once

#include "utils/CompressedSet.h"

#include <QString>

// Parses a typed list of integer ids, such as "!1-10;4", into a set limited
// to domain. Items are separated by ";" or ","; an item is a number or a
// range "a-b" (bounds in either order, an empty or too large bound reads as
// 0). An item with an odd number of "!" adds its ids, any other item removes
// them, from left to right; the set starts empty when the first item adds and
// full when it removes. Every character other than "!0123456789-,;" is
// dropped first, so "1 2" reads as 12 and negative numbers cannot be written.
// Never fails: a text without items gives the empty set.
CompressedSet<int> parseNumberList(const QString& text, const CompressedSet<int>& domain);
