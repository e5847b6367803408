#pragma once

#include "query/FileTransferQueries.h"
#include "query/TransactionManager.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// The settings file that lies next to a trace on the analysis server: tests
// whether it can be read (downloading it), and uploads new contents. One per
// opened trace; it talks to the server through its own transaction manager,
// which the trace session gives its connection.
//
// Every started test ends in testStorageLocationFinished and every upload in
// savingFinished, also when the transaction is cancelled, the connection
// fails or there is none: a caller that waits for either is never left
// waiting.
class FileBasedSettings : public QObject, public DownloadFileQuery::Receiver, public UploadFileQuery::Receiver {
    Q_OBJECT

public:
    // Hands the object's transaction manager to whoever gives it a server
    // connection (the trace session).
    using ManagerRegistration = std::function<void(TransactionManager*)>;

    explicit FileBasedSettings(const ManagerRegistration& registerManager);
    // For a trace database copied from another: the base path and the test's
    // results are taken over, the contents start empty.
    FileBasedSettings(const ManagerRegistration& registerManager, const FileBasedSettings& other);
    ~FileBasedSettings() override;

    // The trace path without its extension: ".json.gz" in any case, else
    // everything from the last "." after the last path separator.
    static QString basePathOf(const QString& tracePath);

    const QString& basePath() const { return m_basePath; }
    void setBasePath(const QString& basePath) { m_basePath = basePath; }
    // basePath + ".osettings": the file on the server.
    QString settingsFilePath() const;

    // What the last successful download delivered, or what the next upload
    // sends.
    const QByteArray& contents() const { return m_contents; }
    void setContents(const QByteArray& contents) { m_contents = contents; }

    // Whether the last test could read the file (the server copy is
    // readable), whether a test has ended (the server may be written), and
    // whether one is under way.
    bool downloadSucceeded() const { return m_downloadSucceeded; }
    bool tested() const { return m_tested; }
    bool testing() const { return m_testing; }
    bool uploadPending() const { return m_uploadPending; }

signals:
    void testStorageLocationFinished();
    void savingFinished(bool success);

public slots:
    // Downloads the settings file, of at most SettingsFile::maximumSize
    // bytes; a larger one counts as unreadable.
    void testStorageLocation();
    // Uploads the contents to the settings file. Contents over
    // SettingsFile::maximumSize are not sent: the upload fails at once.
    void save();

private:
    void receive(DownloadFileData&& data) override;
    void receive(UploadFileData&& data) override;

    void finishTest(bool downloaded);
    void finishUpload(bool success);
    // The manager has nothing pending: whatever was still awaited was
    // cancelled or never sent.
    void managerIdle();
    bool submit(std::unique_ptr<BaseQuery> query);

    QString m_basePath;
    bool m_downloadSucceeded = false;
    bool m_tested = false;
    bool m_testing = false;
    bool m_uploadPending = false;
    bool m_submitting = false;
    QByteArray m_contents;
    TransactionManager m_transactionManager;
};
