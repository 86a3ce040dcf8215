#ifndef FINDDEVICEDIALOG_H
#define FINDDEVICEDIALOG_H

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariantMap>

class QDialogButtonBox;

// The device search: scans serial ports for HART devices and hands the
// devices that the user ticked to the main window. One dialog per process.
class FindDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    ~FindDeviceDialog() override;

    // The single dialog, created on the first call as a child of parent.
    static FindDeviceDialog *instance(QWidget *parent);

    // One map per ticked result row: "port", "polling_address", "address",
    // "template", "tag", "descriptor" and "date".
    QList<QVariantMap> userSelection() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    explicit FindDeviceDialog(QWidget *parent);
    void retranslateUi();

    QDialogButtonBox *m_buttonBox;
    static QPointer<FindDeviceDialog> m_instance;
};

#endif // FINDDEVICEDIALOG_H
