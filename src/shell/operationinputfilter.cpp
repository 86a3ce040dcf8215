#include "shell/operationinputfilter.h"

#include "editor/devicewidget.h"

#include <QEvent>
#include <QWidget>

OperationInputFilter::OperationInputFilter(QWidget *pages, QObject *parent)
    : QObject(parent), m_pages(pages)
{
}

OperationInputFilter::~OperationInputFilter() = default;

bool OperationInputFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isUserAction(event) || !DeviceWidget::anyActiveTransaction() || !m_pages)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // A box or dialog is a window of its own, never within the pages.
    if (!widget || (widget != m_pages && !m_pages->isAncestorOf(widget)))
        return false;
    emit refused();
    return true;
}

// What starts something: a press of a mouse button or a key; a wheel turn,
// which steps a spin box or a list under the pointer; and the context menu
// that the window system asks for beside a right press, whose own event
// loop would hold the operation as a box does. Releases do nothing without
// their press.
bool OperationInputFilter::isUserAction(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
