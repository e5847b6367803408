#pragma once

// Displays and a shown layout as the layout's tests use them: catalogued
// displays of kinds made up by the tests, each with a small widget, and a
// layout in a window of a fixed size with helpers that open displays the
// way a view does and describe the tree as text.

#include "src/display/shared/DisplayTestSupport.h"
#include "support/QtTextPrinters.h"

#include "display/shared/CataloguedDisplay.h"
#include "display/shared/DisplayKind.h"
#include "settings/BaseSettings.h"
#include "view/DisplayClassName.h"
#include "view/DisplayLayout.h"
#include "view/DisplayLayoutGeneralLeaf.h"
#include "view/DisplayLayoutItem.h"
#include "view/DisplayLayoutTimelineLeaf.h"

#include <QApplication>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>

namespace layouttest {

// A settings category that only counts its changes.
class CountingSettings : public BaseSettings {
public:
    QString title() const override { return QStringLiteral("Layout"); }
    QString storageName() const override { return QStringLiteral("layout"); }
    int category() const override { return None; }
    QVariantHash defaultState() const override { return {}; }
    void restoreState(const QVariantHash&) override { }
    QVariantHash saveState() const override { return {}; }
    void clear() override { }
};

// How many display widgets the tests' factory has made.
inline int& widgetsMade()
{
    static int count = 0;
    return count;
}

inline std::shared_ptr<const DisplayFactory> recordingFactory()
{
    static const auto factory = std::make_shared<const DisplayFactory>(DisplayFactory {
        [] { return std::make_unique<displaytest::RecordingSettings>(); },
        [](DisplaySettings& settings) {
            ++widgetsMade();
            return new displaytest::RecordingWidget(settings);
        },
    });
    return factory;
}

// A prototype of the kind: settings, no widget.
inline std::unique_ptr<CataloguedDisplay> prototypeOf(const DisplayKind& kind)
{
    return std::make_unique<CataloguedDisplay>(kind, recordingFactory(), false);
}

// A display kind; the strings must outlive every display of the kind.
inline DisplayKind makeKind(const char* className, const char* title, int placement, float width, float height,
    int layoutKind = DisplayPluginInterface::ChartLayout)
{
    return DisplayKind { className, title, 0, layoutKind, placement, { width, height }, false, true, "", "", "" };
}

inline const DisplayKind& chartKind()
{
    static const DisplayKind kind = makeKind("ChartTestDisplay", "Chart", 1, 0.5F, 0.5F);
    return kind;
}
inline const DisplayKind& summaryKind()
{
    static const DisplayKind kind = makeKind("SummaryTestDisplay", "Summary", 3, 0.5F, 0.5F);
    return kind;
}
inline const DisplayKind& containerKind()
{
    static const DisplayKind kind = makeKind("TimelineContainerDisplay", "Timelines", 1, 0.5F, 0.5F);
    return kind;
}
inline const DisplayKind& timeAxisKind()
{
    static const DisplayKind kind
        = makeKind("TimeScaleDisplay", "Time Axis", 0, 1.0F, 0.05F, DisplayPluginInterface::TimelineLayout);
    return kind;
}

// A layout shown in a window, with the displays it holds by name.
class ShownLayout {
public:
    explicit ShownLayout(QSize size = QSize(800, 600))
    {
        window.resize(size);
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(layout->widget());
        window.show();
        settle();
    }
    ~ShownLayout()
    {
        // The leaves hand the displays back before the displays go.
        layout.reset();
    }

    // Opens a display of the kind named name, placed as a view places it.
    DisplayLayoutItem* open(const QString& name, const DisplayKind& kind = chartKind(),
        const QList<DisplayLayoutItemPosition>& stack = {}, bool timelineLeaf = false)
    {
        auto display = std::make_unique<CataloguedDisplay>(kind, recordingFactory(), true);
        display->setObjectName(name);
        DisplayPluginInterface* plugin = display.get();
        const auto [width, height] = plugin->relativeSize();
        DisplayLayoutItem* item
            = layout->insertDisplay(displayClassName(plugin), plugin->placement(), stack, width, height);
        DisplayLayoutBaseLeaf* leaf = timelineLeaf
            ? static_cast<DisplayLayoutBaseLeaf*>(new DisplayLayoutTimelineLeaf(item, layout->isMovable()))
            : new DisplayLayoutGeneralLeaf(item, layout->isMovable());
        item->setLeaf(leaf);
        leaf->setDisplay(plugin);
        displays[name] = std::move(display);
        settle();
        return item;
    }

    DisplayLayoutItem* itemOf(const QString& name) const
    {
        for (DisplayLayoutBaseLeaf* leaf : layout->leaves()) {
            if (leaf && leaf->display() && leaf->display()->object()->objectName() == name)
                return leaf->item();
        }
        return nullptr;
    }

    DisplayLayoutItem* top() const { return layout->root()->childCount() > 0 ? layout->root()->child(0) : nullptr; }

    // The tree below the root: a leaf by its display's name, an inner item
    // as H(...) or V(...) by orientation (N without one); "-" when empty.
    QString shape() const
    {
        const DisplayLayoutItem* root = layout->root();
        return root->childCount() == 0 ? QStringLiteral("-") : shapeOf(root->child(0));
    }

    static QString shapeOf(const DisplayLayoutItem* item)
    {
        if (item->isLeaf()) {
            DisplayLayoutBaseLeaf* leaf = item->leaf();
            return leaf && leaf->display() ? leaf->display()->object()->objectName() : QStringLiteral("?");
        }
        QStringList parts;
        for (int i = 0; i < item->childCount(); ++i)
            parts.push_back(shapeOf(item->child(i)));
        const char* letter = item->orientation() == Qt::Horizontal ? "H"
            : item->orientation() == Qt::Vertical                  ? "V"
                                                                   : "N";
        return QString::fromLatin1(letter) + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }

    // Whether every item's links agree: parents, panes and frames.
    static bool consistent(const DisplayLayoutItem* item)
    {
        for (int i = 0; i < item->childCount(); ++i) {
            const DisplayLayoutItem* child = item->child(i);
            if (child->parentItem() != item || item->splitter()->count() != item->childCount())
                return false;
            if (child->widget()->parentWidget() != item->splitter()->widget(i))
                return false;
            if (!child->isLeaf() && child->childCount() < 2)
                return false;
            if (!consistent(child))
                return false;
        }
        return true;
    }

    // Lets the window lay out the splitters.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Declared before the layout: the leaves hand them back first.
    std::map<QString, std::unique_ptr<DisplayPluginInterface>> displays;
    CountingSettings settings;
    QWidget window;
    std::unique_ptr<DisplayLayout> layout = std::make_unique<DisplayLayout>(&settings);
};

} // namespace layouttest
