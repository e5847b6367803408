// The widget pointer meta-types, found by their names.

#include "widgets/WidgetMetaTypes.h"

#include <QAbstractSocket>
#include <QAction>
#include <QMetaType>
#include <QModelIndex>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WidgetMetaTypes, NamesResolveToTheirTypes)
{
    registerWidgetMetaTypes();
    EXPECT_EQ(QMetaType::fromName("QWidget*"), QMetaType::fromType<QWidget*>());
    EXPECT_EQ(QMetaType::fromName("QAction*"), QMetaType::fromType<QAction*>());
    // The client's own types come along.
    EXPECT_EQ(QMetaType::fromName("QAbstractSocket::SocketError"), QMetaType::fromType<QAbstractSocket::SocketError>());
    EXPECT_EQ(QMetaType::fromName("QModelIndexList").id(), qMetaTypeId<QList<QModelIndex>>());
}

} // namespace
