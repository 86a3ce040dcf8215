#ifndef FACTORYNUMBERDIALOG_H
#define FACTORYNUMBERDIALOG_H

#include <QDialog>

class Device;

// Service dialog that writes a device's factory identity.
class FactoryNumberDialog : public QDialog
{
    Q_OBJECT

public:
    FactoryNumberDialog(QWidget *parent, Device *device);
    ~FactoryNumberDialog() override;

    // Set once a factory identity was written to the device and verified.
    bool m_bSaved;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    Device *m_device;
};

#endif // FACTORYNUMBERDIALOG_H
