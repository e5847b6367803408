#pragma once

#include <QVariant>
#include <QVariantHash>

#include <optional>

class ContextData;

// Older settings kept one fixed I/O filter: stored id sets of handles,
// operation types and set and unset flags ("ioFilter"), and file attribute
// values whose I/O was left out ("attributes"). This turns such a value into
// a filter of rules, "Converted Legacy Filter", with the names the trace
// gives the ids; none when nothing of it could be read.
//
// The id sets come from a settings file and may span the whole int range:
// only ids that the trace has are named, plus a bounded number of others
// (named by their number, so that the rule editor can show them).
std::optional<QVariantHash> convertLegacyIOFilter(const QVariant& legacy, const ContextData& context);
