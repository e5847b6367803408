#pragma once

#include "settings/BaseSettings.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVariantHash>
#include <QVariantList>

class GeneralSettings;

// How the window of a trace view looked: maximized or where and how large,
// its toolbars and dock areas, the arrangement of its displays, the displays
// undocked into windows of their own and the width of the timelines' label
// column. The view writes it while the user works and applies it after a
// restore. Stored as "TraceView"; a fresh instance holds the compiled-in
// default toolbars and arrangement.
class LayoutSettings : public BaseSettings {
    Q_OBJECT

public:
    static constexpr const char* defaultToolBarStateResource = ":/settings/defaultTraceViewToolBarState.raw";
    static constexpr const char* defaultLayoutResource = ":/settings/defaultTraceViewGeneralLayoutData.raw";
    // Bounds of a stored window position, size and label width; beyond them
    // a value is damage, and the geometry arithmetic must not overflow.
    static constexpr int maxExtent = 1 << 16;
    static constexpr qsizetype maxToolBarStateSize = 64 * 1024;
    static constexpr qsizetype maxSingleDisplays = 64;

    LayoutSettings();
    ~LayoutSettings() override;

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    QVariantHash defaultState() const override;
    // A missing key keeps its field; a value of the wrong type or out of
    // bounds, and an arrangement that does not pass its check, read as the
    // default with one message each. Ends unmodified, with change().
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override { }

    bool isMaximized() const { return m_isMaximized; }
    const QPoint& position() const { return m_position; }
    const QSize& size() const { return m_size; }
    // The view's main-window state (toolbar lines, dock areas), version 0.
    const QByteArray& toolBarState() const { return m_toolBarState; }
    // The variant-hash form of the view's display layout tree.
    const QVariantHash& generalLayoutState() const { return m_generalLayoutState; }
    // One entry per display undocked into a window of its own.
    const QVariantList& singleDisplayStates() const { return m_singleDisplayStates; }
    // -1 when not set.
    int labelColumnWidth() const { return m_labelColumnWidth; }

    // The arrangement and the undocked displays change as the view saves
    // them; neither marks the category modified nor signals.
    void setGeneralLayoutState(const QVariantHash& state);
    void setSingleDisplayStates(const QVariantList& states);
    // Each stores a different value, marks the category modified and emits
    // change(); an equal value changes nothing.
    void setToolBarState(const QByteArray& state);
    void setMaximized(bool maximized);
    void setPosition(const QPoint& position);
    void setSize(const QSize& size);
    void setLabelColumnWidth(int width);

    // The trace's general settings, which take the partial-load time range
    // that older files kept here; not owned, null until the owner sets it.
    GeneralSettings* generalSettings() const { return m_generalSettings; }
    void setGeneralSettings(GeneralSettings* settings) { m_generalSettings = settings; }

    // Where the view puts its normal window: the stored position and size,
    // at least minimumSize, moved and shrunk to lie inside one of the
    // screens (their available geometries).
    QRect windowGeometry(const QSize& minimumSize, const QList<QRect>& screens) const;

signals:
    void restored();

private:
    bool m_isMaximized = true;
    QPoint m_position { 100, 100 };
    QSize m_size { 600, 400 };
    QByteArray m_toolBarState;
    QVariantHash m_generalLayoutState;
    QVariantList m_singleDisplayStates;
    int m_labelColumnWidth = -1;
    GeneralSettings* m_generalSettings = nullptr;
};
