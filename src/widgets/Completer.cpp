#include "widgets/Completer.h"

#include "query/context/ContextData.h"
#include "settings/StateAppearanceSettings.h"
#include "settings/StateNameSettings.h"
#include "widgets/FindItemDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int historyRowLimit = 10;
constexpr int matchRowLimit = 1000;

} // namespace

Completer::Completer(QLineEdit* lineEdit, int mode)
    : Completer(lineEdit, nullptr, nullptr, nullptr, mode)
{
}

Completer::Completer(QLineEdit* lineEdit, ContextData* context, StateAppearanceSettings* stateAppearance,
    StateNameSettings* stateNames, int mode)
    : QListWidget(nullptr)
    , m_context(context)
    , m_stateAppearance(stateAppearance)
    , m_stateNames(stateNames)
    , m_lineEdit(lineEdit)
    , m_mode(mode)
{
    initialize();
}

void Completer::initialize()
{
    m_lastCursorPos = QCursor::pos();
    setParent(m_lineEdit);
    setItemDelegate(new FindItemDelegate(this));
    setMouseTracking(true);
    for (QObject* ancestor = m_lineEdit->parent(); ancestor; ancestor = ancestor->parent()) {
        m_watchedAncestors.append(ancestor);
        ancestor->installEventFilter(this);
    }
    hide();
    setWindowFlags(Qt::ToolTip);
    m_lineEdit->installEventFilter(this);
    installEventFilter(this);
    connect(this, &QListWidget::itemDoubleClicked, this, &Completer::itemDoubleClickedSlot);
    connect(this, &QListWidget::itemClicked, this, &Completer::itemDoubleClickedSlot);
    connect(m_lineEdit, &QLineEdit::textEdited, this, &Completer::updateList);
    if (m_stateNames)
        connect(m_stateNames, &StateNameSettings::stateNamesChanged, this, &Completer::updateStateNames);
}

void Completer::setItems(QList<Completer::Item> items)
{
    m_entries.clear();
    m_entries.reserve(static_cast<std::size_t>(items.size()));
    int position = 0;
    for (const Item& item : items)
        m_entries.emplace_back(item, position++);
    sortAndPublish();
}

