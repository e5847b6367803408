#pragma once

#include <QObject>
#include <QString>
#include <QVariantHash>

// One category of a trace's settings: it names itself, knows its default
// state and turns its state into a variant hash and back. The trace settings
// store every category's hash under its storage name.
class BaseSettings : public QObject {
    Q_OBJECT

public:
    // What category() returns.
    enum Kind {
        None = 0,
        General = 1,
        Display = 2,
        Appearance = 3,
        Filters = 4,
    };

    BaseSettings();
    ~BaseSettings() override;

    virtual QString title() const = 0;
    // Unique among the categories of one trace.
    virtual QString storageName() const = 0;
    virtual int category() const = 0;
    // The state that a freshly constructed object has.
    virtual QVariantHash defaultState() const = 0;
    // Takes a state from saveState of this or an older version; never fails.
    virtual void restoreState(const QVariantHash& state) = 0;
    virtual QVariantHash saveState() const = 0;
    // Empties the per-item tables; categories without such tables do nothing.
    virtual void clear() = 0;

    // True while the category holds changes not yet saved.
    bool isModified() const { return m_modified; }
    // Sets or resets the flag and emits change() either way.
    void setModified(bool modified);

signals:
    // Something in the category changed, or its modified flag was reset.
    void change();

private:
    bool m_modified = false;
};
