// The search field: matching in its three modes with case and inversion,
// its placeholder, and the changes it announces.

#include "widgets/SearchField.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <vector>

namespace {

struct FieldState {
    SearchField::MatchMode mode;
    bool caseSensitive;
    bool invert;
    QString search;
};

void apply(SearchField& field, const FieldState& setup)
{
    field.reset();
    const QList<QToolButton*> buttons = field.findChildren<QToolButton*>();
    buttons[0]->setChecked(setup.caseSensitive);
    buttons[2]->setChecked(setup.invert);
    field.setMatchMode(setup.mode);
    field.lineEdit()->setText(setup.search);
}

TEST(SearchFieldTest, MatchesByModeCaseAndInversion)
{
    QWidget window;
    SearchField field(&window);
    struct Row {
        FieldState setup;
        QString text;
        bool matches;
    };
    const std::vector<Row> rows {
        { { SearchField::Substring, false, false, "" }, "anything", true },
        { { SearchField::Substring, false, true, "" }, "anything", false },
        { { SearchField::Substring, false, false, "mpi" }, "call MPI_Send", true },
        { { SearchField::Substring, true, false, "mpi" }, "call MPI_Send", false },
        { { SearchField::Substring, false, false, "a.c" }, "abc", false },
        { { SearchField::Wildcard, false, false, "MPI_*" }, "mpi_send", true },
        { { SearchField::Wildcard, true, false, "MPI_*" }, "mpi_send", false },
        { { SearchField::Wildcard, false, true, "MPI_*" }, "compute", true },
        { { SearchField::RegularExpression, false, false, "^rank [0-9]+$" }, "Rank 12", true },
        { { SearchField::RegularExpression, true, false, "^rank [0-9]+$" }, "Rank 12", false },
        // Lower-cased as a whole: \D acts as \d.
        { { SearchField::RegularExpression, false, false, "x\\D" }, "x1", true },
        { { SearchField::RegularExpression, false, false, "(" }, "(", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.setup.search + " on " + row.text).toStdString());
        apply(field, row.setup);
        EXPECT_EQ(field.matches(row.text), row.matches);
    }
}

TEST(SearchFieldTest, PlaceholderFollowsTheButtons)
{
    QWidget window;
    SearchField field(&window);
    const QString find = QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText);
    EXPECT_EQ(field.lineEdit()->placeholderText(), "Search case-insensitive string (" + find + ")");
    apply(field, { SearchField::Wildcard, true, true, "" });
    EXPECT_EQ(field.lineEdit()->placeholderText(), "Filter case-sensitive wildcard expression (" + find + ")");
}

// Every change is announced, and a pattern compiled before a change is not
// used after it.
TEST(SearchFieldTest, ChangesAreAnnouncedAndDropTheCompiledPattern)
{
    QWidget window;
    SearchField field(&window);
    int changes = 0;
    QObject::connect(&field, &SearchField::changed, [&] { ++changes; });
    field.setMatchMode(SearchField::RegularExpression);
    EXPECT_EQ(changes, 1);
    field.lineEdit()->setText("Rank");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(field.matches("rank 1"));
    field.findChildren<QToolButton*>()[0]->setChecked(true);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(field.matches("rank 1"));
    field.findChildren<QToolButton*>()[2]->setChecked(true);
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(field.matches("rank 1"));
}

// Each kind of icon follows the palette; the mode button keeps the mode's.
TEST(SearchFieldTest, IconsFollowThePalette)
{
    QWidget window;
    SearchField field(&window);
    const QList<QToolButton*> buttons = field.findChildren<QToolButton*>();
    const auto expectIcons = [&](bool dark, SearchField::IconKind mode) {
        EXPECT_EQ(buttons[0]->icon().cacheKey(), SearchField::icon(SearchField::CaseSensitiveIcon, dark).cacheKey());
        EXPECT_EQ(buttons[1]->icon().cacheKey(), SearchField::icon(mode, dark).cacheKey());
        EXPECT_EQ(buttons[2]->icon().cacheKey(), SearchField::icon(SearchField::InvertIcon, dark).cacheKey());
        const QList<QAction*> actions = buttons[1]->menu()->actions();
        ASSERT_EQ(actions.size(), 3);
        EXPECT_EQ(actions[0]->icon().cacheKey(), SearchField::icon(SearchField::SubstringIcon, dark).cacheKey());
        EXPECT_EQ(actions[1]->icon().cacheKey(), SearchField::icon(SearchField::WildcardIcon, dark).cacheKey());
        EXPECT_EQ(
            actions[2]->icon().cacheKey(), SearchField::icon(SearchField::RegularExpressionIcon, dark).cacheKey());
    };
    expectIcons(false, SearchField::SubstringIcon);

    // Choosing a mode from the menu shows its icon. The button reports the
    // choices of its open menu; here the choice is reported directly.
    QAction* wildcard = buttons[1]->menu()->actions()[1];
    wildcard->trigger();
    emit buttons[1]->triggered(wildcard);
    EXPECT_EQ(field.matchMode(), SearchField::Wildcard);
    expectIcons(false, SearchField::WildcardIcon);

    QPalette dark = window.palette();
    dark.setColor(QPalette::Base, QColor(17, 17, 17));
    window.setPalette(dark);
    expectIcons(true, SearchField::WildcardIcon);
    EXPECT_EQ(field.matchMode(), SearchField::Wildcard);

    window.setPalette(QPalette(Qt::white));
    expectIcons(false, SearchField::WildcardIcon);
    EXPECT_FALSE(SearchField::icon(SearchField::RegularExpressionIcon, true).isNull());
}

// A mode outside the three is a programming error, reported as such.
TEST(SearchFieldTest, UnknownModeIsALogicError)
{
    QWidget window;
    SearchField field(&window);
    try {
        field.setMatchMode(static_cast<SearchField::MatchMode>(7));
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Unknown match mode: 7");
    }
    try {
        field.matches("x");
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Probably unknown match mode! 7");
    }
}

} // namespace
