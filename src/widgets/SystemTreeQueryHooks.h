#pragma once

#include "query/TransactionManager.h"

#include <memory>

class DisplaySettings;
class QSplitter;
class SystemTreeQueryTarget;

// The system tree display's query traffic and splitter state: its
// transaction manager cancels similar pending transactions, shows the busy
// overlay after every submission and, once nothing is pending, refreshes
// the tree before it hides the overlay, so the overlay goes only when the
// new values are in place. Owned by the widget it calls.
class SystemTreeQueryHooks {
public:
    static constexpr const char* splitterStateKey = "splitterState";

    explicit SystemTreeQueryHooks(SystemTreeQueryTarget& widget);

    TransactionManager& transactionManager() { return *m_manager; }

    // Writes the splitter's full state under "splitterState" at every
    // move; the settings decide whether it changed. Ends with the splitter,
    // the settings or these hooks.
    void watchSplitter(QSplitter* splitter, DisplaySettings* settings);

private:
    std::unique_ptr<TransactionManager> m_manager;
};
