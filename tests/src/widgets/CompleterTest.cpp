// The completion popup: natural order, filtering as typed, the chosen entry,
// keyboard navigation, the history mode and renamed functions.

#include "widgets/Completer.h"
#include "query/context/ContextData.h"
#include "settings/StateAppearanceSettings.h"
#include "settings/StateNameSettings.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

QStringList rowTexts(const Completer& completer)
{
    QStringList texts;
    for (int row = 0; row < completer.count(); ++row)
        texts.append(completer.item(row)->text());
    return texts;
}

QList<Completer::Item> items(const QStringList& texts, int type)
{
    QList<Completer::Item> result;
    int id = 0;
    for (const QString& text : texts)
        result.append({ text, type, id++, nullptr });
    return result;
}

struct CompleterFixture {
    CompleterFixture(int mode)
    {
        auto* layout = new QVBoxLayout(&window);
        lineEdit = new QLineEdit(&window);
        layout->addWidget(lineEdit);
        window.resize(300, 80);
        window.move(50, 50);
        completer = new Completer(lineEdit, mode);
        window.show();
    }
    void type(const QString& text)
    {
        lineEdit->setText(text);
        completer->updateList();
    }
    QWidget window;
    QLineEdit* lineEdit = nullptr;
    Completer* completer = nullptr;
};

