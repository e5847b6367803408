#pragma once

#include "settings/BaseSettings.h"
#include "settings/FileIOAppearance.h"

#include <QColor>
#include <QMap>
#include <QString>

// The colours of I/O events: a table each for paradigms, file names and
// operation types, keyed by the names the trace gives them, the user's
// choice among the three, a default for paradigms and files and two for
// operation types (meta and data operations).
class FileIOAppearanceSettings : public BaseSettings {
    Q_OBJECT

public:
    // Where an event's colour comes from. Stored as an int; a restored value
    // outside the enumerators is kept and colours by operation type.
    enum Preference : int {
        Paradigm = 0,
        FileName = 1,
        OperationType = 2,
    };

    FileIOAppearanceSettings();

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // Adds to the tables; emits allFileIOsChanged once, whatever the state.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    const QMap<QString, FileIOAppearance>& paradigms() const { return m_paradigms; }
    const QMap<QString, FileIOAppearance>& files() const { return m_files; }
    const QMap<QString, FileIOAppearance>& types() const { return m_types; }

    // The entry's brush, else the default brush; insert nothing.
    const QBrush& paradigmBrush(const QString& paradigm) const;
    const QBrush& fileBrush(const QString& file) const;
    // The entry's brush, else the default of the operation's kind.
    const QBrush& operationTypeBrush(const QString& type, bool isMeta) const;
    // The brush of an event by the colouring choice; name is the event's
    // paradigm, file or operation type, as the choice asks.
    const QBrush& brushFor(const QString& name, bool isMeta) const;

    QColor defaultColor() const { return m_defaultBrush.color(); }
    const QBrush& defaultMetaBrush() const { return m_defaultMetaBrush; }
    const QBrush& defaultDataBrush() const { return m_defaultDataBrush; }
    Preference preference() const { return m_preference; }

    // Each marks the category modified and emits change() when the value
    // differs from the stored one.
    void setPreference(Preference preference);
    void setDefaultBrush(const QBrush& brush);
    void setDefaultMetaBrush(const QBrush& brush);
    void setDefaultDataBrush(const QBrush& brush);

    // Stores the appearance unless the entry already has this brush; a
    // change marks the category modified, emits change() and, with notify,
    // allFileIOsChanged.
    void setParadigmBrush(const QString& paradigm, const FileIOAppearance& appearance, bool notify);
    void setFileBrush(const QString& file, const FileIOAppearance& appearance, bool notify);
    // Keeps an entry only when it differs from the default of its kind, and
    // always marks the category modified and emits.
    void setOperationTypeBrush(const QString& type, bool isMeta, const FileIOAppearance& appearance, bool notify);

    void emitAllFileIOsChanged();

signals:
    void allFileIOsChanged();

private:
    void setTableBrush(
        QMap<QString, FileIOAppearance>& table, const QString& name, const FileIOAppearance& appearance, bool notify);
    void setDefault(QBrush& member, const QBrush& brush);
    void markChanged(bool notify);

    Preference m_preference = OperationType;
    QMap<QString, FileIOAppearance> m_paradigms;
    QMap<QString, FileIOAppearance> m_files;
    QMap<QString, FileIOAppearance> m_types;
    QBrush m_defaultBrush;
    QBrush m_defaultMetaBrush;
    QBrush m_defaultDataBrush;
};
