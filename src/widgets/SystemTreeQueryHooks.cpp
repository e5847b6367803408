#include "widgets/SystemTreeQueryHooks.h"

#include "settings/DisplaySettings.h"
#include "widgets/SystemTreeQueryTarget.h"

#include <QPointer>
#include <QSplitter>
#include <QVariant>

SystemTreeQueryHooks::SystemTreeQueryHooks(SystemTreeQueryTarget& widget)
    : m_manager(std::make_unique<TransactionManager>(
        TransactionManager::CancelSimilar, [&widget] { widget.showStatusWidget(); },
        [&widget] {
            widget.setSystemTreeValues();
            widget.hideStatusWidget();
        }))
{
}

void SystemTreeQueryHooks::watchSplitter(QSplitter* splitter, DisplaySettings* settings)
{
    if (!splitter || !settings)
        return;
    const QPointer<QSplitter> guarded(splitter);
    const QPointer<DisplaySettings> guardedSettings(settings);
    const auto store = [guarded, guardedSettings] {
        if (guarded && guardedSettings)
            guardedSettings->setVariantValue(splitterStateKey, QVariant(guarded->saveState()));
    };
    // The manager is the context: the connection ends with these hooks.
    QObject::connect(splitter, &QSplitter::splitterMoved, m_manager.get(), store);
}
