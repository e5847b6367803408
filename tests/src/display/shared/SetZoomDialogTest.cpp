// The zoom dialog on a trace opened on the internal server: typed ranges in
// any unit become one undoable zoom step per Apply, unreadable or
// out-of-range input is refused, and the offset row moves a compared trace
// only when it was edited.

#include "ServerTraceFixture.h"

#include "display/shared/SetZoomDialog.h"
#include "display/shared/SetZoomWidget.h"

#include "settings/GeneralSettings.h"
#include "shared/trace/TraceUndo.h"
#include "widgets/TimeEditWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

using displaytest::ServerTraceFixture;

struct Typed {
    const char* text;
    const char* unit;
};

void type(TimeEditWidget* field, const Typed& typed)
{
    const int unit = field->unitBox()->findText(QString::fromLatin1(typed.unit));
    ASSERT_GE(unit, 0) << typed.unit;
    field->unitBox()->setCurrentIndex(unit);
    field->lineEdit()->setText(QString::fromLatin1(typed.text));
}

QPushButton* button(const SetZoomDialog& dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.buttonBox()->button(which);
}

// What the time axis does with the typed range.
void applyAsCaller(SetZoomDialog& dialog, TraceDb* trace)
{
    QObject::connect(dialog.zoomWidget(), &SetZoomWidget::applyZoom, &dialog,
        [trace](double min, double max) { applyHorizontalZoom(trace, true, min, max); });
}

class SetZoomDialogTest : public ServerTraceFixture {
protected:
    void SetUp() override
    {
        ServerTraceFixture::SetUp();
        if (HasFatalFailure())
            return;
        trace->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
        trace->impl()->setZoom(1'000.0, 2'000.0);
    }
};

