#pragma once

// Points the user's settings store, HOME and XDG_CONFIG_HOME at a fresh
// temporary folder while it lives, so that a test never reads or writes the
// real settings. The previous environment comes back at the end.

#include "support/TempDir.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace testsupport {

class SettingsSandbox {
public:
    SettingsSandbox()
        : m_home(qgetenv("HOME"))
        , m_configHome(qgetenv("XDG_CONFIG_HOME"))
    {
        const QByteArray root = QByteArray::fromStdString(m_folder.path().string());
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        for (const auto format : { QSettings::IniFormat, QSettings::NativeFormat })
            QSettings::setPath(format, QSettings::UserScope, QString::fromUtf8(root + "/config"));
    }
    ~SettingsSandbox()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_configHome);
    }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    const std::filesystem::path& path() const { return m_folder.path(); }

    // A second handle on the application settings' store, as another
    // process would see it.
    static QSettings store()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kalvo"), QStringLiteral("Orvane"));
    }

private:
    TempDir m_folder;
    QByteArray m_home;
    QByteArray m_configHome;
};

} // namespace testsupport
