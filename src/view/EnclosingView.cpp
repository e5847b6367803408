#include "view/EnclosingView.h"

#include "view/BaseView.h"

QPointer<BaseView> findEnclosingView(QObject* object)
{
    for (QObject* current = object; current; current = current->parent()) {
        if (auto* view = qobject_cast<BaseView*>(current))
            return view;
    }
    return nullptr;
}
