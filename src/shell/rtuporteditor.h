#ifndef RTUPORTEDITOR_H
#define RTUPORTEDITOR_H

#include <QWidget>

class Port;
class ServerItem;
class Ui_RTUPortEditor;
class QComboBox;
class QSpinBox;
class QVariant;

// The page of a serial port node: the serial device the port uses, its
// stored line settings, the timeouts and identification preambles of its
// HART channel and whether the line closes after each transaction. Every
// edit of the user goes straight into the port and is announced with
// changed(); showing the page changes nothing in the port.
class RTUPortEditor : public QWidget
{
    Q_OBJECT

public:
    explicit RTUPortEditor(QWidget *parent = nullptr);
    ~RTUPortEditor() override;

    // Binds the page to a port node and fills every control from it.
    void setItem(ServerItem *item);
    // Check and Refresh are refused while a device of the port is polled.
    void updateButtons();

public slots:
    void update_serials();

signals:
    void changed();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_portChoiceComboBox_currentTextChanged(const QString &arg1);
    void on_baudrateComboBox_currentIndexChanged(int index);
    void on_databitsComboBox_currentIndexChanged(int index);
    void on_parityComboBox_currentIndexChanged(int index);
    void on_stopbitsComboBox_currentIndexChanged(int index);
    void on_b_check_clicked();
    void on_spnRequestTimeout_valueChanged(int value);
    void on_spnResponseTimeout_valueChanged(int value);
    void on_spnByteTimeout_valueChanged(int value);
    void on_spnStartPreamblesCount_valueChanged(int value);
    void on_chkTransactionClosePort_stateChanged(int state);
    void on_btnRefresh_clicked();
    void onWaitingForLine(bool waiting);

private:
    static QStringList systemSerialDevices(bool rescan);
    void fillSerialList(QStringList list);
    void showPortSerialName();
    void enableCheck(bool deviceChosen);
    void storeLineSetting(const char *name, QComboBox *comboBox, int index);
    static void showLineSetting(QComboBox *comboBox, const QVariant &value);
    static void showValue(QSpinBox *spinBox, int value);
    static QString parityText();
    void showFailure(QString reason);
    void showResult(const QString &text);

    Ui_RTUPortEditor *ui;
    Port *m_port;
    QMetaObject::Connection m_lineWait;
};

#endif // RTUPORTEDITOR_H
