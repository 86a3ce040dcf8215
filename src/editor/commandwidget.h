#ifndef COMMANDWIDGET_H
#define COMMANDWIDGET_H

#include "editor/commandbuffer.h"
#include "ui_commandwidget.h"

#include <QByteArray>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class Device;

// The page "Custom" of every device editor: any HART command sent by number
// to the editor's device, with the request data built in a hexadecimal
// buffer and the reply shown byte by byte, taken apart at chosen offsets or
// field by field after a mask. The command list offers the operations the
// device's model knows, each sent as a read or a write as listed, and a
// custom entry that writes the buffer (or reads when it is empty).
//
// An editor creates the page with itself as parent, adds it as the tab
// "Custom" (DeviceWidget::setWidgetInTab) and connects its deviceChanged()
// to onDeviceChanged() and its updateButtons() to onUpdateButtons().
class CommandWidget : public QWidget, private Ui_CommandWidget
{
    Q_OBJECT

public:
    explicit CommandWidget(QWidget *parent);
    ~CommandWidget() override;

    // The page shows what it showed when it was made for its device: no
    // request typed or chosen and not sent, no answer, no field typed.
    bool isIdle() const;

public slots:
    void onDeviceChanged(Device *device);
    void onUpdateButtons(bool enabled);
    void onResetWidget();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_cmbCmdContext_currentIndexChanged(int index);
    void on_btnSendCustomCmd_clicked();
    void on_btnPlus_clicked();
    void on_btnMinus_clicked();
    void on_btnAddByte_clicked();
    void on_btnAddFloat_clicked();
    void on_btnAddInt_clicked();
    void on_btnAddText_clicked();
    void on_btnAddLatin1Text_clicked();
    void on_btnGetFloat_clicked();
    void on_btnGetInt_clicked();
    void on_dspnValue_valueChanged(double value);
    void on_btnGetText_clicked();
    void on_btnClearBuffer_clicked();
    void on_txtCmd_selectionChanged();
    void on_txtAnswer_selectionChanged();
    void on_btnParsing_clicked();

private:
    // How a list entry is sent.
    enum EntryKind { ReadEntry, WriteEntry };

    void loadCommandsContext();
    void updateBuffer();
    void setMaskFieldColor(bool error);
    void editBuffer(CommandBuffer::Edit edit, const QByteArray &bytes = QByteArray());
    void addEntry(const QString &text, int command, EntryKind kind);
    int sendCommand(int command);
    void reportPastTheEnd(int offset, int size);
    bool refusesFraction(const UniBaseInput *field, const QString &title);
    QVariantList content() const;

    QByteArray m_commandBuffer;
    QByteArray m_answerBuffer;
    int m_cmdOffset;
    int m_cmdBytes;
    int m_lastCmdOffset;
    int m_lastCmdBytes;
    bool m_customCommand;
    QPointer<Device> m_device;
    // The entry chosen in the list, for the number it filled in.
    int m_entryCommand;
    EntryKind m_entryKind;
    // A command of this page is on its way: Send waits for its end.
    bool m_sending;
    bool m_sendEnabled;
    // What the page showed when it was made for its device.
    QVariantList m_madeContent;
};

#endif // COMMANDWIDGET_H
