#ifndef FACTORYNUMBERDIALOG_H
#define FACTORYNUMBERDIALOG_H

#include <QByteArray>
#include <QDialog>

class Device;
class UniBaseInput;
class Ui_FactoryNumberDialog;

// Service dialog that writes a device's factory identity (manufacturer code,
// device type code, device number) with the maker's command 253 and checks,
// by identifying the device again, that the device has taken it. After any
// answer to the write the device's parameter map holds the identity the
// device then reports, also when that is not the one written: the caller
// compares the device's long address before and after to know whether its
// pages show a stale identity. The guard value that the command needs comes
// from the settings, never from the program.
class FactoryNumberDialog : public QDialog
{
    Q_OBJECT

public:
    FactoryNumberDialog(QWidget *parent, Device *device);
    ~FactoryNumberDialog() override;

    // Set once the last press of the save button ended with a verified identity.
    bool m_bSaved;

public slots:
    void on_btnSave_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showIdentity();
    bool deviceAccepted();
    bool readGuard(QByteArray *guard);
    bool readField(const UniBaseInput *field, const QString &name, int maximum, int *value);
    bool readIdentity(QByteArray *identity);
    bool confirmed(const QByteArray &identity);
    QString writeAndVerify(QByteArray &request, const QByteArray &expected, QString *note);
    void refuse(const QString &text);

    Ui_FactoryNumberDialog *ui;
    Device *m_device;
};

#endif // FACTORYNUMBERDIALOG_H
