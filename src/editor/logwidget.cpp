/*
 * Feeds device messages into a bounded text view and searches, clears or saves what that view
 * holds. Live messages and those replayed by showEarlierLines() both pass through
 * appendLogMessage(), so they look alike. The line limit travels through the spin box, whose
 * change slot stores the number and applies it to the view. The on_ slots have no connect call
 * here: setupUi() ties them to the form's widgets by name, so renaming either side breaks the
 * link.
 */
#include "editor/logwidget.h"

#include "core/debugqt.h"
#include "core/utils.h"
#include "shell/userdialogs.h"

#include <QDir>
#include <QEvent>

#include <algorithm>

namespace {

const int DefaultLogDepth = 5000;
const QLatin1String Marker("***");

} // namespace

LogWidget::LogWidget(QWidget *parent)
    : QWidget(parent)
    , m_modbusLogDepth(DefaultLogDepth)
{
    setupUi(this);
    initWidget();
}

LogWidget::~LogWidget() = default;

void LogWidget::initWidget()
{
    modbusLogTextEdit->moveCursor(QTextCursor::End);
    spnLines->setValue(m_modbusLogDepth);
    // Set here as well, since the spin box signals no change when it already holds this number.
    modbusLogTextEdit->setMaximumBlockCount(m_modbusLogDepth);
    if (parentWidget())
        modbusLogTextEdit->setFont(parentWidget()->font());
    on_txtSearch_textChanged(QString());
}

void LogWidget::setLinesCount(int n)
{
    spnLines->setValue(n);
}

// Every error or status text after the first gets a line of its own; a
// message that begins with the marker is one line as it stands.
void LogWidget::appendLogMessage(int addr, QString msg)
{
    Q_UNUSED(addr)
    if (msg.indexOf(Marker) > 0)
        msg.replace(Marker, QLatin1String("\n***"));
    modbusLogTextEdit->appendPlainText(msg);
    // find() starts at the cursor, so after a new message an upward search begins at the newest
    // line.
    modbusLogTextEdit->moveCursor(QTextCursor::End);
}

void LogWidget::showEarlierLines(const QStringList &lines)
{
    const qsizetype limit = modbusLogTextEdit->maximumBlockCount();
    // With 5200 lines and a limit of 5000 the first 200 are skipped; a limit of 0 means no limit
    // to the view, so every line goes in.
    const qsizetype first = limit > 0 ? std::max<qsizetype>(0, lines.size() - limit) : 0;
    for (qsizetype line = first; line < lines.size(); ++line)
        appendLogMessage(0, lines.at(line));
}

void LogWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QWidget::changeEvent(event);
}

void LogWidget::on_btnClear_clicked()
{
    modbusLogTextEdit->clear();
}

void LogWidget::on_txtSearch_textChanged(const QString &text)
{
    btnSearchUp->setEnabled(!text.isEmpty());
    btnSearchDown->setEnabled(!text.isEmpty());
}

void LogWidget::on_btnSearchUp_clicked()
{
    modbusLogTextEdit->find(txtSearch->text(), QTextDocument::FindBackward);
}

void LogWidget::on_btnSearchDown_clicked()
{
    modbusLogTextEdit->find(txtSearch->text());
}

void LogWidget::on_spnLines_valueChanged(int i)
{
    m_modbusLogDepth = i;
    modbusLogTextEdit->setMaximumBlockCount(i);
}

void LogWidget::on_btnSaveAs_clicked()
{
    const QString fileName = UserDialogs::instance()->saveFileName(
        this, tr("Save As..."), QDir::current().absolutePath() + QLatin1Char('/'),
        QStringLiteral("Logs (*.log);;All files (*.*)"));
    if (fileName.isEmpty())
        return;
    DQ_INFO << fileName;

    QString error;
    // Lines already cleared or dropped by the limit are not in the saved text.
    if (writeFileAtomically(fileName, modbusLogTextEdit->toPlainText().toUtf8(), &error))
        return;
    const QString text = tr("Cannot write log to file %1: %2").arg(fileName, error);
    DQ_WARN << text;
    UserDialogs::instance()->critical(this, tr("Save report"), text);
}
