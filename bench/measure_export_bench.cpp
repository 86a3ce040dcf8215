// The measurement page's work on a full table, offscreen: the table export
// to a file through the real progress dialog (window-modal, so each renewal
// of its bar, every 50 ms, lets pending events run), the rebuild of the
// plot from the table when a curve box is ticked (events run every 100
// rows) and "whole plot". The table is filled with four-variable results,
// one a second, without plotting them. Prints the time of each step and the
// export's size; the export of 300 000 rows should take less than 1.5 s.
//
// Usage: measure_export_bench [rows]

#include "core/debugqt.h"
#include "measure/measurewidget.h"
#include "shell/userdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

const QDateTime Start(QDate(2024, 5, 17), QTime(0, 0, 0));

// The interactive dialogs, with the save-file question answered.
class AnsweredDialogs : public UserDialogs
{
public:
    explicit AnsweredDialogs(const QString &fileName) : m_fileName(fileName) { setInstance(this); }
    ~AnsweredDialogs() override { setInstance(nullptr); }

    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return m_fileName;
    }

private:
    QString m_fileName;
};

QVariantMap pollResult(int n)
{
    return QVariantMap { { "PV", float(21.5 + 3 * std::sin(n / 300.0)) },
                         { "SV", float(19.75 + std::sin(n / 50.0)) },
                         { "TV", float(1.25 + 0.1 * std::sin(n / 20.0)) },
                         { "QV", float(12.5 + 0.5 * std::sin(n / 700.0)) },
                         { "output_current", float(12.0 + std::sin(n / 300.0)) },
                         { "DateTime", Start.addSecs(n) },
                         { "statusCode", "00 00" },
                         { "statusText", QString() } };
}

void timed(const char *what, const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    std::printf("%-36s %8.2f s\n", what, double(timer.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    const int rows = app.arguments().value(1, QStringLiteral("300000")).toInt();
    if (rows <= 0) {
        std::fprintf(stderr, "usage: measure_export_bench [rows]\n");
        return 2;
    }

    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("table.csv"));
    AnsweredDialogs dialogs(fileName);
    MeasureWidget page(nullptr, 4);
    page.setReplyEventProcessing(false);
    page.onUpdateButtons(true);
    page.resize(931, 612);
    page.show();
    auto *pv = page.findChild<QCheckBox *>(QStringLiteral("chkPV"));
    pv->blockSignals(true);
    pv->setChecked(false);
    pv->blockSignals(false);

    timed("fill the table", [&] {
        for (int n = 0; n < rows; ++n)
            QMetaObject::invokeMethod(&page, "showPeriodResponsePV", Qt::DirectConnection,
                                      Q_ARG(QVariantMap, pollResult(n)));
    });
    timed("export the table", [&] { page.findChild<QPushButton *>(QStringLiteral("btnSaveAsFile"))->click(); });
    std::printf("%-36s %8.1f MiB\n", "export size", double(QFileInfo(fileName).size()) / (1 << 20));
    timed("tick PV: rebuild the plot", [&] { pv->setChecked(true); });
    timed("tick QV: rebuild the plot", [&] {
        page.findChild<QCheckBox *>(QStringLiteral("chkQV"))->setChecked(true);
    });
    auto *whole = page.findChild<QPushButton *>(QStringLiteral("btnShowFullPlot"));
    whole->setChecked(false);
    timed("whole plot", [&] { whole->click(); });
    return 0;
}
