#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

// Browses the local file system for trace files: a path line over a tree of
// the folders and the trace files in them.
class LocalFilePage : public QWidget {
    Q_OBJECT
public:
    // Comparison session files are listed unless the trace is picked for a
    // comparison.
    LocalFilePage(bool withComparisonSessions, QWidget* parent = nullptr);

    // The chosen file, or empty when the selection is no file.
    QString selectedFile() const;
    // Shows the folder that is, or holds, the path.
    void openDirectory(const QString& path);

signals:
    void fileSelected(QString file, bool doubleClick);

private:
    void pathEntered();

    QPointer<QFileSystemModel> m_model;
    QPointer<QTreeView> m_tree;
    QPointer<QLineEdit> m_pathEdit;
};
