#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>

class ViewWindow;

// Asks once, for all windows together, whether their changed trace settings
// are to be saved before they close. Choosing "Save" saves them; either way
// the box only answers, closing the windows is its caller's affair.
class SaveViewSettingsQuestion : public QMessageBox {
    Q_OBJECT
public:
    // The question about those of the views with unsaved settings, or null
    // when none has any. The box is neither shown nor owned.
    static SaveViewSettingsQuestion* ask(const QList<QPointer<ViewWindow>>& views);

    explicit SaveViewSettingsQuestion(QList<QPointer<ViewWindow>> changedViews, QWidget* parent = nullptr);

private:
    void saveAll() const;

    QList<QPointer<ViewWindow>> m_changedViews;
};
