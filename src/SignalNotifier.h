#pragma once

#include <QObject>

#include <csignal>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

// Turns Unix signals into a Qt signal on the GUI thread. The handlers only
// write to a pipe, which is all a signal handler may do. A signal number is
// watched by one instance at a time; its previous handler comes back when
// the instance is deleted.
class SignalNotifier : public QObject {
    Q_OBJECT

public:
    explicit SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalNotifier() override;

signals:
    void received(int signalNumber);

private:
    struct Watched {
        int number = 0;
        struct sigaction previous { };
    };

    void readSignals();

    int m_pipe[2] = { -1, -1 };
    std::vector<Watched> m_watched;
    QSocketNotifier* m_notifier = nullptr;
};
