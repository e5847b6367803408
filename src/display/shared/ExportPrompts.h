#pragma once

#include <QString>

#include <optional>

class QFileDialog;

// The questions an export asks: which file, whether to add a missing
// extension, whether to replace a file the extension would overwrite, and
// the report of a failure. Tests answer them with a subclass.
class ExportPrompts {
public:
    struct FileChoice {
        QString file;
        // The name filter that was selected.
        QString filter;
    };

    ExportPrompts() = default;
    virtual ~ExportPrompts();
    ExportPrompts(const ExportPrompts&) = delete;
    ExportPrompts& operator=(const ExportPrompts&) = delete;

    // Runs the prepared dialog modally; nothing when it is cancelled or no
    // file is selected.
    virtual std::optional<FileChoice> chooseFile(QFileDialog& dialog);
    virtual bool addExtension(const QString& extension);
    virtual bool replaceFile(const QString& file);
    virtual void showError(const QString& title, const QString& text);
};
