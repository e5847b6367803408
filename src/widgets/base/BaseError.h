#pragma once

#include <QObject>
#include <QString>

// The last failure of an operation that has no caller to return an error
// to (saving, loading, importing preferences). The component that fails sets
// it and goes on; whoever shows errors asks isActive(), shows displayText()
// and clears it.
class BaseError : public QObject {
    Q_OBJECT

public:
    explicit BaseError(QObject* parent = nullptr);
    ~BaseError() override;

    // Stores code and message, makes the error active and emits activated().
    void setError(int code, const QString& message);
    bool isActive() const { return m_active; }
    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    // Makes the error inactive; code and message stay.
    void clear();

    // "Enum::Key" of the code in every enumeration the object's meta-object
    // knows, joined by ", "; empty for a class without enumerations.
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
