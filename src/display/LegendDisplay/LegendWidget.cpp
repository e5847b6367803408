#include "display/LegendDisplay/LegendWidget.h"

#include "display/LegendDisplay/ColorBoxIconDelegate.h"

#include "query/context/ContextData.h"
#include "settings/ApplicationSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/StateAppearanceSettings.h"
#include "settings/StateNameSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"

#include <QBrush>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>

namespace {

QColor colorOf(const QVariant& value)
{
    return value.canConvert<QBrush>() && value.userType() == QMetaType::QBrush ? value.value<QBrush>().color()
                                                                               : value.value<QColor>();
}

QColor askWithDialog(const QColor& initial, const QColor& defaultColor, QWidget* parent)
{
    if (QColorDialog::customCount() > 0) {
        QColorDialog::setCustomColor(0, defaultColor.rgb());
        for (int index = 1; index < QColorDialog::customCount(); ++index)
            QColorDialog::setCustomColor(index, QColor(Qt::white));
    }
    return QColorDialog::getColor(initial, parent, QString());
}

} // namespace

LegendWidget::LegendWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setTextElideMode(Qt::ElideMiddle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

TraceSettings* LegendWidget::traceSettings() const
{
    return m_traceDb ? &m_traceDb->impl()->effectiveSettings() : nullptr;
}

void LegendWidget::setTraceDb(TraceDb* traceDb, const ContextData* context)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_traceDb = traceDb;
    m_context = context ? context : (traceDb ? &traceDb->context() : nullptr);
    TraceSettings* settings = traceSettings();
    if (QAbstractItemDelegate* old = itemDelegate(); old && old->parent() == this)
        old->deleteLater();
    setItemDelegate(new ColorBoxIconDelegate(ColorRole, settings ? &settings->general() : nullptr, this));
    if (settings) {
        m_connections << connect(
            &settings->stateAppearance(), &StateAppearanceSettings::statesChanged, this, &LegendWidget::updateTree);
        m_connections << connect(
            &settings->stateNames(), &StateNameSettings::stateNamesChanged, this, &LegendWidget::updateTree);
        m_connections << connect(
            &settings->general(), &GeneralSettings::gradientModeChanged, viewport(), qOverload<>(&QWidget::update));
        m_connections << connect(&traceDb->impl()->applicationSettings(), &ApplicationSettings::fontChanged, this,
            &LegendWidget::updateFont);
    }
    setupTree();
    updateFont();
}

void LegendWidget::updateFont()
{
    if (!m_traceDb)
        return;
    setFont(m_traceDb->impl()->applicationSettings().chartAppearanceFont().font);
    const int side = QFontMetrics(font()).height();
    setIconSize(QSize(side, side));
}

void LegendWidget::setupTree()
{
    clear();
    TraceSettings* settings = traceSettings();
    if (!settings || !m_context)
        return;
    StateAppearanceSettings untouched;
    StateAppearanceSettings& appearance = settings->stateAppearance();
    const StateNameSettings& names = settings->stateNames();
    const QString schema = appearance.currentSchema;
    const bool fullTree = m_context->states.size() <= fullTreeLimit;
    QHash<std::int32_t, QTreeWidgetItem*> groupItems;
    for (auto it = m_context->states.cbegin(); it != m_context->states.cend(); ++it) {
        const std::int32_t id = it.key();
        if (id == -1)
            continue;
        const std::int32_t groupId = it->group;
        const QString groupName = m_context->stateGroups.value(groupId).name;
        const QColor groupColor = appearance.groupEntry(schema, groupName).fillBrush;
        QTreeWidgetItem*& groupItem = groupItems[groupId];
        if (!groupItem) {
            groupItem = new QTreeWidgetItem(QStringList { groupName });
            groupItem->setData(0, NameRole, groupName);
            groupItem->setData(0, DefaultColorRole, untouched.groupEntry(untouched.currentSchema, groupName).fillBrush);
            groupItem->setData(0, ColorRole, groupColor);
            // In the tree at once: only items in a tree can be hidden.
            addTopLevelItem(groupItem);
        }
        const QColor color = appearance.stateColor(*m_context, id);
        const bool same = color == groupColor;
        if (!fullTree && same)
            continue;
        auto* item = new QTreeWidgetItem(groupItem, QStringList { names.stateName(*m_context, id) });
        item->setData(0, FunctionIdRole, id);
        item->setData(0, NameRole, it->name);
        item->setData(0, DefaultColorRole, untouched.stateColor(*m_context, id));
        item->setData(0, ColorRole, color);
        item->setHidden(same);
    }
    sortItems(0, Qt::AscendingOrder);
}

