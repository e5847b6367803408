#pragma once

#include <QWidget>

// Shown while the server is asked about a location before anything can be
// opened for it: what is waited for, a busy bar and "&Stop". Stopping or
// closing it abandons the request. finish() closes it for good once the
// answer or an error has come, so that a late answer is not acted on twice.
class WaitingForServerConnection : public QWidget {
    Q_OBJECT
public:
    explicit WaitingForServerConnection(const QString& location, QWidget* parent = nullptr);

    // The answer came or the attempt failed: closes the window.
    void finish();
    bool isFinished() const { return m_finished; }

private:
    bool m_finished = false;
};
