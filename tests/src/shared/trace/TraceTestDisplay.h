#pragma once

// A display and a view as the trace model sees them, for tests: the display
// records the changes it is given and may act on them; the view offers its
// displays and may take changes over.

#include "shared/trace/TraceDisplayInterface.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tracetest {

class TestDisplay : public TraceDisplayInterface {
public:
    explicit TestDisplay(QString name = {}, int layoutKind = 0, int labelWidthHint = 0)
        : m_name(std::move(name))
        , m_layoutKind(layoutKind)
        , m_labelWidthHint(labelWidthHint)
    {
        m_widget.setProperty(propertyName, QVariant::fromValue<TraceDisplayInterface*>(this));
    }

    QString name() const override { return m_name; }
    void notifyChange(int code, const QVariant& value) override
    {
        heard.emplace_back(code, value);
        if (onChange)
            onChange(code, value);
    }
    int labelWidthHint() const override { return m_labelWidthHint; }
    QWidget* widget() const override { return const_cast<QWidget*>(&m_widget); }
    int layoutKind() const override { return m_layoutKind; }
    DisplaySettings* settings() const override { return nullptr; }

    void setLabelWidthHint(int hint) { m_labelWidthHint = hint; }

    std::vector<std::pair<int, QVariant>> heard;
    std::function<void(int, const QVariant&)> onChange;

private:
    QString m_name;
    int m_layoutKind;
    int m_labelWidthHint;
    QWidget m_widget;
};

} // namespace tracetest
