#pragma once

#include <QMainWindow>
#include <QString>

// A document window the main window keeps track of: trace, comparison and
// single-display views and the workflow window. Each is a top-level window
// that is destroyed when it closes; the main window only watches that.
class ViewWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewWindow(QWidget* parent = nullptr);
    ~ViewWindow() override;

    // While set, closing accepts at once instead of asking to save changed
    // trace settings: the application asked once for all windows already.
    void setCloseWithoutAsking(bool closeWithoutAsking) { m_closeWithoutAsking = closeWithoutAsking; }
    bool closeWithoutAsking() const { return m_closeWithoutAsking; }

    // Rebuilds the window's own Window menu after the set of windows or a
    // title changed.
    virtual void updateWindowMenu() = 0;
    // Whether the window's trace settings changed in a way worth a question
    // when the application quits, and saving them.
    virtual bool hasUnsavedSettings() const = 0;
    virtual void saveSettings() = 0;
    // A trace view always stands alone, even when opened from another window.
    virtual bool isTraceView() const { return false; }

    // The texts the Window menus list the window by: the kind of window
    // ("Trace View", a display's name), the trace's name, and the number that
    // tells apart windows whose two texts are equal (0 for the first).
    void setTitleTexts(const QString& kindText, const QString& nameText, int duplicateNumber);
    const QString& kindText() const { return m_kindText; }
    const QString& nameText() const { return m_nameText; }
    int duplicateNumber() const { return m_duplicateNumber; }

signals:
    // The window asks its owner to close it.
    void closeMe();

private:
    bool m_closeWithoutAsking = false;
    QString m_kindText;
    QString m_nameText;
    int m_duplicateNumber = 0;
};
