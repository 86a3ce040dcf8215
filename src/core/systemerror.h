#ifndef SYSTEMERROR_H
#define SYSTEMERROR_H

#include <QCoreApplication>
#include <QString>

// The reasons the system gives for a failed file operation, in the
// program's language. The system and Qt give them in English only
// ("No space left on device"); a box or a status line of the Russian
// program names them in Russian. A reason the program does not know stays
// as the system gave it.
class SystemError
{
    Q_DECLARE_TR_FUNCTIONS(SystemError)

public:
    // The reason for an errno value.
    static QString text(int errorNumber);
    // A text that Qt made of a system reason (QFileDevice::errorString(),
    // for one) with the reason in the program's language.
    static QString translated(const QString &systemText);
};

#endif // SYSTEMERROR_H
