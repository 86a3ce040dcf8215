/*
 * Holds what blockSignals returned at construction and passes it back at destruction; the object
 * must outlive the guard.
 */
#include "editor/signalblocker.h"

#include <QObject>

SignalBlocker::SignalBlocker(QObject *obj)
    : obj(obj)
    , m_wasBlocked(obj->blockSignals(true))
{
}

SignalBlocker::~SignalBlocker()
{
    obj->blockSignals(m_wasBlocked);
}
