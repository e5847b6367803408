#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class BaseSettings;
class QWidget;

// The questions that importing and exporting preferences ask the user: the
// file to write or read, whether to replace a file the user did not pick by
// name, and which categories of a file to import. Each member may be
// replaced, by tests above all; an empty member asks with the standard
// dialogs.
struct PreferenceDialogs {
    // An empty answer means cancelled.
    using FileQuestion = std::function<QString(
        QWidget* parent, const QString& caption, const QString& directory, const QString& filter)>;
    FileQuestion saveFileName;
    FileQuestion openFileName;
    // Whether an existing file may be replaced.
    std::function<bool(QWidget* parent, const QString& path)> confirmOverwrite;
    // The storage names chosen among the offered categories; empty when
    // cancelled or nothing was chosen.
    std::function<QStringList(QWidget* parent, const QList<BaseSettings*>& offered)> chooseCategories;
};
