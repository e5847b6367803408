#pragma once

#include <vector>

// Flat bound lists from which requests build their default id selections
// (with CompressedSet<int>::fromTupleList). Each call returns a fresh copy.

// No id.
std::vector<int> emptyIdList();
// Every signed 32-bit id.
std::vector<int> allIdList();
