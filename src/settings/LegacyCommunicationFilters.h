#pragma once

#include <QVariant>
#include <QVariantHash>

#include <optional>

class ContextData;

// Older settings kept one fixed message filter and one fixed collective
// filter as stored id sets: for messages the communicators, types and a
// tag expression ("communicators", "types", "tags"), for collective
// operations the communicators and operation types ("communicators",
// "tags"). These turn such a value into a filter of rules, "Converted Legacy
// Filter", whose rules must all hold; none when nothing of it could be read.
std::optional<QVariantHash> convertLegacyMessageFilter(const QVariant& legacy, const ContextData& context);
std::optional<QVariantHash> convertLegacyCollectiveFilter(const QVariant& legacy, const ContextData& context);
