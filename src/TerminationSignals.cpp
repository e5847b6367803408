#include "TerminationSignals.h"

#include "SignalNotifier.h"

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    auto* notifier = new SignalNotifier({ SIGINT, SIGTERM }, this);
    connect(notifier, &SignalNotifier::received, this, &TerminationSignals::terminationRequested);
}
