#ifndef LOGWIDGET_H
#define LOGWIDGET_H

#include "ui_logwidget.h"

#include <QStringList>
#include <QWidget>

// A device's communication log as it happens: operation headers, the frames
// sent and received, status and error lines. The view keeps a bounded
// number of lines, dropping the oldest; the user can search it, clear it and
// save it as a text file (in UTF-8, replacing an older file only once the
// whole log is written).
class LogWidget : public QWidget, private Ui_LogWidget
{
    Q_OBJECT

public:
    // The view takes the font of its parent, which must be given.
    explicit LogWidget(QWidget *parent);
    ~LogWidget() override;

    virtual void initWidget();
    // The line limit, within the lines box's range.
    void setLinesCount(int n);

    // Lines the device logged before the page was made, the newest up to
    // the line limit, as they would have been shown.
    void showEarlierLines(const QStringList &lines);

public slots:
    void appendLogMessage(int addr, QString msg);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_btnClear_clicked();
    void on_txtSearch_textChanged(const QString &text);
    void on_btnSearchUp_clicked();
    void on_btnSearchDown_clicked();
    void on_spnLines_valueChanged(int i);
    void on_btnSaveAs_clicked();

private:
    int m_modbusLogDepth;
};

#endif // LOGWIDGET_H
