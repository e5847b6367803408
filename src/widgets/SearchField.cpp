#include "widgets/SearchField.h"

#include "utils/FilterPatternRegEx.h"
#include "utils/FilterPatternWildcard.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

SearchField::SearchField(QWidget* parent)
    : QWidget(parent)
    , m_lineEdit(new QLineEdit(this))
    , m_findShortcut(new QShortcut(QKeySequence::Find, parent ? parent : this))
    , m_caseSensitiveButton(new QToolButton(this))
    , m_matchModeButton(new QToolButton(this))
    , m_invertButton(new QToolButton(this))
    , m_substringAction(new QAction(tr("Substring"), this))
    , m_wildcardAction(new QAction(tr("Wildcard"), this))
    , m_regularExpressionAction(new QAction(tr("Regular Expression"), this))
{
    m_findShortcut->setContext(Qt::WindowShortcut);

    m_caseSensitiveButton->setAutoRaise(true);
    m_caseSensitiveButton->setCheckable(true);
    m_caseSensitiveButton->setText(QStringLiteral("Aa"));
    m_caseSensitiveButton->setToolTip(tr("Case-sensitive"));
    connect(m_caseSensitiveButton, &QToolButton::toggled, this, &SearchField::updatePlaceholderText);

    m_invertButton->setAutoRaise(true);
    m_invertButton->setCheckable(true);
    m_invertButton->setText(QStringLiteral("!"));
    m_invertButton->setToolTip(tr("Invert matching"));
    connect(m_invertButton, &QToolButton::toggled, this, &SearchField::updatePlaceholderText);

    m_matchModeButton->setAutoRaise(true);
    m_matchModeButton->setPopupMode(QToolButton::InstantPopup);
    m_matchModeButton->setToolTip(tr("Match mode"));
    auto* menu = new QMenu(this);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const int modes[] = { Substring, Wildcard, RegularExpression };
    int next = 0;
    for (QAction* action : { m_substringAction.data(), m_wildcardAction.data(), m_regularExpressionAction.data() }) {
        action->setData(modes[next++]);
        action->setCheckable(true);
        group->addAction(action);
        menu->addAction(action);
    }
    m_matchModeButton->setMenu(menu);
    connect(m_matchModeButton, &QToolButton::triggered, this,
        [this](QAction* action) { setMatchMode(static_cast<MatchMode>(action->data().toInt())); });

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_caseSensitiveButton);
    layout->addWidget(m_matchModeButton);
    layout->addWidget(m_invertButton);

    auto* clear = new QShortcut(QKeySequence::Cancel, this);
    clear->setContext(Qt::WidgetWithChildrenShortcut);
    connect(clear, &QShortcut::activated, m_lineEdit, &QLineEdit::clear);
    connect(m_findShortcut, &QShortcut::activated, this, [this] { m_lineEdit->setFocus(Qt::ShortcutFocusReason); });

    // First, so that the stale pattern is gone before an owner asks.
    connect(this, &SearchField::changed, this, [this] { m_pattern.reset(); });
    connect(m_lineEdit, &QLineEdit::textChanged, this, &SearchField::changed);
    reset();
    updatePlaceholderText();
}

SearchField::~SearchField() = default;

QAction* SearchField::actionOf(MatchMode mode) const
{
    switch (mode) {
    case Wildcard:
        return m_wildcardAction;
    case RegularExpression:
        return m_regularExpressionAction;
    default:
        return m_substringAction;
    }
}

void SearchField::setMatchMode(MatchMode mode)
{
    m_matchMode = mode;
    QAction* action = actionOf(mode);
    action->setChecked(true);
    m_matchModeButton->setText(action->text());
    updatePlaceholderText();
}

void SearchField::reset()
{
    m_lineEdit->clear();
    m_caseSensitiveButton->setChecked(false);
    m_invertButton->setChecked(false);
    setMatchMode(Substring);
}

bool SearchField::matches(const QString& text)
{
    const bool caseSensitive = m_caseSensitiveButton->isChecked();
    bool found = false;
    if (m_matchMode == Substring)
        found = text.contains(m_lineEdit->text(), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    else
        found = pattern().matches(caseSensitive ? text : text.toLower());
    return m_invertButton->isChecked() ? !found : found;
}

const FilterPatternRegEx& SearchField::pattern()
{
    if (!m_pattern) {
        const QString text = m_caseSensitiveButton->isChecked() ? m_lineEdit->text() : m_lineEdit->text().toLower();
        if (m_matchMode == Wildcard)
            m_pattern = std::make_unique<FilterPatternWildcard>(text);
        else
            m_pattern = std::make_unique<FilterPatternRegEx>(text);
    }
    return *m_pattern;
}

void SearchField::updatePlaceholderText()
{
    const QString mode = m_matchMode == Wildcard ? tr("wildcard expression")
        : m_matchMode == RegularExpression       ? tr("regular expression")
                                                 : tr("string");
    const QString verb = m_invertButton->isChecked() ? tr("Filter") : tr("Search");
    const QString caseText = m_caseSensitiveButton->isChecked() ? tr("case-sensitive") : tr("case-insensitive");
    m_lineEdit->setPlaceholderText(
        tr("%1 %2 %3 (%4)").arg(verb, caseText, mode, m_findShortcut->key().toString(QKeySequence::NativeText)));
    emit changed();
}
