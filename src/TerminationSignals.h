#pragma once

#include <QObject>

// Turns SIGINT and SIGTERM into a signal on the GUI thread, so that the
// program ends through its event loop and shuts its server down. One
// instance per process; the previous handlers come back when it is deleted.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    void terminationRequested(int signalNumber);
};
