#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGUSR1 into a signal on the GUI thread, for pictures of the running
// program taken on request from outside. The handler only writes to a pipe.
// One instance per process; the previous handler comes back when it is
// deleted.
class PictureRequestSignal : public QObject {
    Q_OBJECT

public:
    explicit PictureRequestSignal(QObject* parent = nullptr);
    ~PictureRequestSignal() override;

signals:
    void pictureRequested();

private:
    void readRequests();

    QSocketNotifier* m_notifier = nullptr;
};