void LegendWidget::updateTree()
{
    TraceSettings* settings = traceSettings();
    if (!m_context || !settings)
        return;
    if (m_context->states.size() > fullTreeLimit) {
        setupTree();
        return;
    }
    StateAppearanceSettings& appearance = settings->stateAppearance();
    const StateNameSettings& names = settings->stateNames();
    for (int group = 0; group < topLevelItemCount(); ++group) {
        QTreeWidgetItem* groupItem = topLevelItem(group);
        const QColor groupColor
            = appearance.groupEntry(appearance.currentSchema, groupItem->data(0, NameRole).toString()).fillBrush;
        groupItem->setData(0, ColorRole, groupColor);
        for (int child = 0; child < groupItem->childCount(); ++child) {
            QTreeWidgetItem* item = groupItem->child(child);
            const std::int32_t id = item->data(0, FunctionIdRole).toInt();
            const QColor color = appearance.stateColor(*m_context, id);
            item->setData(0, ColorRole, color);
            item->setText(0, names.stateName(*m_context, id));
            item->setHidden(color == groupColor);
        }
    }
    sortItems(0, Qt::AscendingOrder);
}

QRect LegendWidget::colorBoxRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const QRect visual = visualRect(index);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this);
    const int side = iconSize().width();
    return { visual.left() + margin + 1, (visual.top() + visual.bottom()) / 2 - side / 2, side, side };
}

void LegendWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && colorBoxRect(index).contains(event->position().toPoint()))
        changeColor(itemFromIndex(index));
    QTreeWidget::mouseReleaseEvent(event);
}

void LegendWidget::changeColor(QTreeWidgetItem* item)
{
    TraceSettings* settings = traceSettings();
    if (!item || !settings || !m_context)
        return;
    const QColor defaultColor = colorOf(item->data(0, DefaultColorRole));
    const QColor current = colorOf(item->data(0, ColorRole));
    const QColor chosen
        = m_chooseColor ? m_chooseColor(current, defaultColor, this) : askWithDialog(current, defaultColor, this);
    if (!chosen.isValid() || chosen == current)
        return;
    item->setData(0, ColorRole, QBrush(chosen));
    StateAppearanceSettings& appearance = settings->stateAppearance();
    if (!item->parent()) {
        const QString groupName = item->data(0, NameRole).toString();
        StateGroup group = appearance.groupEntry(appearance.currentSchema, groupName);
        group.fillBrush = chosen;
        appearance.setGroupColor(appearance.currentSchema, groupName, group);
    } else {
        appearance.setStateColor(*m_context, item->data(0, FunctionIdRole).toInt(), chosen);
    }
}

void LegendWidget::showPreferences()
{
    if (m_traceDb && m_context && m_showPreferences)
        m_showPreferences();
}

void LegendWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* edit = menu.addAction(tr("Edit..."), this, &LegendWidget::showPreferences);
    edit->setEnabled(m_traceDb && m_context);
    menu.addSeparator();
    menu.addAction(tr("Export Image..."), this, [this] {
        if (m_exportImage && parentWidget())
            m_exportImage();
    });
    menu.exec(event->globalPos());
}
