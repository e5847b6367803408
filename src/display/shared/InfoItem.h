#pragma once

#include <QObject>

// One row of the context view. The displays hand lists of rows to the
// context view, which takes ownership of them and decides how each kind of
// row is shown.
class InfoItem : public QObject {
    Q_OBJECT

public:
    static constexpr int plainKind = 140;

    explicit InfoItem(int kind = plainKind);
    ~InfoItem() override;

    int kind() const { return m_kind; }

private:
    int m_kind;
};
