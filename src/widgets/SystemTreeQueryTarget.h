#pragma once

// What the system tree display's query hooks call on its main widget: the
// display's busy overlay, and putting the values its receivers stored into
// the tree.
class SystemTreeQueryTarget {
public:
    virtual ~SystemTreeQueryTarget() = default;

    virtual void showStatusWidget() = 0;
    virtual void hideStatusWidget() = 0;
    virtual void setSystemTreeValues() = 0;

protected:
    SystemTreeQueryTarget() = default;
    SystemTreeQueryTarget(const SystemTreeQueryTarget&) = default;
    SystemTreeQueryTarget& operator=(const SystemTreeQueryTarget&) = default;
};
