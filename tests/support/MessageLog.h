#pragma once

// Collects the Qt log messages of the given types while it lives, and
// restores the previous handler at the end. One at a time per process.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>

namespace testsupport {

class MessageLog {
public:
    explicit MessageLog(std::initializer_list<QtMsgType> types = { QtDebugMsg, QtInfoMsg, QtWarningMsg })
    {
        state().lines.clear();
        state().types = types;
        m_previous = qInstallMessageHandler(&MessageLog::handler);
    }
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    const QStringList& lines() const { return state().lines; }

private:
    struct State {
        QStringList lines;
        QList<QtMsgType> types;
    };
    static State& state()
    {
        static State collected;
        return collected;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (state().types.contains(type))
            state().lines.append(text);
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
