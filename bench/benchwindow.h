#ifndef BENCHWINDOW_H
#define BENCHWINDOW_H

// What the benchmarks of the real window share: a user who answers every
// box at once, and the process's resident memory.

#include "shell/userdialogs.h"

#include <QFile>
#include <QList>

#include <cstdio>
#include <unistd.h>

// Answers every box with its escape button (else OK) and prints its text:
// no box may wait for a user.
class QuietUser : public UserDialogs
{
public:
    QMessageBox::StandardButton message(QWidget *, QMessageBox::Icon, const QString &, const QString &text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton,
                                        QMessageBox::StandardButton escapeButton) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return escapeButton != QMessageBox::NoButton ? escapeButton : QMessageBox::Ok;
    }
};

inline double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : 0;
}

#endif // BENCHWINDOW_H
