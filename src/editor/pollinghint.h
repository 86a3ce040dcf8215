#ifndef POLLINGHINT_H
#define POLLINGHINT_H

#include <QObject>
#include <QString>

class QAbstractButton;

// The tool tip of a button that waits while its device is polled. The
// editor that owns the button says when polling holds it (setHeld()); the
// tip then says that the button waits and how to stop the polling, and
// otherwise is the button's own, as its form last set it (in the language
// in force). The hint lives as long as its button, of which it is a child,
// and follows a change of language by itself.
class PollingHint : public QObject
{
    Q_OBJECT

public:
    explicit PollingHint(QAbstractButton *button);

    void setHeld(bool held);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showToolTip();

    QAbstractButton *m_button;
    bool m_held = false;
    // The button's own tip, and the hint this object put in its place.
    QString m_ownToolTip;
    QString m_shownHint;
};

#endif // POLLINGHINT_H
