#pragma once

// Answers to the questions an export asks, scripted by the test, and the
// record of what was asked.

#include "display/shared/ExportPrompts.h"

#include <QFileDialog>
#include <QStringList>

#include <optional>

namespace exporttest {

class ScriptedPrompts : public ExportPrompts {
public:
    std::optional<FileChoice> chooseFile(QFileDialog& dialog) override
    {
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        selectedFilter = dialog.selectedNameFilter();
        acceptMode = dialog.acceptMode();
        proposedFiles = dialog.selectedFiles();
        return choice;
    }
    bool addExtension(const QString& extension) override
    {
        extensionsAsked << extension;
        return addAnswer;
    }
    bool replaceFile(const QString& file) override
    {
        replaceAsked << file;
        return replaceAnswer;
    }
    void showError(const QString& errorTitle, const QString& text) override { errors << errorTitle + ": " + text; }

    // What the dialog returns; nothing cancels it.
    std::optional<FileChoice> choice;
    bool addAnswer = true;
    bool replaceAnswer = false;

    QString title;
    QStringList filters;
    QStringList proposedFiles;
    QString selectedFilter;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QStringList extensionsAsked;
    QStringList replaceAsked;
    QStringList errors;
};

} // namespace exporttest
