#pragma once

#include "settings/ColorGradient.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QVariantHash>

#include <utility>

class ColorScaleAppearanceSettings;

// The options of one colour scale as a one-column model with a row per
// option, so that the scale and its editor see every change through
// dataChanged. Options it does not set come from the trace's
// ColorScaleAppearanceSettings when one is bound.
class ColorScaleSettings : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Row {
        DefaultMinimum = 0,
        DefaultMaximum = 1,
        Minimum = 2,
        Maximum = 3,
        ColorGradientMinimum = 4,
        ColorGradientMaximum = 5,
        ColorGradientRow = 6,
        UseCustomRange = 7,
        ShowHistogram = 8,
        LessThanMinColor = 9,
        GreaterThanMaxColor = 10,
        InvalidValueColor = 11,
    };

    ColorScaleSettings();
    ~ColorScaleSettings() override;

    // Row number to the row's key; the rows of the model.
    static const QMap<int, QString>& rowKeys();
    // The rows that saveState writes: all but the data's own range.
    static const QSet<int>& storedRows();

    // The colour at a relative value (0 to 1) of the gradient: black for an
    // empty gradient, the end stops outside 0 to 1, invalid when a channel
    // extrapolates out of 0 to 255.
    static QColor colorAt(const ColorGradient& gradient, double relative);
    static ColorGradient variantToGradient(const QVariant& variant);
    static QVariant gradientToVariant(const ColorGradient& gradient);
    // One "position;colour" (or "position,colour") stop per line; lines
    // that do not parse are skipped. The text may come from anywhere: only
    // the first maximumGradientTextLines lines are read and positions are
    // clamped into 0 to 100, which also bounds the number of stops.
    static ColorGradient gradientFromText(const QString& text);
    // One "position;#aarrggbb" line per stop, ascending; read back by
    // gradientFromText.
    static QString gradientToText(const ColorGradient& gradient);
    static constexpr int maximumGradientTextLines = 1000;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Stores a changed value of a row of the table and emits change().
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QVariant rowValue(int row) const;
    void setRowValue(int row, const QVariant& value);

    // The custom range when it is in use, else the data's range.
    std::pair<double, double> range() const;
    // The range the gradient spans, ordered; (0, 1) for NaN bounds.
    std::pair<double, double> gradientRange() const;
    // The scale's own gradient, else the trace's default, else grey.
    ColorGradient colorGradient() const;
    QColor lessThanMinColor() const;
    QColor greaterThanMaxColor() const;
    QColor invalidValueColor(bool darkTheme) const;
    // The colour a special-colour row falls back to when neither the scale
    // nor the trace sets one.
    static QColor fixedSpecialColor(int row, bool darkTheme);

    void setValueRange(double lower, double upper);
    void setCustomMinMax(double lower, double upper);
    void setCustomRange(double lower, double upper);
    void resetCustomRange();
    // Tells the views of rows first to last; change() when one is stored.
    void notifyRows(int first, int last);

    void setAppearanceSettings(ColorScaleAppearanceSettings* appearance);

    QVariantHash saveState() const;
    void restoreState(const QVariantHash& state);

    // Orders two bounds; NaN gives (0, 1) and equal ones a range that
    // reaches from zero to them.
    static std::pair<double, double> normalizedBounds(double first, double second);

signals:
    // A stored option changed.
    void change();

private:
    // The row as a T; a value that does not convert reads as the row's
    // default, with one message.
    template <typename T> T rowAs(int row) const;
    QColor specialColor(
        int row, const QColor& (ColorScaleAppearanceSettings::*inherited)() const, const QColor& fixed) const;
    void setBounds(int lowerRow, double lower, double upper);
    void gradientDefaultChanged();

    QMap<int, QVariant> m_values;
    QPointer<ColorScaleAppearanceSettings> m_appearance;
};
