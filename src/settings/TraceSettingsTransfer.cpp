// Export and import of a trace's preferences: files the user picks, read
// and written with the local store's size limit and atomic replacement.

#include "settings/TraceSettings.h"

#include "settings/ApplicationSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/LocalSettingsStore.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsSelectionTreeWidget.h"

#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QVBoxLayout>

namespace {

QString preferenceFileFilter()
{
    return TraceSettings::tr(SettingsFile::fileDialogFilter).arg(QLatin1String(SettingsFile::extension));
}

QString withPreferenceExtension(const QString& path)
{
    const QString suffix = QLatin1Char('.') + QLatin1String(SettingsFile::extension);
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

QStringList chooseInTree(QWidget* parent, const QList<BaseSettings*>& offered)
{
    QMap<int, QString> groupTitles;
    const QMap<int, TraceSettings::SaveBehaviorEntry> behaviors = TraceSettings::defaultSaveBehaviors();
    for (auto it = behaviors.cbegin(); it != behaviors.cend(); ++it)
        groupTitles.insert(it.key(), it->title);
    QDialog dialog(parent);
    dialog.setWindowTitle(TraceSettings::tr("Import Trace Settings"));
    auto* tree = new SettingsSelectionTreeWidget(offered, groupTitles, &dialog);
    tree->setWindowTitle(TraceSettings::tr("Import Preferences"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return tree->checkedStorageNames();
}

} // namespace

QString TraceSettings::askExportFile(QWidget* parent)
{
    const QString directory = m_applicationSettings.lastFileOpenDirectory();
    const QString chosen = m_preferenceDialogs.saveFileName
        ? m_preferenceDialogs.saveFileName(parent, tr("Export"), directory, preferenceFileFilter())
        : QFileDialog::getSaveFileName(parent, tr("Export"), directory, preferenceFileFilter());
    if (chosen.isEmpty())
        return {};
    const QString path = withPreferenceExtension(chosen);
    // The dialog asked about the name chosen, not about the one completed.
    if (path != chosen && QFileInfo::exists(path)) {
        const bool replace = m_preferenceDialogs.confirmOverwrite
            ? m_preferenceDialogs.confirmOverwrite(parent, path)
            : QMessageBox::question(parent, tr("Export"),
                  tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()))
                == QMessageBox::Yes;
        if (!replace)
            return {};
    }
    return path;
}

bool TraceSettings::writePreferenceFile(
    const QString& path, const QByteArray& bytes, const QString& detail, QString* reason)
{
    if (LocalSettingsStore::write(path, bytes, reason))
        return true;
    qDebug() << "Could not write preferences to" << path << ':' << (reason ? *reason : QString());
    m_traceSettingsError.setError(TraceSettingsError::ExportCurrentSettings, detail);
    return false;
}

void TraceSettings::exportPreferences(QWidget* parent)
{
    const QString path = askExportFile(parent);
    if (path.isEmpty())
        return;
    m_applicationSettings.addLastFileOpenDirectory(QFileInfo(path).absolutePath());
    QString reason;
    if (writePreferenceFile(path, toVariantMap(true, false),
            QStringLiteral("void TraceSettings::exportPreferences(QWidget*)"), &reason))
        return;
    emit saved(Failure);
    if (m_presentMessage)
        m_presentMessage(tr("Cannot export preference.") + QLatin1Char('\n') + reason);
}

void TraceSettings::exportPreferences(QWidget* parent, const QStringList& settingsToExport)
{
    if (settingsToExport.isEmpty())
        return;
    const QMap<QString, int> kept = m_behaviorByName;
    for (const BaseSettings* settings : saveBehaviors() + availableSettings())
        m_behaviorByName.insert(
            settings->storageName(), settingsToExport.contains(settings->storageName()) ? Save : Keep);
    const QString path = askExportFile(parent);
    if (!path.isEmpty()) {
        QString reason;
        writePreferenceFile(path, toVariantMap(false, true),
            QStringLiteral("void TraceSettings::exportPreferences(QWidget*, QStringList)"), &reason);
    }
    m_behaviorByName = kept;
}

QList<BaseSettings*> TraceSettings::offeredSettings(const QVariantHash& file) const
{
    QSet<QString> names;
    const QVariantHash displays = file.value(QStringLiteral("displaysettings")).toHash();
    for (const QVariant& value : displays) {
        const QVariantHash entry = value.toHash();
        if (entry.contains(QStringLiteral("storageName")) && entry.contains(QStringLiteral("data")))
            names.insert(entry.value(QStringLiteral("storageName")).toString());
    }
    const QVariantHash categories = file.value(QStringLiteral("settings")).toHash();
    for (auto it = categories.cbegin(); it != categories.cend(); ++it)
        names.insert(it.key());
    QList<BaseSettings*> offered;
    for (BaseSettings* settings : availableSettings()) {
        if (names.contains(settings->storageName()))
            offered.append(settings);
    }
    return offered;
}

void TraceSettings::reportImportFailure(const QString& detail, const QString& reason)
{
    qDebug().noquote() << detail;
    m_traceSettingsError.setError(TraceSettingsError::ImportSettings,
        QStringLiteral("void TraceSettings::importPreferences(QWidget*, QStringList)"));
    if (m_presentMessage)
        m_presentMessage(tr("Cannot import preferences file.") + QLatin1Char('\n') + reason);
}

void TraceSettings::importPreferences(QWidget* parent, const QStringList& settingsToImport)
{
    const QString directory = m_applicationSettings.lastFileOpenDirectory();
    const QString path = m_preferenceDialogs.openFileName
        ? m_preferenceDialogs.openFileName(parent, tr("Import"), directory, preferenceFileFilter())
        : QFileDialog::getOpenFileName(parent, tr("Import"), directory, preferenceFileFilter());
    if (path.isEmpty())
        return;
    m_applicationSettings.addLastFileOpenDirectory(QFileInfo(path).absolutePath());
    const QFileInfo info(path);
    if (!info.exists()) {
        reportImportFailure(QStringLiteral("File %1 does not exist!").arg(path), tr("%1 does not exist.").arg(path));
        return;
    }
    if (!info.isFile() || !info.isReadable()) {
        reportImportFailure(QStringLiteral("Settings imported from %1 are not readable!").arg(path),
            tr("%1 cannot be read.").arg(path));
        return;
    }
    const LocalSettingsStore::ReadResult read = LocalSettingsStore::read(path);
    if (!read.ok) {
        reportImportFailure(QStringLiteral("Could not open %1 for reading!").arg(path), read.message);
        return;
    }
    if (read.bytes.isEmpty()) {
        reportImportFailure(QStringLiteral("Settings file %1 is empty").arg(path), tr("%1 is empty.").arg(path));
        return;
    }
    // A file that is no preference file is refused before anything changes.
    const DecodeResult decoded = decodeSettingsFile(read.bytes);
    if (decoded.failed) {
        reportImportFailure(QStringLiteral("Settings file refused: %1").arg(decoded.message),
            tr("%1 is no readable preference file: %2").arg(path, decoded.message));
        return;
    }
    QStringList selection = settingsToImport;
    if (selection.isEmpty()) {
        const QList<BaseSettings*> offered = offeredSettings(decoded.values);
        if (offered.isEmpty()) {
            reportImportFailure(QStringLiteral("Settings file %1 offers nothing to import").arg(path),
                tr("%1 holds no preferences that can be imported.").arg(path));
            return;
        }
        selection = m_preferenceDialogs.chooseCategories ? m_preferenceDialogs.chooseCategories(parent, offered)
                                                         : chooseInTree(parent, offered);
        if (selection.isEmpty())
            return;
    }
    fromVariantMap(read.bytes, selection, true);
    emit importFinished();
}
