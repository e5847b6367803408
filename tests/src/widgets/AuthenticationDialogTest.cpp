// The authentication dialog: OK follows both fields, accepting returns the
// typed values, cancelling keeps the given ones, the password is not echoed.

#include "widgets/AuthenticationDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

struct DialogParts {
    explicit DialogParts(AuthenticationDialog& dialog)
    {
        const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
        user = edits.at(0);
        password = edits.at(1);
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ok = box->button(QDialogButtonBox::Ok);
        cancel = box->button(QDialogButtonBox::Cancel);
    }
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

TEST(AuthenticationDialogTest, OkFollowsBothFields)
{
    AuthenticationDialog dialog;
    DialogParts parts(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Server Authentication");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(parts.password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(parts.ok->isEnabled());

    struct Row {
        QString user;
        QString password;
        bool enabled;
    };
    const std::vector<Row> rows {
        { "alice", "", false },
        { "", "secret", false },
        { "alice", "secret", true },
        { " ", " ", true },
        { "alice", "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.user + "/" + row.password).toStdString());
        parts.user->setText(row.user);
        parts.password->setText(row.password);
        EXPECT_EQ(parts.ok->isEnabled(), row.enabled);
    }
}

TEST(AuthenticationDialogTest, AcceptReturnsTypedValuesAndCancelKeepsGivenOnes)
{
    struct Row {
        const char* name;
        bool accept;
        int result;
        QString user;
        QString password;
    };
    const std::vector<Row> rows {
        { "accepted", true, QDialog::Accepted, "bob", "typed secret" },
        { "cancelled", false, QDialog::Rejected, "alice", "given secret" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AuthenticationDialog dialog;
        DialogParts parts(dialog);
        dialog.setUser("alice");
        dialog.setPassword("given secret");
        EXPECT_TRUE(parts.ok->isEnabled());
        QTimer::singleShot(0, &dialog, [&] {
            parts.user->setText("bob");
            parts.password->setText("typed secret");
            QTest::mouseClick(row.accept ? parts.ok : parts.cancel, Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), row.result);
        EXPECT_EQ(dialog.user(), row.user);
        EXPECT_EQ(dialog.password(), row.password);
        // The shown text never contains the password.
        EXPECT_FALSE(parts.password->displayText().contains("secret"));
    }
}

} // namespace
