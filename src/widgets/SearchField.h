#pragma once

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

#include <memory>

class FilterPatternRegEx;

// The search line that lists and trees place by their items: a line edit
// with buttons for case sensitivity, the match mode (substring, wildcard,
// regular expression) and inversion. The owner connects to changed() and
// asks matches() for every item it shows; the field never sees the items.
class SearchField : public QWidget {
    Q_OBJECT

public:
    enum MatchMode { Substring = 0, Wildcard = 1, RegularExpression = 2 };
    enum IconKind { CaseSensitiveIcon, InvertIcon, SubstringIcon, WildcardIcon, RegularExpressionIcon };

    // The parent also owns the Find shortcut that focuses the field.
    explicit SearchField(QWidget* parent);
    ~SearchField() override;

    bool matches(const QString& text);
    // Empty text, case-insensitive, not inverted, substring mode.
    void reset();

    QLineEdit* lineEdit() const { return m_lineEdit; }
    MatchMode matchMode() const { return m_matchMode; }
    void setMatchMode(MatchMode mode);

    // The shared icons, black for a light palette and white for a dark one.
    static QIcon icon(IconKind kind, bool dark);

signals:
    void changed();

protected:
    bool event(QEvent* event) override;

private:
    const FilterPatternRegEx& pattern();
    void updatePlaceholderText();
    // Black or white icons for the palette; the mode button shows the mode's.
    void updateIcons();
    QAction* actionOf(MatchMode mode) const;

    QPointer<QLineEdit> m_lineEdit;
    QPointer<QShortcut> m_findShortcut;
    QPointer<QToolButton> m_caseSensitiveButton;
    QPointer<QToolButton> m_matchModeButton;
    QPointer<QToolButton> m_invertButton;
    QPointer<QAction> m_substringAction;
    QPointer<QAction> m_wildcardAction;
    QPointer<QAction> m_regularExpressionAction;
    MatchMode m_matchMode = Substring;
    // Compiled on first use, dropped on every change.
    std::unique_ptr<FilterPatternRegEx> m_pattern;
};
