#pragma once

#include <set>
#include <string>
#include <unordered_map>

// MPI function names (upper case) by the function group they belong to.
using MpiFunctionGroups = std::unordered_map<std::string, std::set<std::string>>;

// The fixed table of the seven MPI function groups; built once, read only.
const MpiFunctionGroups& mpiFunctionGroups();

// The group of an MPI function, looked up in upper case; "MPI" for a name
// that no group holds.
std::string mpiGroupOf(std::string functionName);
