#include "view/BaseView.h"

#include "view/DisplayClassName.h"
#include "view/ViewHost.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/ApplicationSettings.h"
#include "settings/BaseSettings.h"
#include "settings/TraceSettings.h"
#include "shared/trace/BaseViewInterface.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QUndoStack>

#include <array>
#include <set>
#include <utility>

namespace {

// Layouts saved under a display's former class name still open it.
constexpr std::array<std::pair<const char*, const char*>, 7> legacyDisplayNames { {
    { "MasterTimelineDisplay", "TimelineDisplay" },
    { "FunctionSummaryDisplay", "SummaryChartDisplay" },
    { "ProcessSummaryDisplay", "ProcessProfileDisplay" },
    { "CommunicationMatrixDisplay", "MessageStatisticsDisplay" },
    { "MessageSummaryDisplay", "MessageProfileDisplay" },
    { "CounterTimelineDisplay", "CounterDisplay" },
    { "IoSummaryDisplay", "IOSummaryDisplay" },
} };

// A theme's icon with a bundled fallback. Not cached here: icon files load
// lazily and Qt's pixmap cache keeps them.
QIcon baseViewIcon(const char* themeName, const char* file)
{
    return QIcon::fromTheme(QLatin1String(themeName), QIcon(QLatin1String(file)));
}

} // namespace

// The window as the trace model sees it.
class BaseViewTraceModelView : public BaseViewInterface {
public:
    explicit BaseViewTraceModelView(BaseView& view)
        : m_view(view)
    {
    }

    int handleTraceChange(TraceDb* source, int code, const QVariant& value) override
    {
        return m_view.handleTraceNotification(source, code, value) ? 1 : 0;
    }
    QList<TraceDisplayInterface*> displays() const override
    {
        QList<TraceDisplayInterface*> result;
        for (DisplayPluginInterface* display : m_view.displays())
            result.append(display);
        return result;
    }
    const std::vector<std::shared_ptr<TraceDb>>* comparedTraces() const override { return m_view.comparedTraces(); }

private:
    BaseView& m_view;
};

BaseView::BaseView(QWidget* parent, ViewHost* host, std::vector<DisplayPluginInterface*> prototypes,
    ApplicationSettings* applicationSettings)
    : ViewWindow(parent)
    , m_host(host)
    , m_hostObject(host ? host->hostObject() : nullptr)
    , m_applicationSettings(applicationSettings)
    , m_prototypes(std::move(prototypes))
    , m_traceModelView(std::make_unique<BaseViewTraceModelView>(*this))
{
    for (DisplayPluginInterface* prototype : m_prototypes) {
        const QString className = displayClassName(prototype);
        if (className.isEmpty())
            continue;
        m_displayPlugins.insert(className, prototype);
        for (const auto& [current, legacy] : legacyDisplayNames) {
            if (className == QLatin1String(current))
                m_displayPlugins.insert(QLatin1String(legacy), prototype);
        }
    }
    setWindowTitle(QStringLiteral("[*]"));
    setAttribute(Qt::WA_DeleteOnClose);
}

BaseView::~BaseView()
{
    // Listeners that forget this window still find its members intact.
    emit destroyed(this);
}

QSize BaseView::sizeHint() const
{
    return { 400, 300 };
}

bool BaseView::handleTraceNotification(TraceDb* traceDb, int kind, const QVariant& value)
{
    (void)traceDb;
    (void)kind;
    (void)value;
    return false;
}

int BaseView::settingsSaveBehavior() const
{
    const int setting = m_applicationSettings ? m_applicationSettings->saveBehavior.value() : AskToSave;
    if (setting == SaveWithoutAsking || setting == CloseWithoutSaving)
        return setting;
    if (setting != AskToSave)
        return AskToSave;
    const TraceSettings* settings = traceSettings();
    if (!settings)
        return SaveWithoutAsking;
    for (const BaseSettings* category : settings->saveBehaviors()) {
        if (category && category->category() != BaseSettings::None && category->isModified()
            && settings->saveBehavior(category) == TraceSettings::Save)
            return AskToSave;
    }
    return SaveWithoutAsking;
}

DisplayPluginInterface* BaseView::timeScaleDisplay() const
{
    for (DisplayPluginInterface* display : displays()) {
        if (display && !display->isUndocked() && displayClassName(display) == QLatin1String("TimeScaleDisplay"))
            return display;
    }
    return nullptr;
}

void BaseView::setViewTitle(const QString& kind, const QString& detail)
{
    m_titleKind = kind;
    m_titleDetail = detail;
    int number = duplicateNumber();
    if (ViewHost* owner = host()) {
        std::set<int> taken;
        for (const QPointer<ViewWindow>& view : owner->views()) {
            if (view && view != this && view->kindText() == kind && view->nameText() == detail)
                taken.insert(view->duplicateNumber());
        }
        number = 0;
        for (const int used : taken) {
            if (used == number)
                ++number;
            else if (used > number)
                break;
        }
    }
    const QString suffix = number != 0 ? QStringLiteral(" (%1)").arg(number) : QString();
    const QString application = tr("Orvane");
    QString title;
    if (!kind.isEmpty() && !detail.isEmpty())
        title = QStringLiteral("%1 - %2%3[*] - %4").arg(kind, detail, suffix, application);
    else if (!kind.isEmpty() || !detail.isEmpty())
        title = QStringLiteral("%1%2[*] - %3").arg(kind.isEmpty() ? detail : kind, suffix, application);
    else
        title = application + QStringLiteral("[*]");
    // The texts first: the Window menus are rebuilt on the title's change.
    setTitleTexts(kind, detail, number);
    setWindowTitle(title);
}

QPointer<QAction> BaseView::logoDisplayAction()
{
    if (m_logoAction)
        return m_logoAction;
    const QString logoName = tr("Orvane");
    for (DisplayPluginInterface* prototype : m_prototypes) {
        if (!prototype || prototype->name() != logoName)
            continue;
        m_logoAction = new QAction(
            baseViewIcon("", ":/icons/menus/orvane_menu_icon.png"), tr("Show Orvane &Logo"), prototype->object());
        connect(m_logoAction, &QAction::triggered, this, &BaseView::showOrvaneDisplay);
        m_logoAction->setCheckable(true);
        break;
    }
    return m_logoAction;
}

DisplayPluginInterface* BaseView::displayPlugin(const QString& className) const
{
    return m_displayPlugins.value(className, nullptr);
}

ViewHost* BaseView::host() const
{
    return m_hostObject ? m_host : nullptr;
}

void addUndoRedoActions(QUndoStack* stack, QMenu* editMenu)
{
    if (!stack || !editMenu)
        return;
    QAction* undo = stack->createUndoAction(stack);
    QAction* redo = stack->createRedoAction(stack);
    undo->setIcon(baseViewIcon("edit-undo", ":/icons/menus/op_undo_green.png"));
    redo->setIcon(baseViewIcon("edit-redo", ":/icons/menus/op_redo_blue.png"));
    undo->setIconVisibleInMenu(true);
    redo->setIconVisibleInMenu(true);
    undo->setShortcut(QKeySequence::Undo);
    redo->setShortcut(QKeySequence::Redo);
    editMenu->addAction(undo);
    editMenu->addAction(redo);
}
