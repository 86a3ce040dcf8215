#ifndef LCDTEST_H
#define LCDTEST_H

#include <QImage>
#include <QLCDNumber>

// The display shows no number at all: it looks as it does after a blank
// text (which it shows afterwards), and not as it does with a 0.
inline bool blank(QLCDNumber *display)
{
    const QImage shown = display->grab().toImage();
    display->display(0.0);
    const QImage zero = display->grab().toImage();
    display->display(QString());
    const QImage empty = display->grab().toImage();
    return shown == empty && zero != empty;
}

#endif // LCDTEST_H
