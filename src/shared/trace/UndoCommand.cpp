#include "shared/trace/UndoCommand.h"

#include "shared/trace/TraceDisplayInterface.h"

#include <QDebug>

namespace {

// The name of the display that holds object: the nearest ancestor that
// carries a display decides, even when its name is empty.
QString displayNameOf(const QObject* object)
{
    for (; object; object = object->parent()) {
        const QVariant property = object->property(TraceDisplayInterface::propertyName);
        if (!property.isValid())
            continue;
        if (const TraceDisplayInterface* display = property.value<TraceDisplayInterface*>())
            return display->name();
    }
    return {};
}

} // namespace

QString toString(UndoCommand::Type type)
{
    switch (type) {
    case UndoCommand::VerticalZoom:
        return QStringLiteral("Vertical Zoom");
    case UndoCommand::Zoom:
        return QStringLiteral("Zoom");
    case UndoCommand::LabelWidth:
        return QStringLiteral("Label Width");
    case UndoCommand::Sort:
        return QStringLiteral("Sort");
    case UndoCommand::SetProcess:
        return QStringLiteral("Set Process");
    }
    qDebug() << "Unknown undo command type:" << static_cast<int>(type);
    return {};
}

void UndoCommand::setDescription(QWidget* source, Type type)
{
    setDescription(source, toString(type));
}

void UndoCommand::setDescription(QWidget* source, const QString& text)
{
    const QString display = displayNameOf(source);
    setText(display.isEmpty() ? text : text + tr(" in ") + display);
}

void UndoCommand::setValue(int key, const QVariant& undoValue, const QVariant& redoValue)
{
    m_undoValues.insert(key, undoValue);
    m_redoValues.insert(key, redoValue);
}

bool UndoCommand::changesAnything() const
{
    for (auto it = m_undoValues.cbegin(); it != m_undoValues.cend(); ++it) {
        const auto redo = m_redoValues.constFind(it.key());
        if (redo == m_redoValues.cend() || *redo != it.value())
            return true;
    }
    return false;
}

void UndoCommand::undo()
{
    emit triggered(m_undoValues);
}

void UndoCommand::redo()
{
    emit triggered(m_redoValues);
}
