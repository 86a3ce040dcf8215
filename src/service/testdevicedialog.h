#ifndef TESTDEVICEDIALOG_H
#define TESTDEVICEDIALOG_H

#include "service/testrunner.h"
#include "ui_testdevicedialog.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QVariantMap>

class Device;
class LogWidget;
class QProgressDialog;
class QTableWidgetItem;

// Runs scripted tests of one device from test templates: the user picks a
// template, ticks its steps, sets the rounds and the pause, runs the test
// while the device's communication log and errors are shown, and saves the
// text report.
class TestDeviceDialog : public QDialog, private Ui_TestDeviceDialog
{
    Q_OBJECT

public:
    TestDeviceDialog(QWidget *parent, Device *device);
    ~TestDeviceDialog() override;

    void setDevice(Device *device);
    // Starts a new report: the date and the device.
    void appendStatisticHeader();
    void reject() override;

    // The proposed report file name: template text, full address and time,
    // with every character that does not belong in a file name made "_".
    static QString reportFileName(const QString &templateText, const QString &fullAddress,
                                  const QDateTime &time);

signals:
    // The user picked another folder of test templates.
    void changed();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void onItemChanged(QTableWidgetItem *item);
    void onItemDoubleClicked(QTableWidgetItem *item);
    void updateStartButton();
    void on_btnStart_clicked();
    void on_btnContinue_clicked();
    void on_btnCheckAll_clicked();
    void on_btnUncheckAll_clicked();
    void on_spnCycles_valueChanged(int value);
    void on_cmbTemplates_currentIndexChanged(int index);
    void on_btnSaveReport_clicked();
    void onShowLogMessage(int addr, const QString &msg);
    void onAppendDeviceError(QString errorText);
    void on_btnHiddenUnchecked_clicked();
    void on_btnOpenFrom_clicked();
    void on_btnSaveAs_clicked();

private:
    enum Column { CmdColumn, ContextColumn, ValuesColumn, CyclesColumn, ErrorCountColumn,
                  ErrorTextColumn, ColumnCount };

    // Templates
    void loadTestTemlates(const QString &folder);
    // Lists the file when it is a template for the device; otherwise the
    // line that names a faulty file and why, or nothing for a template of
    // another device.
    QString appendTemplateData(const QString &path);

    // The test table
    void setTableHeaders();
    void loadTemplateInTable(const QList<QVariant> &steps);
    void loadAvailableReadFunctions();
    void addTotalItem();
    void clearErrorColumns();
    int stepRowCount() const;
    void setCell(int row, int column, const QVariant &value, bool editable);

    // The run
    void connectRunner();
    bool confirmWrites();
    void prepareRun();
    QList<TestRunner::Step> tableSteps() const;
    void onRoundEntered(const QString &title, int maximum, int value);
    void onRoundLeft();
    void onStepStarted(int row);
    void onStepChanged(int row, bool summarised);
    void onTotalChanged(int errors);
    void stopTest();
    void closeButtonEnabled(bool enabled);

    void showMessage(const QString &text, const char *color);
    void clearMessage();
    void connectDevice(bool connected);

    Device *m_device = nullptr;
    LogWidget *m_logWidget = nullptr;
    QVariantMap m_template;
    bool m_hiddenUnchecked = false;
    TestRunner m_runner;
    QPointer<QProgressDialog> m_progress;
};

#endif // TESTDEVICEDIALOG_H
