#include "widgets/SearchField.h"

#include "utils/Colors.h"
#include "utils/FilterPatternRegEx.h"
#include "utils/FilterPatternWildcard.h"
#include "utils/QtVariantConversion.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

#include <array>
#include <stdexcept>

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
        [this](QAction* action) { setMatchMode(static_cast<MatchMode>(utils::fromVariant<int>(action->data()))); });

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
    updateIcons();
}

QIcon SearchField::icon(IconKind kind, bool dark)
{
    static const std::array<std::array<QIcon, 2>, 5> icons = [] {
        std::array<std::array<QIcon, 2>, 5> made;
        const char* names[] = { "case_sensitive", "invert", "fixed_string", "wildcard", "regex" };
        for (std::size_t i = 0; i < made.size(); ++i) {
            const QString base = QStringLiteral(":/icons/misc-gui/") + QLatin1String(names[i]);
            made[i] = { QIcon(base + QStringLiteral("_black.svg")), QIcon(base + QStringLiteral("_white.svg")) };
        }
        return made;
    }();
    return icons.at(static_cast<std::size_t>(kind))[dark ? 1 : 0];
}

bool SearchField::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    return QWidget::event(event);
}

void SearchField::updateIcons()
{
    const bool dark = utils::darkMode(this);
    m_caseSensitiveButton->setIcon(icon(CaseSensitiveIcon, dark));
    m_invertButton->setIcon(icon(InvertIcon, dark));
    m_substringAction->setIcon(icon(SubstringIcon, dark));
    m_wildcardAction->setIcon(icon(WildcardIcon, dark));
    m_regularExpressionAction->setIcon(icon(RegularExpressionIcon, dark));
    for (QAction* action : { m_substringAction.data(), m_wildcardAction.data(), m_regularExpressionAction.data() }) {
        if (action->isChecked()) {
            m_matchModeButton->setIcon(action->icon());
            break;
        }
    }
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
    updateIcons();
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
        switch (m_matchMode) {
        case Wildcard:
            m_pattern = std::make_unique<FilterPatternWildcard>(text);
            break;
        case RegularExpression:
            m_pattern = std::make_unique<FilterPatternRegEx>(text);
            break;
        case Substring:
            throw std::logic_error("Must not be called for fixed string!");
        default:
            throw std::logic_error("Probably unknown match mode! " + std::to_string(m_matchMode));
        }
    }
    return *m_pattern;
}

void SearchField::updatePlaceholderText()
{
    QString mode;
    switch (m_matchMode) {
    case Substring:
        mode = tr("string");
        break;
    case Wildcard:
        mode = tr("wildcard expression");
        break;
    case RegularExpression:
        mode = tr("regular expression");
        break;
    default:
        throw std::logic_error("Unknown match mode: " + std::to_string(m_matchMode));
    }
    const QString verb = m_invertButton->isChecked() ? tr("Filter") : tr("Search");
    const QString caseText = m_caseSensitiveButton->isChecked() ? tr("case-sensitive") : tr("case-insensitive");
    m_lineEdit->setPlaceholderText(
        tr("%1 %2 %3 (%4)").arg(verb, caseText, mode, m_findShortcut->key().toString(QKeySequence::NativeText)));
    emit changed();
}
