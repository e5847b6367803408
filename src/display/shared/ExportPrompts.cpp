#include "display/shared/ExportPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

ExportPrompts::~ExportPrompts() = default;

std::optional<ExportPrompts::FileChoice> ExportPrompts::chooseFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice { dialog.selectedFiles().front(), dialog.selectedNameFilter() };
}

bool ExportPrompts::addExtension(const QString& extension)
{
    return QMessageBox::question(nullptr, QCoreApplication::translate("ExportPrompts", "Missing file extension"),
               QCoreApplication::translate(
                   "ExportPrompts", "Your filename doesn't ends with \".%1\".\nWould you like to add the extension?")
                   .arg(extension),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

bool ExportPrompts::replaceFile(const QString& file)
{
    return QMessageBox::question(nullptr, QCoreApplication::translate("ExportPrompts", "Export Image"),
               QCoreApplication::translate("ExportPrompts", "%1 already exists.\nDo you want to replace it?")
                   .arg(QDir::toNativeSeparators(file)),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void ExportPrompts::showError(const QString& title, const QString& text)
{
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}
