#pragma once

#include <QMessageBox>
#include <QString>

#include <cstdint>

// The box that explains why the server could not open or read a trace, by
// the server's error type. Its Ok button marks that the user wants to pick
// another trace.
class OpenTraceErrorWarningDialog : public QMessageBox {
    Q_OBJECT

public:
    OpenTraceErrorWarningDialog(
        const QString& fileName, std::uint32_t errorType, const QString& message, QWidget* parent = nullptr);

    // Empty for type 0 (warnings alone are not shown).
    static QString errorText(const QString& fileName, std::uint32_t errorType, const QString& message);
    // The message without the server's source location.
    static QString shortenedMessage(const QString& message);

    bool showOpenDialog() const { return m_showOpenDialog; }

private slots:
    void showOpenDialogSlot();

private:
    QString m_fileName;
    std::uint32_t m_errorType;
    QString m_message;
    bool m_showOpenDialog = false;
};
