#ifndef TESTDEVICEDIALOG_H
#define TESTDEVICEDIALOG_H

#include <QDialog>

class Device;

// Runs scripted tests of one device from test templates and reports them.
class TestDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    TestDeviceDialog(QWidget *parent, Device *device);
    ~TestDeviceDialog() override;

signals:
    // The user picked another folder of test templates.
    void changed();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    Device *m_device;
};

#endif // TESTDEVICEDIALOG_H
