#pragma once

#include <QPointer>

class BaseView;
class QObject;

// The document window around an object: the object itself or its nearest
// ancestor that is a BaseView; null when there is none or object is null.
QPointer<BaseView> findEnclosingView(QObject* object);
