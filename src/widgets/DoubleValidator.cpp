#include "widgets/DoubleValidator.h"

#include "widgets/TimeEditWidget.h"

DoubleValidator::DoubleValidator(double bottom, double top, int decimals, QObject* parent, QComboBox* unitBox)
    : QDoubleValidator(bottom, top, decimals, parent)
    , m_unitBox(unitBox)
{
}

QValidator::State DoubleValidator::validate(QString& input, int& pos) const
{
    const QStringList parts = input.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return QDoubleValidator::validate(input, pos);
    QString number = parts[0];
    const State state = QDoubleValidator::validate(number, pos);
    if (state == Acceptable && m_unitBox) {
        for (int i = 0; i < m_unitBox->count(); ++i) {
            const QVariant abbreviation = m_unitBox->itemData(i, TimeEditWidget::UnitAbbreviationRole);
            if (abbreviation.isValid() && abbreviation.toString() == parts[1]) {
                input = parts[0];
                pos = std::min(pos, static_cast<int>(input.size()));
                m_unitBox->setCurrentIndex(i);
                break;
            }
        }
    }
    return state;
}
