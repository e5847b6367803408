#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

class DoubleValidator;

// Entry of a point or span on a trace's time axis in ticks, seconds, their decimal sub-units or, when the trace has
// a time origin, as a date. The value is kept and read back in ticks.
class TimeEditWidget : public QWidget {
    Q_OBJECT
public:
    enum Role { UnitFactorRole = Qt::UserRole, UnitAbbreviationRole = Qt::UserRole + 1 };

    TimeEditWidget(
        double clockPeriod, double minimum, double maximum, std::optional<qint64> epoch, QWidget* parent = nullptr);

    void setTime(double seconds);
    void setTicks(double ticks);
    void setDate(double seconds);
    void setPlaceholderValue(double value);

    double time() const;
    bool hasValidInput() const;

    QSize sizeHint() const override;

    QLineEdit* lineEdit() const { return m_lineEdit; }
    QComboBox* unitBox() const { return m_unitBox; }

signals:
    void textChanged();

public slots:
    void unitChanged(int index);

private:
    double factorAt(int index) const;
    std::optional<double> textToTicks(const QString& text, double factor) const;
    QString formatNumber(double value) const;
    QString formatDate(double seconds) const;
    QString convertText(const QString& text, double fromFactor, double toFactor) const;
    void selectUnit(const QString& text);
    QString currentText() const;

    double m_clockPeriod;
    double m_minimum;
    double m_maximum;
    QPointer<QLineEdit> m_lineEdit;
    std::optional<qint64> m_epoch;
    QPointer<QComboBox> m_unitBox;
    int m_textUnit;
    QPointer<DoubleValidator> m_validator;
    int m_dateFormat;
};
