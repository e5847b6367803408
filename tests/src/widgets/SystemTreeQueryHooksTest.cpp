// The system tree display's query hooks against a recording widget and
// connection: the busy overlay around similar transactions, the refresh
// before the overlay goes, and the splitter state written at every move.

#include "widgets/SystemTreeQueryHooks.h"
#include "widgets/SystemTreeQueryTarget.h"

#include "query/SessionQueries.h"
#include "query/TransactionSink.h"
#include "settings/DisplaySettings.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the hooks' calls and the connection's traffic in one log.
class HookLogWidget : public SystemTreeQueryTarget {
public:
    void showStatusWidget() override { log.push_back("show"); }
    void hideStatusWidget() override { log.push_back("hide"); }
    void setSystemTreeValues() override { log.push_back("refresh"); }
    std::vector<std::string> log;
};

class HookLogSink : public TransactionSink {
public:
    explicit HookLogSink(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    transaction_t send(Transaction&&) override
    {
        m_log.push_back("send " + std::to_string(++m_last));
        return m_last;
    }
    void cancelTransaction(transaction_t transaction) override
    {
        m_log.push_back("cancel " + std::to_string(transaction));
    }

private:
    std::vector<std::string>& m_log;
    transaction_t m_last = 0;
};

class SystemTreeTestSettings : public DisplaySettings {
public:
    QString title() const override { return QStringLiteral("System Tree"); }
    QString displayId() const override { return QStringLiteral("SystemTree"); }
    QVariantHash defaultDisplayState() const override { return {}; }
};

TEST(SystemTreeQueryHooks, SimilarSubmissionRefreshesBeforeTheOverlayGoes)
{
    HookLogWidget widget;
    SystemTreeQueryHooks hooks(widget);
    auto sink = std::make_shared<HookLogSink>(widget.log);
    TransactionManager& manager = hooks.transactionManager();
    manager.setConnection(sink);

    ASSERT_TRUE(manager.submitQuery(std::make_unique<StatusQuery>(nullptr)));
    // The same kind again while the first is pending: the first goes.
    ASSERT_TRUE(manager.submitQuery(std::make_unique<StatusQuery>(nullptr)));
    EXPECT_EQ(
        widget.log, (std::vector<std::string> { "send 1", "show", "cancel 1", "refresh", "hide", "send 2", "show" }));
    EXPECT_FALSE(manager.isIdle());

    widget.log.clear();
    manager.recordQueryReceive(2, 0);
    manager.checkIdle();
    EXPECT_EQ(widget.log, (std::vector<std::string> { "refresh", "hide" }));
    EXPECT_TRUE(manager.isIdle());
}

TEST(SystemTreeQueryHooks, OtherKindsStayPending)
{
    HookLogWidget widget;
    SystemTreeQueryHooks hooks(widget);
    auto sink = std::make_shared<HookLogSink>(widget.log);
    hooks.transactionManager().setConnection(sink);
    hooks.transactionManager().submitQuery(std::make_unique<StatusQuery>(nullptr));
    hooks.transactionManager().submitQuery(std::make_unique<CloseTraceQuery>(nullptr));
    EXPECT_EQ(widget.log, (std::vector<std::string> { "send 1", "show", "send 2", "show" }));
}

TEST(SystemTreeQueryHooks, NoCallbackWhileTheHooksGo)
{
    HookLogWidget widget;
    auto sink = std::make_shared<HookLogSink>(widget.log);
    {
        SystemTreeQueryHooks hooks(widget);
        hooks.transactionManager().setConnection(sink);
        hooks.transactionManager().submitQuery(std::make_unique<StatusQuery>(nullptr));
        widget.log.clear();
    }
    EXPECT_EQ(widget.log, (std::vector<std::string> { "cancel 1" }));
}

TEST(SystemTreeQueryHooks, EverySplitterMoveStoresTheState)
{
    HookLogWidget widget;
    SystemTreeTestSettings settings;
    auto hooks = std::make_unique<SystemTreeQueryHooks>(widget);
    auto splitter = std::make_unique<QSplitter>();
    splitter->addWidget(new QLabel(QStringLiteral("tree")));
    splitter->addWidget(new QLabel(QStringLiteral("values")));
    splitter->resize(400, 100);
    splitter->setSizes({ 100, 300 });
    hooks->watchSplitter(splitter.get(), &settings);
    QSignalSpy changes(&settings, &BaseSettings::change);

    EXPECT_FALSE(settings.variantValue(SystemTreeQueryHooks::splitterStateKey).isValid());
    emit splitter->splitterMoved(100, 1);
    EXPECT_EQ(settings.variantValue(SystemTreeQueryHooks::splitterStateKey).toByteArray(), splitter->saveState());
    const QDateTime first = settings.entries().value(QStringLiteral("splitterState")).changed;
    const int changedOnce = changes.count();
    EXPECT_GE(changedOnce, 1);

    // The same state again: written, but nothing changes.
    emit splitter->splitterMoved(100, 1);
    EXPECT_EQ(settings.entries().value(QStringLiteral("splitterState")).changed, first);

    splitter->setSizes({ 250, 150 });
    emit splitter->splitterMoved(250, 1);
    EXPECT_EQ(settings.variantValue(SystemTreeQueryHooks::splitterStateKey).toByteArray(), splitter->saveState());

    // After the hooks are gone a move writes nothing.
    hooks.reset();
    const QVariant kept = settings.variantValue(SystemTreeQueryHooks::splitterStateKey);
    splitter->setSizes({ 50, 350 });
    emit splitter->splitterMoved(50, 1);
    EXPECT_EQ(settings.variantValue(SystemTreeQueryHooks::splitterStateKey), kept);
}

} // namespace
