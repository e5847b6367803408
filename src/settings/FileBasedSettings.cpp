#include "settings/FileBasedSettings.h"

#include "settings/SettingsFile.h"

#include <QDebug>

FileBasedSettings::FileBasedSettings(const ManagerRegistration& registerManager)
    : m_transactionManager(TransactionManager::CancelSimilar, nullptr, [this] { managerIdle(); })
{
    DownloadFileQuery::Receiver::setTransactionManager(&m_transactionManager);
    UploadFileQuery::Receiver::setTransactionManager(&m_transactionManager);
    if (registerManager)
        registerManager(&m_transactionManager);
}

FileBasedSettings::FileBasedSettings(const ManagerRegistration& registerManager, const FileBasedSettings& other)
    : FileBasedSettings(registerManager)
{
    m_basePath = other.m_basePath;
    m_downloadSucceeded = other.m_downloadSucceeded;
    m_tested = other.m_tested;
    // The other object's test is not this one's: nothing would end it here.
}

FileBasedSettings::~FileBasedSettings() = default;

QString FileBasedSettings::basePathOf(const QString& tracePath)
{
    static const QString gzippedJson = QStringLiteral(".json.gz");
    if (tracePath.endsWith(gzippedJson, Qt::CaseInsensitive))
        return tracePath.chopped(gzippedJson.size());
    const qsizetype dot = tracePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator = tracePath.contains(QLatin1Char('\\')) ? tracePath.lastIndexOf(QLatin1Char('\\'))
                                                                      : tracePath.lastIndexOf(QLatin1Char('/'));
    if (dot > separator)
        return tracePath.left(dot);
    return tracePath;
}

QString FileBasedSettings::settingsFilePath() const
{
    return m_basePath + QLatin1Char('.') + QLatin1String(SettingsFile::extension);
}

bool FileBasedSettings::submit(std::unique_ptr<BaseQuery> query)
{
    // A new query cancels its pending predecessor, which would look like
    // the manager falling idle.
    m_submitting = true;
    const bool sent = m_transactionManager.submitQuery(std::move(query)).has_value();
    m_submitting = false;
    return sent;
}

void FileBasedSettings::testStorageLocation()
{
    m_testing = true;
    Ctp::DownloadFile::ClientRequest request;
    request.path = settingsFilePath().toStdString();
    request.maximumFileSize.bytes = static_cast<std::uint64_t>(SettingsFile::maximumSize);
    if (!submit(std::make_unique<DownloadFileQuery>(this, std::move(request))))
        QMetaObject::invokeMethod(
            this, [this] { finishTest(false); }, Qt::QueuedConnection);
}

void FileBasedSettings::save()
{
    m_uploadPending = true;
    // The server would refuse to hand a larger file back: nothing is sent,
    // the contents stay for the caller's local copy.
    if (m_contents.size() > SettingsFile::maximumSize) {
        qDebug() << "The settings are" << m_contents.size() << "bytes long, more than the" << SettingsFile::maximumSize
                 << "bytes of a settings file; they are not uploaded.";
        QMetaObject::invokeMethod(
            this, [this] { finishUpload(false); }, Qt::QueuedConnection);
        return;
    }
    const QByteArrayView bytes(m_contents);
    Ctp::UploadFile::ClientRequest request;
    request.path = settingsFilePath().toStdString();
    request.fileContents.assign(reinterpret_cast<const std::byte*>(bytes.data()),
        reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size());
    if (!submit(std::make_unique<UploadFileQuery>(this, std::move(request))))
        QMetaObject::invokeMethod(
            this, [this] { finishUpload(false); }, Qt::QueuedConnection);
}

void FileBasedSettings::receive(DownloadFileData&& data)
{
    bool downloaded = data.success;
    if (downloaded && static_cast<qint64>(data.fileContents.size()) > SettingsFile::maximumSize) {
        qDebug() << "The settings file" << settingsFilePath() << "is larger than asked for; it is not used.";
        downloaded = false;
    }
    if (downloaded) {
        m_contents = QByteArray(
            reinterpret_cast<const char*>(data.fileContents.data()), static_cast<qsizetype>(data.fileContents.size()));
    } else if (!data.success) {
        qDebug() << "The settings file" << settingsFilePath() << "could not be downloaded:" << data.printResult();
    }
    if (m_testing)
        finishTest(downloaded);
}

void FileBasedSettings::receive(UploadFileData&& data)
{
    // Reported also while a test runs: the save that sent it waits for it.
    finishUpload(data.success);
}

void FileBasedSettings::finishTest(bool downloaded)
{
    if (!m_testing)
        return;
    m_downloadSucceeded = downloaded;
    m_tested = true;
    m_testing = false;
    emit testStorageLocationFinished();
}

void FileBasedSettings::finishUpload(bool success)
{
    if (!m_uploadPending)
        return;
    m_uploadPending = false;
    emit savingFinished(success);
}

void FileBasedSettings::managerIdle()
{
    if (m_submitting)
        return;
    // Replies that arrived have ended their operations before the manager
    // fell idle; what is still open was cancelled.
    finishUpload(false);
    finishTest(false);
}
