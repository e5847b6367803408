#pragma once

#include <QComboBox>
#include <QDoubleValidator>
#include <QPointer>

// A number validator for the time edit that also takes "<number> <unit abbreviation>" and then switches the unit box
// to that unit, leaving the number alone in the field.
class DoubleValidator : public QDoubleValidator {
public:
    DoubleValidator(double bottom, double top, int decimals, QObject* parent, QComboBox* unitBox);

    State validate(QString& input, int& pos) const override;

private:
    QPointer<QComboBox> m_unitBox;
};
