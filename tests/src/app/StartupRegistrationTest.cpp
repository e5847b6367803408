#include "StartupRegistration.h"

#include "rpc/ExceptionRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QMetaType>

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

namespace {

// What the program has before any window or application object exists.
TEST(StartupRegistration, SharedObjectsAndResourcesAreThereBeforeAnyWindow)
{
    registerStartupObjects();
    registerStartupObjects();

    const auto& registry = intercom::exceptionRegistry();
    EXPECT_TRUE(registry.contains(typeid(std::out_of_range).hash_code()));
    struct Unlisted : std::out_of_range {
        using std::out_of_range::out_of_range;
    };
    EXPECT_FALSE(registry.contains(typeid(Unlisted).hash_code()));

    for (const char* name : { "LoadedTraceInfo", "std::optional<LoadedTraceInfo>", "QSharedPointer<UniParListC>",
             "QAbstractSocket::SocketError", "QWidget*" })
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;

    QFile metrics(QStringLiteral(":/settings/defaultCustomMetrics.json"));
    ASSERT_TRUE(metrics.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(metrics.readAll()).isObject());
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/menus/orvane_menu_icon.png")));
}

} // namespace
