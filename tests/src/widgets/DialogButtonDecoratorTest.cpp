// The dialog button frame: which buttons it shows and how, the signals and
// results of each button, Enter, and the layout around the content widget.

#include "widgets/DialogButtonDecorator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include <vector>

namespace {

using Buttons = QDialogButtonBox::StandardButtons;

// Records the decorator's own signals and the dialog's in the order they come.
struct SignalLog {
    explicit SignalLog(DialogButtonDecorator& dialog)
    {
        QObject::connect(&dialog, &DialogButtonDecorator::okButtonPressed, [this] { names.push_back("ok"); });
        QObject::connect(&dialog, &DialogButtonDecorator::cancelButtonPressed, [this] { names.push_back("cancel"); });
        QObject::connect(&dialog, &DialogButtonDecorator::applyButtonPressed, [this] { names.push_back("apply"); });
        QObject::connect(&dialog, &QDialog::accepted, [this] { names.push_back("accepted"); });
        QObject::connect(&dialog, &QDialog::rejected, [this] { names.push_back("rejected"); });
        QObject::connect(&dialog, &QDialog::finished, [this](int) { names.push_back("finished"); });
    }
    std::vector<std::string> names;
};

QWidget* makeContent(const QString& title)
{
    auto* content = new QWidget;
    content->setWindowTitle(title);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(7, 8, 9, 10);
    layout->addWidget(new QLabel("Value:"));
    return content;
}

TEST(DialogButtonDecoratorTest, ButtonsAndTheirDefaults)
{
    struct Row {
        const char* name;
        Buttons buttons;
        std::vector<QDialogButtonBox::StandardButton> shown;
        std::vector<QDialogButtonBox::StandardButton> defaults;
    };
    using B = QDialogButtonBox;
    const std::vector<Row> rows {
        { "ok cancel", B::Ok | B::Cancel, { B::Ok, B::Cancel }, { B::Ok } },
        { "ok apply cancel", B::Ok | B::Apply | B::Cancel, { B::Ok, B::Apply, B::Cancel }, { B::Ok } },
        { "close", B::Close, { B::Close }, { B::Close } },
        { "cancel only", B::Cancel, { B::Cancel }, {} },
        { "help save", B::Help | B::Save, { B::Help, B::Save }, {} },
        { "none", B::NoButton, {}, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DialogButtonDecorator dialog(makeContent("T"), nullptr, row.buttons);
        QDialogButtonBox* box = dialog.buttonBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->orientation(), Qt::Horizontal);
        EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(row.shown.size()));
        for (QDialogButtonBox::StandardButton which : row.shown) {
            QPushButton* button = box->button(which);
            ASSERT_NE(button, nullptr);
            const bool isDefault = std::find(row.defaults.begin(), row.defaults.end(), which) != row.defaults.end();
            if (which == B::Ok || which == B::Close || which == B::Cancel) {
                EXPECT_EQ(button->isDefault(), isDefault);
                EXPECT_EQ(button->autoDefault(), isDefault);
            }
        }
        if (QPushButton* apply = box->button(B::Apply)) {
            EXPECT_EQ(apply->text(), "&Apply");
        }
    }
}

TEST(DialogButtonDecoratorTest, ClicksEmitAndEndTheDialog)
{
    struct Row {
        const char* name;
        QDialogButtonBox::StandardButton clicked;
        std::vector<std::string> signalNames;
        bool staysVisible;
        int result;
    };
    using B = QDialogButtonBox;
    const std::vector<Row> rows {
        { "ok", B::Ok, { "ok", "accepted", "finished" }, false, QDialog::Accepted },
        { "cancel", B::Cancel, { "cancel", "rejected", "finished" }, false, QDialog::Rejected },
        { "apply", B::Apply, { "apply", "accepted" }, true, QDialog::Rejected },
        { "close", B::Close, { "rejected", "finished" }, false, QDialog::Rejected },
        { "help", B::Help, {}, true, QDialog::Rejected },
        { "save", B::Save, {}, true, QDialog::Rejected },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DialogButtonDecorator dialog(
            makeContent("T"), nullptr, B::Ok | B::Apply | B::Cancel | B::Close | B::Help | B::Save);
        SignalLog log(dialog);
        dialog.show();
        QTest::mouseClick(dialog.buttonBox()->button(row.clicked), Qt::LeftButton);
        EXPECT_EQ(log.names, row.signalNames);
        EXPECT_EQ(dialog.isVisible(), row.staysVisible);
        EXPECT_EQ(dialog.result(), row.result);
    }
}

TEST(DialogButtonDecoratorTest, ApplyTwiceKeepsTheDialogOpen)
{
    DialogButtonDecorator dialog(makeContent("T"), nullptr, QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    SignalLog log(dialog);
    dialog.show();
    QPushButton* apply = dialog.buttonBox()->button(QDialogButtonBox::Apply);
    QTest::mouseClick(apply, Qt::LeftButton);
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(log.names, (std::vector<std::string> { "apply", "accepted", "apply", "accepted" }));
    EXPECT_TRUE(dialog.isVisible());
}

TEST(DialogButtonDecoratorTest, EnterTriggersOk)
{
    DialogButtonDecorator dialog(makeContent("T"), nullptr, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    SignalLog log(dialog);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(log.names, (std::vector<std::string> { "ok", "accepted", "finished" }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// Gives the button box's "Apply" another text, as a translation would.
class ApplyTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(context);
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        return QString::fromLatin1(sourceText) == "Apply" ? QString("Anwenden") : QString();
    }
    bool isEmpty() const override { return false; }
};

TEST(DialogButtonDecoratorTest, TranslatedApplyTextIsKept)
{
    ApplyTranslator translator;
    QCoreApplication::installTranslator(&translator);
    DialogButtonDecorator dialog(makeContent("T"), nullptr, QDialogButtonBox::Apply);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(dialog.buttonBox()->button(QDialogButtonBox::Apply)->text(), "Anwenden");
}

TEST(DialogButtonDecoratorTest, FramesTheContent)
{
    struct Row {
        const char* name;
        bool withLayout;
        QString title;
    };
    const std::vector<Row> rows {
        { "layout and title", true, "Custom Title" },
        { "no layout", false, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget parent;
        QWidget* content = row.withLayout ? makeContent(row.title) : new QWidget;
        content->setWindowTitle(row.title);
        auto* dialog = new DialogButtonDecorator(content, &parent, QDialogButtonBox::Ok);
        EXPECT_EQ(dialog->parent(), &parent);
        EXPECT_EQ(dialog->content(), content);
        EXPECT_EQ(content->parent(), dialog);
        EXPECT_EQ(dialog->windowTitle(), row.title);
        EXPECT_EQ(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        if (row.withLayout) {
            EXPECT_EQ(content->layout()->contentsMargins(), QMargins());
        }
        auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout());
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(layout->count(), 2);
        EXPECT_EQ(layout->itemAt(0)->widget(), content);
        EXPECT_EQ(layout->itemAt(1)->widget(), dialog->buttonBox());
    }
}

TEST(DialogButtonDecoratorTest, MissingContentGetsAnEmptyWidget)
{
    DialogButtonDecorator dialog(nullptr, nullptr, QDialogButtonBox::Ok);
    ASSERT_NE(dialog.content(), nullptr);
    EXPECT_EQ(dialog.layout()->itemAt(0)->widget(), dialog.content());
    SignalLog log(dialog);
    dialog.show();
    QTest::mouseClick(dialog.buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(log.names, (std::vector<std::string> { "ok", "accepted", "finished" }));
}

} // namespace
