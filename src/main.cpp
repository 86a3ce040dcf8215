#include "shell/application.h"
#include "shell/appsettings.h"
#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/quitrequest.h"
#include "shell/exitguard.h"
#include "shell/mainwindow.h"
#include "shell/signalwatcher.h"

#include <QScreen>

int main(int argc, char *argv[])
{
    // Until the settings are read only warnings and errors are traced; from
    // then on the levels the settings name, also while the window loads.
    DebugQt::instance(DebugQt::FallbackFlags, nullptr)->set_emitting(true);
    SignalWatcher::install();
    AppSettings::instance()->load();
    DebugQt::instance()->set_flags(AppSettings::instance()->traceFlags());

    Application app(argc, argv);
    SignalWatcher signalWatcher;
    Application::loadTranslations(QStringLiteral(":/lang"));

    MainWindow window;
    QObject::connect(&signalWatcher, &SignalWatcher::endRequested, &window, &MainWindow::showProgramEnding);
    // The display gone, the window system ends the program from inside an
    // event loop; it ends as on a signal all the same.
    const ExitGuard exitGuard([&window] { window.endWithoutDisplay(); });
    // A signal while a start-up message box ran its own event loop.
    if (QuitRequest::isRequested())
        return 0;
    if (AppSettings::instance()->bApplyCss)
        app.loadCss();

    // Centred in the screen's available area, whatever position the restored
    // geometry held; the area need not start at the screen's origin.
    const QRect available = window.screen()->availableGeometry();
    window.move(available.x() + (available.width() - window.width()) / 2,
                available.y() + (available.height() - window.height()) / 2);
    window.show();
    const int status = app.exec();
    // From here the program ends: the window's events, which could meet a
    // display gone meanwhile, no longer run while the window lets the
    // devices go.
    EventPump::stopForGood();
    return status;
}
