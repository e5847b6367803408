#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class GeneralSettings;

// Gives every item whose colour role holds a brush a colour box as its
// icon: a square of the font's line height, painted plain or as a gradient
// as the trace's general settings ask.
class ColorBoxIconDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // colorRole is the item data role that holds the colour; general may be
    // null (plain boxes).
    ColorBoxIconDelegate(int colorRole, GeneralSettings* general, QObject* parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int m_colorRole;
    QPointer<GeneralSettings> m_general;
};