TEST(CompleterPopupTest, ListsMatchesInNaturalOrder)
{
    CompleterFixture fixture(Completer::FilterPopup);
    QSignalSpy words(fixture.completer, &Completer::updatedWordList);
    fixture.completer->setItems(
        items({ "rank 10", "rank 2", "Rank 1", "f10a", "fa", "a07", "a7", "x1.25", "x1.5" }, Completer::Function));
    ASSERT_EQ(words.count(), 1);
    EXPECT_EQ(words.at(0).at(0).toStringList(),
        QStringList({ "rank 1", "a07", "a7", "f10a", "fa", "rank 2", "rank 10", "x1.5", "x1.25" }));

    struct Row {
        QString typed;
        QStringList listed;
        bool visible;
    };
    const std::vector<Row> rows {
        { "", {}, false },
        { "RANK", { "Rank 1", "rank 2", "rank 10" }, true },
        { "a", { "Rank 1", "a07", "a7", "f10a", "fa", "rank 2", "rank 10" }, true },
        { "x1.", { "x1.5", "x1.25" }, true },
        { "zzz", {}, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        fixture.type(row.typed);
        EXPECT_EQ(fixture.completer->isVisible(), row.visible);
        if (row.visible) {
            EXPECT_EQ(rowTexts(*fixture.completer), row.listed);
        }
    }
}

TEST(CompleterPopupTest, ExactMatchesChooseTheEntry)
{
    CompleterFixture fixture(Completer::FilterPopup);
    fixture.completer->setItems(items({ "MPI_Send", "MPI_Sendrecv", "compute" }, Completer::Function));

    fixture.type("mpi_send");
    EXPECT_TRUE(fixture.completer->isVisible());
    EXPECT_EQ(fixture.completer->currentRow(), 0);
    EXPECT_EQ(fixture.completer->lastSelectedItem().type, Completer::None);

    fixture.type("sendrecv");
    EXPECT_EQ(fixture.completer->currentRow(), 0);
    fixture.type("COMPUTE");
    EXPECT_FALSE(fixture.completer->isVisible());
    Completer::Item chosen = fixture.completer->lastSelectedItem();
    EXPECT_EQ(chosen.text, "compute");
    EXPECT_EQ(chosen.type, Completer::Function);
    EXPECT_EQ(chosen.id, 2);

    // Nothing matching keeps the previous choice.
    fixture.type("nothing");
    EXPECT_EQ(fixture.completer->lastSelectedItem().id, 2);

    EXPECT_TRUE(fixture.completer->selectEntry(Completer::Function, "MPI_Send") == false);
    EXPECT_EQ(fixture.completer->lastSelectedItem().type, Completer::None);
    fixture.completer->setItems(items({ "old expression" }, Completer::History));
    EXPECT_TRUE(fixture.completer->selectEntry(Completer::History, "old expression"));
    EXPECT_EQ(fixture.completer->lastSelectedItem().type, Completer::History);
    EXPECT_EQ(Completer::categoryName(Completer::FunctionGroup), "Function Group");
    EXPECT_TRUE(Completer::categoryName(9).isEmpty());
}

TEST(CompleterPopupTest, AShortPatternListsTheFirstThousandMatchesAndTheExactOne)
{
    CompleterFixture fixture(Completer::FilterPopup);
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names.append(QStringLiteral("a_z_%1").arg(i));
    names.append(QStringLiteral("z"));
    fixture.completer->setItems(items(names, Completer::Function));

    fixture.type("a_z");
    EXPECT_EQ(fixture.completer->count(), 1000);
    EXPECT_EQ(fixture.completer->item(999)->text(), "a_z_999");
    // The exact name sorts after every other match and is still offered, current.
    fixture.type("z");
    EXPECT_EQ(fixture.completer->count(), 1001);
    EXPECT_EQ(fixture.completer->currentItem()->text(), "z");
}

TEST(CompleterPopupTest, KeyboardMovesAndApplies)
{
    CompleterFixture fixture(Completer::FilterPopup);
    fixture.completer->setItems(items({ "rank 1", "rank 2", "rank 3" }, Completer::Function));
    QSignalSpy applied(fixture.completer, &Completer::appliedItem);
    fixture.type("rank");
    ASSERT_TRUE(fixture.completer->isVisible());

    struct Step {
        Qt::Key key;
        int currentRow;
    };
    const std::vector<Step> steps { { Qt::Key_Up, -1 }, { Qt::Key_Up, 2 }, { Qt::Key_Down, -1 }, { Qt::Key_Down, 0 },
        { Qt::Key_Down, 1 } };
    for (const Step& step : steps) {
        QTest::keyPress(fixture.lineEdit, step.key);
        QTest::keyRelease(fixture.lineEdit, step.key);
        EXPECT_EQ(fixture.completer->currentRow(), step.currentRow);
    }
    fixture.completer->setCurrentRow(-1);
    QTest::keyRelease(fixture.lineEdit, Qt::Key_Return);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(fixture.lineEdit->text(), "rank 1");
    EXPECT_FALSE(fixture.completer->isVisible());
    EXPECT_EQ(fixture.completer->lastSelectedItem().id, 0);

    // Escape hides the popup and never reaches the line edit.
    fixture.type("rank");
    ASSERT_TRUE(fixture.completer->isVisible());
    QTest::keyPress(fixture.lineEdit, Qt::Key_Escape);
    EXPECT_FALSE(fixture.completer->isVisible());
    EXPECT_EQ(fixture.lineEdit->text(), "rank");
}

TEST(CompleterPopupTest, HistoryKeepsOrderAndListsTen)
{
    CompleterFixture fixture(Completer::HistoryPopup);
    QStringList history;
    for (int i = 25; i > 0; --i)
        history.append(QString("expression %1").arg(i));
    fixture.completer->setItems(items(history, Completer::History));
    fixture.type("");
    ASSERT_TRUE(fixture.completer->isVisible());
    EXPECT_EQ(rowTexts(*fixture.completer), history.mid(0, 10));
    EXPECT_TRUE(fixture.completer->item(0)->icon().isNull());
    EXPECT_EQ(fixture.completer->item(0)->toolTip(), "History: expression 25");
}

TEST(CompleterPopupTest, FunctionsOfTheContextAndTheirNewNames)
{
    ContextData context;
    context.states.insert(1, { "main", "main", "", -1, -1 });
    context.states.insert(2, { "rank 10", "rank 10", "", -1, -1 });
    context.states.insert(3, { "rank 2", "rank 2", "", -1, -1 });
    context.stateGroups.insert(7, { "MPI", { 2 } });
    context.stateGroups.insert(8, { "Empty", {} });
    StateAppearanceSettings appearance;
    StateNameSettings names;
    names.setContext(&context);
    QLineEdit lineEdit;
    auto* completer = new Completer(&lineEdit, &context, &appearance, &names, Completer::FilterPopup);
    QSignalSpy words(completer, &Completer::updatedWordList);
    QSignalSpy selection(completer, &Completer::selectedItemChanged);

    completer->setWords({});
    EXPECT_EQ(words.last().at(0).toStringList(), QStringList({ "main", "rank 2", "rank 10" }));
    completer->setWords({ 2 });
    EXPECT_EQ(words.last().at(0).toStringList(), QStringList({ "rank 10" }));
    // Case-sensitive: "MPI" comes before "main".
    completer->setColoredWords({});
    EXPECT_EQ(words.last().at(0).toStringList(), QStringList({ "mpi", "main", "rank 2", "rank 10" }));

    EXPECT_TRUE(completer->selectEntry(Completer::Function, "rank 10"));
    EXPECT_EQ(completer->lastSelectedItem().id, 2);
    const int before = words.count();
    names.setStateName(context, 2, "rank 10", true);
    EXPECT_EQ(words.count(), before);
    names.setStateName(context, 2, "aaa", true);
    EXPECT_EQ(words.last().at(0).toStringList(), QStringList({ "mpi", "aaa", "main", "rank 2" }));
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(completer->lastSelectedItem().text, "aaa");
    // A user's own name is not a trace name.
    EXPECT_FALSE(completer->selectEntry(Completer::Function, "aaa"));
}

} // namespace
