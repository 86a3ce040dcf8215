#ifndef OPERATIONINPUTFILTER_H
#define OPERATIONINPUTFILTER_H

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

// The pages of the main window take no click, key, wheel turn or context
// menu while a device operation runs. Between the exchanges of an operation the window's
// events run, user input included (EventPump): what a page would start
// there - a box of its own, another device's operation, a check of a port,
// a field that moves its device - would run inside the running operation and
// hold it or change what it works on. The tree, the tool bar and the
// window's commands stay with their own rules (a device switched to, a
// command refused), and so do the boxes and dialogs that the operation
// opens, which are windows of their own. The main window installs one
// filter on the application for its stack of pages; refused() goes out for
// each input refused.
class OperationInputFilter : public QObject
{
    Q_OBJECT

public:
    explicit OperationInputFilter(QWidget *pages, QObject *parent = nullptr);
    ~OperationInputFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void refused();

private:
    static bool isUserAction(const QEvent *event);

    QPointer<QWidget> m_pages;
};

#endif // OPERATIONINPUTFILTER_H
