#include "widgets/TimeEditWidget.h"

#include "widgets/DoubleValidator.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace {

const char* const noEpochMessage = "Factor shouldn't become 0 when there is no epoch time!";

// Milliseconds since 1970 that QDateTime can hold; beyond them the conversion to an integer would overflow.
constexpr double maxDateMilliseconds = 8.0e15;

} // namespace

TimeEditWidget::TimeEditWidget(
    double clockPeriod, double minimum, double maximum, std::optional<qint64> epoch, QWidget* parent)
    : QWidget(parent)
    , m_clockPeriod(clockPeriod)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_lineEdit(new QLineEdit(this))
    , m_epoch(epoch)
    , m_unitBox(new QComboBox(this))
    , m_textUnit(-1)
    , m_validator(new DoubleValidator(minimum, maximum, 1000, m_lineEdit, m_unitBox))
    , m_dateFormat(Qt::ISODateWithMs)
{
    if (!std::isfinite(m_clockPeriod) || !(m_clockPeriod > 0.0))
        throw std::invalid_argument("Clock period is invalid!");

    auto* layout = new QHBoxLayout;
    m_validator->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_lineEdit->setValidator(m_validator);
    connect(m_lineEdit, &QLineEdit::textChanged, this, [this] { emit textChanged(); });
    layout->addWidget(m_lineEdit);

    if (m_epoch)
        m_unitBox->addItem(tr("Date"), QVariant(0));
    const auto addUnit = [this](const QString& text, double factor, const QVariant& abbreviation) {
        m_unitBox->addItem(text, factor);
        m_unitBox->setItemData(m_unitBox->count() - 1, abbreviation, UnitAbbreviationRole);
    };
    addUnit(tr("Ticks"), 1.0, QVariant());
    addUnit(tr("Seconds"), m_clockPeriod, QStringLiteral("s"));
    addUnit(tr("Milliseconds"), m_clockPeriod * 1000.0, QStringLiteral("ms"));
    addUnit(tr("Microseconds"), m_clockPeriod * 1000000.0, QString(QChar(0x00B5)) + QLatin1Char('s'));
    addUnit(tr("Nanoseconds"), m_clockPeriod * 1000000000.0, QStringLiteral("ns"));
    m_unitBox->setCurrentIndex(0);
    m_textUnit = 0;
    connect(m_unitBox, &QComboBox::currentIndexChanged, this, &TimeEditWidget::unitChanged);

    layout->addWidget(m_unitBox);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
}

void TimeEditWidget::selectUnit(const QString& text)
{
    m_unitBox->setCurrentIndex(m_unitBox->findText(text));
    m_textUnit = m_unitBox->currentIndex();
}

void TimeEditWidget::setTime(double seconds)
{
    selectUnit(tr("Seconds"));
    m_lineEdit->setText(formatNumber(seconds));
}

void TimeEditWidget::setTicks(double ticks)
{
    selectUnit(tr("Ticks"));
    m_lineEdit->setText(formatNumber(ticks));
}

void TimeEditWidget::setDate(double seconds)
{
    if (!m_epoch) {
        setTime(seconds);
        return;
    }
    selectUnit(tr("Date"));
    m_lineEdit->setText(formatDate(seconds + static_cast<double>(*m_epoch)));
}

void TimeEditWidget::setPlaceholderValue(double value)
{
    m_lineEdit->setPlaceholderText(formatNumber(value));
}

QString TimeEditWidget::currentText() const
{
    const QString text = m_lineEdit->text();
    return text.isEmpty() ? m_lineEdit->placeholderText() : text;
}

double TimeEditWidget::time() const
{
    return textToTicks(currentText(), factorAt(m_textUnit)).value_or(0.0);
}

bool TimeEditWidget::hasValidInput() const
{
    if (!qobject_cast<const QDoubleValidator*>(m_lineEdit->validator()))
        return true;
    QString text = currentText();
    const double factor = factorAt(m_textUnit);
    if (factor == 0.0)
        return textToTicks(text, factor).has_value();
    int pos = 0;
    // The validator accepts what a user may still be typing; a stored value must also be a finite number in range.
    if (m_lineEdit->validator()->validate(text, pos) != QValidator::Acceptable)
        return false;
    const auto ticks = textToTicks(text, factor);
    return ticks && *ticks >= m_minimum && *ticks <= m_maximum;
}

QSize TimeEditWidget::sizeHint() const
{
    const QString sample = QStringLiteral("|From: 31 Oct 2023 00:00:00.000 +0100  Nanoseconds v |");
    return { QFontMetrics(font()).horizontalAdvance(sample), minimumSize().height() };
}

double TimeEditWidget::factorAt(int index) const
{
    return m_unitBox->itemData(index, UnitFactorRole).toDouble();
}

std::optional<double> TimeEditWidget::textToTicks(const QString& text, double factor) const
{
    if (factor == 0.0) {
        if (!m_epoch)
            throw std::logic_error(noEpochMessage);
        const QDateTime date = QDateTime::fromString(text, static_cast<Qt::DateFormat>(m_dateFormat));
        if (!date.isValid())
            return std::nullopt;
        const double seconds = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
        return (seconds - static_cast<double>(*m_epoch)) / m_clockPeriod;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // NaN and infinities are no times; nor is a value whose tick count overflows.
    if (!ok || !std::isfinite(value) || !std::isfinite(value / factor))
        return std::nullopt;
    return value / factor;
}

QString TimeEditWidget::formatNumber(double value) const
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString TimeEditWidget::formatDate(double seconds) const
{
    const double milliseconds = std::trunc(seconds * 1000.0);
    // Out of QDateTime's range (or not a number) there is no date to show.
    if (!(std::abs(milliseconds) <= maxDateMilliseconds))
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::LocalTime)
        .toString(static_cast<Qt::DateFormat>(m_dateFormat));
}

QString TimeEditWidget::convertText(const QString& text, double fromFactor, double toFactor) const
{
    if (fromFactor == toFactor)
        return text;
    const auto ticks = textToTicks(text, fromFactor);
    if (!ticks)
        return {};
    if (toFactor == 0.0) {
        if (!m_epoch)
            throw std::logic_error(noEpochMessage);
        return formatDate(*ticks * m_clockPeriod + static_cast<double>(*m_epoch));
    }
    return formatNumber(*ticks * toFactor);
}

void TimeEditWidget::unitChanged(int index)
{
    const double oldFactor = factorAt(m_textUnit);
    const double newFactor = factorAt(index);
    m_validator->setBottom(newFactor * m_minimum);
    m_validator->setTop(newFactor * m_maximum);

    const QString text = convertText(m_lineEdit->text(), oldFactor, newFactor);
    if (!text.isEmpty())
        m_lineEdit->setText(text);
    const QString placeholder = convertText(m_lineEdit->placeholderText(), oldFactor, newFactor);
    if (!placeholder.isEmpty())
        m_lineEdit->setPlaceholderText(placeholder);
    m_textUnit = index;
}
