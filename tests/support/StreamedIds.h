#pragma once

// Id lists in the data-stream form that older settings stored them in.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>

namespace testsupport {

inline QByteArray streamedIds(const QList<qint32>& values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << values;
    return bytes;
}

} // namespace testsupport