TEST_F(SetZoomDialogTest, TypedRangesZoomInOneUndoStepOrAreRefused)
{
    const struct {
        const char* what;
        Typed from;
        Typed to;
        std::optional<TimeRange> expected;
    } rows[] = {
        { "ticks", { "2000", "Ticks" }, { "3000", "Ticks" }, TimeRange { 2'000, 3'000 } },
        { "mixed units", { "2", "Microseconds" }, { "4500", "Nanoseconds" }, TimeRange { 2'000, 4'500 } },
        { "seconds and ms", { "0.000005", "Seconds" }, { "0.007", "Milliseconds" }, TimeRange { 5'000, 7'000 } },
        { "reversed", { "8000", "Ticks" }, { "1000", "Ticks" }, TimeRange { 1'000, 8'000 } },
        { "both empty", { "", "Ticks" }, { "", "Ticks" }, TimeRange { 0, 10'000 } },
        { "empty from", { "", "Ticks" }, { "5000", "Ticks" }, TimeRange { 0, 5'000 } },
        { "whole trace", { "0", "Ticks" }, { "10000", "Ticks" }, TimeRange { 0, 10'000 } },
        { "before the trace", { "-5", "Ticks" }, { "3000", "Ticks" }, std::nullopt },
        { "after the trace", { "20", "Microseconds" }, { "3000", "Ticks" }, std::nullopt },
        { "garbage", { "soon", "Ticks" }, { "3000", "Ticks" }, std::nullopt },
        { "huge", { "1e400", "Ticks" }, { "3000", "Ticks" }, std::nullopt },
        { "not a number", { "2000", "Ticks" }, { "nan", "Ticks" }, std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        trace->impl()->setZoom(1'000.0, 2'000.0);
        stack.clear();
        SetZoomDialog dialog(trace.get(), nullptr, false);
        applyAsCaller(dialog, trace.get());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Zoom"));
        EXPECT_EQ(dialog.zoomWidget()->offsetField(), nullptr);
        type(dialog.zoomWidget()->beginField(), row.from);
        type(dialog.zoomWidget()->endField(), row.to);

        EXPECT_EQ(button(dialog, QDialogButtonBox::Apply)->isEnabled(), row.expected.has_value());
        EXPECT_EQ(button(dialog, QDialogButtonBox::Ok)->isEnabled(), row.expected.has_value());
        // Also a direct call refuses what the buttons refuse.
        dialog.zoomWidget()->applySlot();
        if (row.expected) {
            EXPECT_EQ(zoom(), *row.expected);
            ASSERT_EQ(stack.count(), 1);
            EXPECT_EQ(stack.text(0), QStringLiteral("Horizontal Timeline Zoom"));
            stack.undo();
            EXPECT_EQ(zoom(), (TimeRange { 1'000, 2'000 }));
        } else {
            EXPECT_EQ(zoom(), (TimeRange { 1'000, 2'000 }));
            EXPECT_EQ(stack.count(), 0);
        }
    }
}

TEST_F(SetZoomDialogTest, EachApplyIsOneStepAndTheDialogStaysOpenUntilCancel)
{
    SetZoomDialog dialog(trace.get(), nullptr, false);
    applyAsCaller(dialog, trace.get());
    int emitted = 0;
    QObject::connect(dialog.zoomWidget(), &SetZoomWidget::applyZoom, [&emitted] { ++emitted; });
    dialog.show();
    // Untouched fields hold the current zoom: OK and Apply are on, applying changes nothing.
    EXPECT_EQ(dialog.zoomWidget()->beginField()->lineEdit()->text(), QStringLiteral("1000"));
    EXPECT_EQ(dialog.zoomWidget()->endField()->lineEdit()->text(), QStringLiteral("2000"));
    EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());

    type(dialog.zoomWidget()->beginField(), { "3000", "Ticks" });
    type(dialog.zoomWidget()->endField(), { "4000", "Ticks" });
    button(dialog, QDialogButtonBox::Apply)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(zoom(), (TimeRange { 3'000, 4'000 }));

    type(dialog.zoomWidget()->endField(), { "6000", "Ticks" });
    button(dialog, QDialogButtonBox::Apply)->click();
    EXPECT_EQ(zoom(), (TimeRange { 3'000, 6'000 }));
    EXPECT_EQ(emitted, 2);
    EXPECT_EQ(stack.count(), 2);

    button(dialog, QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(emitted, 2);
    EXPECT_EQ(zoom(), (TimeRange { 3'000, 6'000 }));

    SetZoomDialog second(trace.get(), nullptr, false);
    applyAsCaller(second, trace.get());
    second.show();
    type(second.zoomWidget()->beginField(), { "7000", "Ticks" });
    button(second, QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(zoom(), (TimeRange { 6'000, 7'000 }));
    EXPECT_EQ(stack.count(), 3);
}

TEST_F(SetZoomDialogTest, FieldsShowTheZoomInTheTraceTimeMode)
{
    trace->impl()->setZoom(2'000.0, 4'000.0);
    const struct {
        TimeMode mode;
        const char* beginText;
        const char* unit;
    } rows[] = {
        { TimeMode::Ticks, "2000", "Ticks" },
        { TimeMode::Seconds, "0.000002", "Seconds" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.beginText);
        trace->impl()->effectiveSettings().general().setTimeMode(row.mode);
        SetZoomDialog dialog(trace.get(), nullptr, false);
        TimeEditWidget* begin = dialog.zoomWidget()->beginField();
        EXPECT_EQ(begin->lineEdit()->text(), QString::fromLatin1(row.beginText));
        EXPECT_EQ(begin->unitBox()->currentText(), QString::fromLatin1(row.unit));
        EXPECT_EQ(dialog.zoomWidget()->zoomRange(), std::make_pair(2'000.0, 4'000.0));
    }
    SetZoomDialog dialog(trace.get(), nullptr, false);
    dialog.zoomWidget()->beginField()->lineEdit()->setText(QStringLiteral("0.000003"));
    EXPECT_DOUBLE_EQ(dialog.zoomWidget()->zoomRange().first, 3'000.0);
}

TEST_F(SetZoomDialogTest, OffsetRowMovesAComparedTraceOnlyWhenEdited)
{
    auto compared = std::make_shared<TraceDb>(*trace, &stack, true);
    tracetest::TestView comparison({ compared }, true);
    compared->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
    compared->setTimeOffset(500.0);
    ASSERT_EQ(compared->context().timeOffset, 500.0);
    ASSERT_EQ(compared->context().startTime, 500.0);
    stack.clear();

    SetZoomDialog dialog(compared.get(), nullptr, true);
    applyAsCaller(dialog, compared.get());
    TimeEditWidget* offset = dialog.zoomWidget()->offsetField();
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->lineEdit()->text(), QStringLiteral("500"));

    // Untouched: the zoom applies, the trace stays where it is.
    type(dialog.zoomWidget()->beginField(), { "3000", "Ticks" });
    button(dialog, QDialogButtonBox::Apply)->click();
    EXPECT_EQ(compared->context().timeOffset, 500.0);
    EXPECT_EQ(compared->context().startTime, 500.0);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Horizontal Timeline Zoom"));

    // Edited: one "Set Time Offset" step to the typed absolute offset.
    offset->lineEdit()->setText(QStringLiteral("-200"));
    button(dialog, QDialogButtonBox::Apply)->click();
    EXPECT_EQ(compared->context().timeOffset, -200.0);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.text(1), QStringLiteral("Set Time Offset"));
    stack.undo();
    EXPECT_EQ(compared->context().timeOffset, 500.0);

    // Beyond the trace's length the offset is refused with the rest.
    offset->lineEdit()->setText(QStringLiteral("1000000"));
    EXPECT_FALSE(button(dialog, QDialogButtonBox::Apply)->isEnabled());
}

} // namespace
