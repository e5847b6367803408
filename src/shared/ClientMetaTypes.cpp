#include "shared/ClientMetaTypes.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QUrl>
#include <QVariant>

void registerClientMetaTypes()
{
    // Qt keeps each id once registered; the typedef names become aliases.
    qRegisterMetaType<QSharedPointer<UniParListC>>("QSharedPointer<UniParListC>");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QModelIndexList>("QModelIndexList");
    qRegisterMetaType<QList<int>>("QList<int>");
    // Passed by Qt's own item models and file dialogs.
    qRegisterMetaType<QList<QPersistentModelIndex>>("QList<QPersistentModelIndex>");
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>("QAbstractItemModel::LayoutChangeHint");
    qRegisterMetaType<QList<QUrl>>("QList<QUrl>");
    qRegisterMetaType<QMap<int, QVariant>>("QMap<int,QVariant>");
}
