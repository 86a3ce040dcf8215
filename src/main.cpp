#include "debugqt.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    DebugQt::instance(DebugQt::StartupFlags, nullptr)->set_emitting(true);
    QCoreApplication app(argc, argv);
    return 0;
}
