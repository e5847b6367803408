#pragma once

#include <QColor>
#include <QString>

#include <map>

// A fixed table of 128 distinct colours and a stable mapping from a name to
// one of them, so that whatever has no configured colour gets the same one in
// every run, on every machine and in every trace.

// The name's colour; allocates nothing.
QColor colorForName(QStringView name);
// The table entry at the index's low seven bits.
QColor nameColorAt(int index);
int nameColorCount();
// One "key;#aarrggbb" line per entry, in key order.
QString colorMapToText(const std::map<int, QColor>& colors);
