#include "application.h"
#include "appsettings.h"
#include "debugqt.h"
#include "signalwatcher.h"

int main(int argc, char *argv[])
{
    DebugQt::instance(DebugQt::StartupFlags, nullptr)->set_emitting(true);
    SignalWatcher::install();
    AppSettings::instance()->load();

    Application app(argc, argv);
    SignalWatcher signalWatcher;
    Application::loadTranslations(QStringLiteral(":/lang"));
    return 0;
}
