#pragma once

#include <QObject>
#include <QString>

// The last failure of an operation that has no caller to return an error to
// (saving, loading, importing preferences). Whoever shows errors tests
// isActive, shows displayText and clears the error once it is dealt with.
// Subclasses declare their codes as a meta-enumeration, which names them.
class BaseError : public QObject {
    Q_OBJECT
public:
    explicit BaseError(QObject* parent = nullptr);

    void setError(int code, const QString& message);
    bool isActive() const { return m_active; }
    int code() const { return m_code; }
    QString message() const { return m_message; }
    // Clears the flag only; code and message stay.
    void clear() { m_active = false; }

    // "Enum::Key" of the code in every enumeration the meta-object knows,
    // joined by ", "; empty without enumerations.
    virtual QString codeName(int code) const;
    // The code's name and the message in double quotes.
    QString displayText() const;

signals:
    void activated();

private:
    bool m_active = false;
    int m_code = 0;
    QString m_message;
};
