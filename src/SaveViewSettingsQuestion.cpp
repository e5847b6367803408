#include "SaveViewSettingsQuestion.h"

#include "widgets/ViewWindow.h"

SaveViewSettingsQuestion* SaveViewSettingsQuestion::ask(const QList<QPointer<ViewWindow>>& views)
{
    QList<QPointer<ViewWindow>> changed;
    for (const QPointer<ViewWindow>& view : views) {
        if (view && view->hasUnsavedSettings())
            changed.append(view);
    }
    if (changed.isEmpty())
        return nullptr;
    return new SaveViewSettingsQuestion(std::move(changed));
}

SaveViewSettingsQuestion::SaveViewSettingsQuestion(QList<QPointer<ViewWindow>> changedViews, QWidget* parent)
    : QMessageBox(parent)
    , m_changedViews(std::move(changedViews))
{
    setIcon(QMessageBox::Question);
    setWindowTitle(tr("Save Trace Settings"));
    setText(tr("The trace settings of these windows have changed. Do you want to save them?"));
    QStringList titles;
    for (const QPointer<ViewWindow>& view : m_changedViews)
        titles.append(view->windowTitle());
    setInformativeText(titles.join(QLatin1Char('\n')));
    setStandardButtons(QMessageBox::Save | QMessageBox::Discard);
    setDefaultButton(QMessageBox::Save);
    setEscapeButton(QMessageBox::Discard);
    // Connected first, so that the settings are stored before whoever waits
    // for the answer closes the windows.
    connect(this, &QDialog::finished, this, [this] {
        if (standardButton(clickedButton()) == QMessageBox::Save)
            saveAll();
    });
}

void SaveViewSettingsQuestion::saveAll() const
{
    for (const QPointer<ViewWindow>& view : m_changedViews) {
        if (view)
            view->saveSettings();
    }
}
