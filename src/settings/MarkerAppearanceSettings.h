#pragma once

#include "query/context/ContextData.h"
#include "settings/BaseSettings.h"
#include "settings/MarkerEvent.h"

#include <QBrush>
#include <QHash>
#include <QLinearGradient>
#include <QList>
#include <QPen>
#include <QString>
#include <QVariantHash>

#include <array>
#include <cstdint>
#include <map>
#include <utility>

// The markers of one trace: the colour the user chose for each marker kind,
// keyed by marker and group name so that it applies to every trace using
// those names; the markers, kinds and groups the user made, which the trace's
// context then shows like its own; and the drawing defaults of highlights.
class MarkerAppearanceSettings : public BaseSettings {
    Q_OBJECT

public:
    using MarkerDefinition = ContextData::MarkerDefinition;
    // Marker name, group name.
    using MarkerKey = std::pair<QString, QString>;

    MarkerAppearanceSettings();
    ~MarkerAppearanceSettings() override;

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // Adds the stored colours and custom markers to those there are. A
    // custom marker already present is not added twice; a stored kind or
    // group whose id is taken by another one gets a free id, and the
    // stored markers follow it.
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    // Empties the colours; the custom markers stay.
    void clear() override;

    // The chosen brush, else the severity's default (0 for unknown ones).
    const QBrush& markerFillBrush(const QString& name, const QString& groupName, int severity) const;
    void setMarkerFillBrush(const QString& name, const QString& groupName, const QBrush& brush, bool emitSignal);
    const std::map<MarkerKey, QBrush>& markers() const { return m_markers; }

    const QPen& highlightPen() const { return m_highlightPen; }
    const QPen& wideHighlightPen() const { return m_wideHighlightPen; }
    const QBrush& translucentBrush() const { return m_translucentBrush; }
    const QLinearGradient& highlightGradient() const { return m_highlightGradient; }

    // Adds the custom markers that the context lacks to its marker list and
    // enters the custom kinds and groups into its tables. True when the
    // context changed, so that the caller notifies the displays.
    bool mergeCustomMarkers(ContextData& context) const;

    // Read and filled directly by the marker dialog and the marker views.
    QHash<std::int32_t, MarkerDefinition> customMarkers;
    QList<MarkerEvent> customEvents;
    QHash<std::int32_t, QString> customGroups;

signals:
    // Marker colours or the set of markers changed as a whole.
    void allMarkersChanged();

private:
    void restoreColors(const QVariant& stored);
    QHash<std::int32_t, std::int32_t> restoreGroups(const QVariant& stored);
    QHash<std::int32_t, std::int32_t> restoreKinds(
        const QVariant& stored, const QHash<std::int32_t, std::int32_t>& groupIds);
    void restoreEvents(const QVariant& stored, const QHash<std::int32_t, std::int32_t>& kindIds);

    std::map<MarkerKey, QBrush> m_markers;
    std::array<QBrush, 4> m_severityBrushes;
    QPen m_highlightPen;
    QPen m_wideHighlightPen;
    QBrush m_translucentBrush;
    QLinearGradient m_highlightGradient;
};