void Completer::sortAndPublish()
{
    if (m_mode != HistoryPopup)
        std::stable_sort(
            m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    m_words.clear();
    for (const Entry& entry : m_entries)
        m_words.append(entry.item.text.toLower());
    emit updatedWordList(m_words);
}

QList<Completer::Item> Completer::functionItems(const QSet<int>& functionIds) const
{
    QList<Item> items;
    if (!m_stateNames || !m_stateAppearance || !m_context)
        return items;
    for (auto it = m_context->states.cbegin(); it != m_context->states.cend(); ++it) {
        const int id = it.key();
        if (!functionIds.isEmpty() && !functionIds.contains(id))
            continue;
        items.append(
            { m_stateNames->stateName(*m_context, id), Function, id, &m_stateAppearance->stateIcon(*m_context, id) });
    }
    return items;
}

void Completer::setWords(const QSet<int>& functionIds)
{
    setItems(functionItems(functionIds));
}

void Completer::setColoredWords(const QSet<int>& functionIds)
{
    QList<Item> items = functionItems(functionIds);
    if (m_stateAppearance && m_context) {
        for (auto it = m_context->stateGroups.cbegin(); it != m_context->stateGroups.cend(); ++it) {
            if (!it->states.isEmpty())
                items.append({ it->name, FunctionGroup, it.key(), &m_stateAppearance->groupIcon(it->name) });
        }
    }
    setItems(items);
}

bool Completer::selectEntry(int type, const QString& name)
{
    m_lastSelectedItem.text = name;
    m_lastSelectedItem.type = type;
    m_lastSelectedItem.id = -1;
    bool found = false;
    if (type == Function) {
        if (m_context) {
            for (auto it = m_context->states.cbegin(); it != m_context->states.cend() && !found; ++it) {
                if (it->name == name) {
                    m_lastSelectedItem.id = it.key();
                    found = true;
                }
            }
        }
    } else if (type == FunctionGroup) {
        if (m_context) {
            for (auto it = m_context->stateGroups.cbegin(); it != m_context->stateGroups.cend() && !found; ++it) {
                if (it->name == name) {
                    m_lastSelectedItem.id = it.key();
                    found = true;
                }
            }
        }
    } else {
        const auto it = std::find_if(m_entries.cbegin(), m_entries.cend(),
            [&](const Entry& entry) { return entry.item.type == type && entry.item.text == name; });
        if (it != m_entries.cend()) {
            m_lastSelectedItem.id = it->item.id;
            found = true;
        }
    }
    if (!found)
        m_lastSelectedItem = Item();
    return found;
}

void Completer::updateStateNames()
{
    if (!m_stateNames || !m_context)
        return;
    std::vector<Entry> renewed;
    renewed.reserve(m_entries.size());
    bool changed = false;
    bool selectionChanged = false;
    int position = 0;
    for (const Entry& entry : m_entries) {
        Item item = entry.item;
        if (item.type == Function) {
            const QString name = m_stateNames->stateName(*m_context, item.id);
            if (name != item.text) {
                item.text = name;
                changed = true;
                if (m_lastSelectedItem.type == item.type && m_lastSelectedItem.id == item.id) {
                    m_lastSelectedItem.text = name;
                    selectionChanged = true;
                }
            }
        }
        renewed.emplace_back(item, position++);
    }
    if (!changed)
        return;
    m_entries = std::move(renewed);
    sortAndPublish();
    if (selectionChanged)
        emit selectedItemChanged();
}

void Completer::updateList()
{
    const QString pattern = m_lineEdit->text().toLower();
    if (!isEnabled() || (pattern.isEmpty() && m_mode != HistoryPopup)) {
        hide();
        return;
    }
    clear();
    int exactRow = -1;
    for (int i = 0; i < m_words.size(); ++i) {
        if (!m_words[i].contains(pattern))
            continue;
        if (count() >= historyRowLimit && m_mode == HistoryPopup)
            break;
        // A short pattern can match every name of a large trace: the list
        // keeps the first matches and, past them, only the exact one.
        const bool exact = m_words[i] == pattern;
        if (count() >= matchRowLimit && !exact)
            continue;
        const Item& entryItem = m_entries[static_cast<std::size_t>(i)].item;
        auto* row = new QListWidgetItem(entryItem.text, this);
        const QString category = categoryName(entryItem.type);
        row->setToolTip(category.isEmpty() ? entryItem.text : category + ": " + entryItem.text);
        if (entryItem.icon && entryItem.type != History)
            row->setIcon(*entryItem.icon);
        row->setData(Qt::UserRole, i);
        m_lastSelectedItem = entryItem;
        if (exact)
            exactRow = count() - 1;
        if (count() > matchRowLimit)
            break;
    }
    if (count() == 0) {
        hide();
        return;
    }
    if (count() == 1 && item(0)->text().toLower() == pattern) {
        hide();
        return;
    }
    m_lastSelectedItem.type = None;
    setCurrentRow(exactRow >= 0 ? exactRow : 0);

    const QMargins margins = contentsMargins();
    const int maxHeight = sizeHint().height();
    const QFontMetrics metrics(QApplication::font());
    const int textWidth = m_lineEdit->width() - margins.left() - margins.right();
    int h = margins.top() + margins.bottom();
    bool needsScrollBar = false;
    for (int row = 0; row < count(); ++row) {
        if (h > maxHeight) {
            h = maxHeight;
            needsScrollBar = true;
            break;
        }
        h += sizeHintForRow(row) + spacing();
        if (!needsScrollBar && metrics.horizontalAdvance(item(row)->text()) > textWidth)
            needsScrollBar = true;
    }
    viewport()->setMinimumHeight(h - margins.top() - margins.bottom());
    setHorizontalScrollBarPolicy(needsScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int s = needsScrollBar ? horizontalScrollBar()->sizeHint().height() : 0;
    const QPoint topLeft = m_lineEdit->mapToGlobal(QPoint(0, 0));
    const int w = m_lineEdit->width();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    if (topLeft.y() + m_lineEdit->height() + h + s > screenHeight)
        setGeometry(QRect(QPoint(topLeft.x(), topLeft.y() - h - s), QPoint(topLeft.x() + w - 1, topLeft.y() - 1)));
    else
        setGeometry(topLeft.x(), topLeft.y() + m_lineEdit->height(), w, h + s);
    show();
}

Completer::Item Completer::lastSelectedItem()
{
    return m_lastSelectedItem;
}

void Completer::itemDoubleClickedSlot(QListWidgetItem* row)
{
    if (!row)
        return;
    const int index = row->data(Qt::UserRole).toInt();
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    m_lastSelectedItem = m_entries[static_cast<std::size_t>(index)].item;
    m_lineEdit->clear();
    m_lineEdit->setText(row->text());
    hide();
    m_lineEdit->setFocus(Qt::OtherFocusReason);
    emit appliedItem();
}

void Completer::applyRow(int row)
{
    if (row >= 0 && row < count())
        itemDoubleClickedSlot(item(row));
}

bool Completer::pointerOverLineEditOrPopup() const
{
    return cursorOverTextArea(m_lineEdit) || geometry().contains(QCursor::pos());
}

bool Completer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_watchedAncestors.contains(watched)) {
        if ((type == QEvent::Move || type == QEvent::MouseButtonPress) && !pointerOverLineEditOrPopup())
            hide();
        return false;
    }
    if (isVisible() && type == QEvent::Resize) {
        if (watched != m_lineEdit)
            return false;
        hide();
    }
    if (type == QEvent::FocusOut && !pointerOverLineEditOrPopup())
        hide();
    if (watched == m_lineEdit && m_mode == HistoryPopup && (type == QEvent::FocusIn || type == QEvent::MouseButtonPress)
        && m_lineEdit->text().isEmpty()) {
        if (cursorOverTextArea(m_lineEdit))
            updateList();
        else
            hide();
    }
    if (type == QEvent::KeyPress && isVisible() && count() > 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key->accept();
            setFocus();
            return true;
        case Qt::Key_Escape:
            hide();
            return true;
        default:
            return false;
        }
    }
    if (type == QEvent::KeyRelease && isVisible() && count() > 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int current = currentRow();
        switch (key->key()) {
        case Qt::Key_Up:
            if (!hasFocus())
                setCurrentRow(current < 0 ? count() - 1 : current - 1);
            break;
        case Qt::Key_Down:
            if (!hasFocus())
                setCurrentRow(current < 0 ? 0 : (current + 1 < count() ? current + 1 : -1));
            break;
        case Qt::Key_Escape:
            m_lineEdit->clear();
            hide();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            applyRow(current < 0 ? 0 : current);
            break;
        default:
            break;
        }
        key->accept();
        m_lineEdit->setFocus();
        return true;
    }
    return QListWidget::eventFilter(watched, event);
}

bool Completer::hoverRow(int row)
{
    if (row == currentRow())
        return false;
    const QPoint position = QCursor::pos();
    if (position == m_lastCursorPos)
        return false;
    const int scrollValue = verticalScrollBar()->value();
    m_lastCursorPos = position;
    clearSelection();
    setCurrentRow(row);
    verticalScrollBar()->setValue(scrollValue);
    return true;
}

bool Completer::cursorOverTextArea(QLineEdit* lineEdit)
{
    const QRect area = lineEdit->rect().marginsRemoved(lineEdit->textMargins());
    return area.contains(lineEdit->mapFromGlobal(QCursor::pos()));
}

QString Completer::categoryName(int type)
{
    switch (type) {
    case Function:
        return tr("Function");
    case FunctionGroup:
        return tr("Function Group");
    case History:
        return tr("History");
    case SourceCodeLocation:
        return tr("Source Code Location");
    case SourceFile:
        return tr("Source File");
    default:
        return {};
    }
}
