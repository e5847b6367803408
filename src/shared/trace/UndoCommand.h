#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUndoCommand>
#include <QVariant>
#include <QWidget>

// The values an undo command hands to its receiver, by the receiver's own
// small integer keys.
using UndoValues = QMap<int, QVariant>;

// One undoable change of a view. The command knows nothing of the change: it
// carries the values that restore the old state and those that produce the
// new one and emits one of the two maps through triggered() on undo and
// redo; the receiver applies whatever map it gets. The text names the change
// and the display it happened in.
class UndoCommand : public QObject, public QUndoCommand {
    Q_OBJECT

public:
    enum Type : int {
        VerticalZoom = 0,
        Zoom = 1,
        LabelWidth = 2,
        Sort = 3,
        SetProcess = 4,
    };

    // Without connection and text; the user connects triggered() and sets a
    // text of its own.
    UndoCommand() = default;
    // Connected to the receiver's slot and described by the type.
    template <typename Receiver> UndoCommand(Type type, Receiver* receiver, void (Receiver::*slot)(UndoValues))
    {
        connect(this, &UndoCommand::triggered, receiver, slot);
        setDescription(receiver, type);
    }

    // The type's text, followed by " in " and the name of the display that
    // holds source, when there is one with a name.
    void setDescription(QWidget* source, Type type);
    void setDescription(QWidget* source, const QString& text);
    void setValue(int key, const QVariant& undoValue, const QVariant& redoValue);

    const UndoValues& undoValues() const { return m_undoValues; }
    const UndoValues& redoValues() const { return m_redoValues; }

    // Whether redoing changes anything: some undo value without an equal
    // redo value under its key. The push drops commands that change nothing.
    virtual bool changesAnything() const;

    void undo() override;
    void redo() override;

signals:
    void triggered(UndoValues values);

private:
    UndoValues m_undoValues;
    UndoValues m_redoValues;
};

QString toString(UndoCommand::Type type);
