/*
 * Loads a text file line by line into the form's text field, which also shows the message when the
 * file can't be opened, and renews the form's own texts when the language changes.
 */
#include "shell/helpviewer.h"
#include "ui_helpviewer.h"

#include <QFile>
#include <QStringDecoder>

HelpViewer::HelpViewer(QWidget *parent, bool closeButtonVisible)
    : QDialog(parent), ui(new Ui::HelpViewer)
{
    ui->setupUi(this);
    if (!closeButtonVisible)
        ui->closeButton->hide();
}

HelpViewer::~HelpViewer()
{
    delete ui;
}

void HelpViewer::setContentFromFile(const QString &fileName)
{
    ui->plainTextEdit->clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ui->plainTextEdit->appendPlainText(tr("Can't open help file"));
    } else {
        QStringDecoder decoder("windows-1251");
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            // appendPlainText() starts a new paragraph by itself, so a line end left on would show
            // as an extra blank line: "a\r\n" goes in as "a".
            if (line.endsWith("\r\n"))
                line.chop(2);
            else if (line.endsWith('\n'))
                line.chop(1);
            ui->plainTextEdit->appendPlainText(decoder.decode(line));
        }
    }
    ui->plainTextEdit->moveCursor(QTextCursor::Start);
}

void HelpViewer::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
