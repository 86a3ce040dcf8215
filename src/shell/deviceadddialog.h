#ifndef DEVICEADDDIALOG_H
#define DEVICEADDDIALOG_H

#include <QDialog>
#include <QMap>
#include <QVariantMap>

struct DeviceAddDialogUi;

// Lists the device templates built into the program, each row with a check
// box; userSelection() gives the ticked rows as device name -> template name.
class DeviceAddDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceAddDialog(QWidget *parent = nullptr);
    ~DeviceAddDialog() override;

    QMap<QString, QString> userSelection() const;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void updateOkButton();

private:
    void fillTable();
    void appendInfo(const QVariantMap &info);

    DeviceAddDialogUi *ui;
};

#endif // DEVICEADDDIALOG_H
