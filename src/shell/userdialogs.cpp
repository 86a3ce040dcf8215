/*
 * Puts message boxes, input dialogs and file dialogs in front of the user with Qt's own dialogs,
 * behind virtual methods of an object that can be exchanged. The calls that block until the user
 * is done build an Answer first, and its lifetime brackets the modal run: it holds earlier input
 * and sets the cursor on the way in, and takes back its part on the way out. The boxes with a
 * fixed icon end in message(), the one place that gives Answer a box to grey. progressDialog()
 * returns while its dialog still stands, so it holds the input itself and needs no Answer.
 */
#include "shell/userdialogs.h"

#include "core/eventpump.h"
#include "core/inputhold.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QProgressDialog>
#include <QPushButton>

namespace {

UserDialogs interactiveDialogs;
// Never null: it starts at the interactive object, and setInstance() turns a null pointer back
// into that one, so instance() can be used without a test.
UserDialogs *currentDialogs = &interactiveDialogs;

// A box or dialog put to the user. One that a device operation opens: what
// the user gave the window before it stays behind the hold instead of
// answering it, and the pointer over it is the usual one while it stands,
// not the operation's busy cursor. A message box that opens during an
// operation, or while input given during one waits, is answered only on
// purpose (BoxGuard): its buttons are greyed in its first moment, so that
// the user sees why a press does nothing yet.
class Answer
{
public:
    // To be built right before the modal run, once the box has its buttons, since greyUntilReady()
    // works on the buttons present at that moment. Without a box, boxOpened() is told so and has
    // to return false, because greyUntilReady() uses the pointer untested.
    explicit Answer(QMessageBox *box = nullptr)
        : m_inOperation(EventPump::operationRuns())
    {
        if (m_inOperation)
            EventPump::holdPendingInput();
        if (InputHold::instance()->boxOpened(box != nullptr))
            greyUntilReady(box);
        if (m_inOperation)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }

    ~Answer()
    {
        // The connection is empty if the buttons were never greyed; disconnecting it then does
        // nothing.
        QObject::disconnect(m_ready);
        InputHold::instance()->boxClosed();
        // Qt keeps override cursors on a stack, so the constructor's push needs exactly one pop.
        // One too many would take off a cursor set by someone else.
        if (m_inOperation)
            QGuiApplication::restoreOverrideCursor();
    }

    // A copy would run the destructor a second time for one opening, and boxClosed() and the
    // cursor's pop would no longer match the constructor.
    Answer(const Answer &) = delete;
    Answer &operator=(const Answer &) = delete;

private:
    void greyUntilReady(QMessageBox *box)
    {
        setButtonsEnabled(box, false);
        // With the box as context object the connection also ends when the box does, so the
        // pointer held by the lambda is not used after that.
        m_ready = QObject::connect(InputHold::instance(), &InputHold::boxReady, box,
                                   [box] { setButtonsEnabled(box, true); });
    }

    // The default button takes the focus once it can, as it would have
    // as the box showed.
    static void setButtonsEnabled(QMessageBox *box, bool enabled)
    {
        const QList<QAbstractButton *> buttons = box->buttons();
        QPushButton *defaultButton = box->defaultButton();
        for (QAbstractButton *button : buttons) {
            button->setEnabled(enabled);
            auto *push = qobject_cast<QPushButton *>(button);
            // If no default was set on the box, defaultButton() may report none, while the push
            // button that Qt chose as the box showed carries the isDefault() mark.
            if (!defaultButton && push && push->isDefault())
                defaultButton = push;
        }
        if (enabled && defaultButton)
            defaultButton->setFocus();
    }

    // Asked once and kept, as the operation may have ended by the time the box closes: the cursor
    // is popped exactly if it was pushed.
    const bool m_inOperation;
    QMetaObject::Connection m_ready;
};

} // namespace

UserDialogs::~UserDialogs() = default;

UserDialogs *UserDialogs::instance()
{
    return currentDialogs;
}

void UserDialogs::setInstance(UserDialogs *dialogs)
{
    // Whoever sets a replacement must set nullptr again before destroying it, or instance() would
    // hand out a dangling pointer.
    currentDialogs = dialogs ? dialogs : &interactiveDialogs;
}

QMessageBox::StandardButton UserDialogs::message(QWidget *parent, QMessageBox::Icon icon,
                                                 const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton,
                                                 QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // File names and error texts of the system may hold '<' and '&'.
    box.setTextFormat(Qt::PlainText);
    // NoButton, here and for the escape button, leaves the choice to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(escapeButton);
    // Declared after the box and so destroyed before it: the box is complete when its buttons are
    // greyed, and still exists while the destructor runs.
    const Answer answer(&box);
    return QMessageBox::StandardButton(box.exec());
}

// This and the other calls with a fixed icon are not virtual but go through message(), so a
// replacement that overrides message() receives them too.
QMessageBox::StandardButton UserDialogs::question(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton,
                                                  QMessageBox::StandardButton escapeButton)
{
    return message(parent, QMessageBox::Question, title, text, buttons, defaultButton, escapeButton);
}

QMessageBox::StandardButton UserDialogs::information(QWidget *parent, const QString &title, const QString &text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton,
                                                     QMessageBox::StandardButton escapeButton)
{
    return message(parent, QMessageBox::Information, title, text, buttons, defaultButton, escapeButton);
}

QMessageBox::StandardButton UserDialogs::warning(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton,
                                                 QMessageBox::StandardButton escapeButton)
{
    return message(parent, QMessageBox::Warning, title, text, buttons, defaultButton, escapeButton);
}

// The line with the count comes on top of maxLines: five lines with a maxLines of 3 give the first
// three and "… and 2 more", four lines of text in all. With exactly three lines nothing is cut,
// and an empty list gives an empty text.
QString UserDialogs::listText(const QStringList &lines, int maxLines)
{
    if (lines.size() <= maxLines)
        return lines.join(QLatin1Char('\n'));
    const int more = int(lines.size()) - maxLines;
    return lines.mid(0, maxLines).join(QLatin1Char('\n')) + QLatin1Char('\n')
            + QCoreApplication::translate("UserDialogs", "… and %n more", nullptr, more);
}

QMessageBox::StandardButton UserDialogs::critical(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton,
                                                  QMessageBox::StandardButton escapeButton)
{
    return message(parent, QMessageBox::Critical, title, text, buttons, defaultButton, escapeButton);
}

double UserDialogs::getDouble(QWidget *parent, const QString &title, const QString &label, double value,
                              double minimum, double maximum, int decimals, bool *ok)
{
    // No box is passed, so no buttons are greyed; the held input and the cursor are handled as for
    // a message box.
    const Answer answer;
    return QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, ok);
}

QString UserDialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    const Answer answer;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString UserDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    const Answer answer;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString UserDialogs::appendFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter)
{
    const Answer answer;
    // The nullptr stands for the selected filter, which is not reported back; it is passed only to
    // reach the options behind it.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString UserDialogs::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    const Answer answer;
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

QProgressDialog *UserDialogs::progressDialog(QWidget *parent, const QString &title,
                                             const QString &cancelText, int minimum, int maximum)
{
    // Done whether or not an operation runs, unlike in Answer, which asks first.
    EventPump::holdPendingInput();
    auto *dialog = new QProgressDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setCancelButtonText(cancelText);
    dialog->setRange(minimum, maximum);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->show();
    return dialog;
}

int UserDialogs::exec(QDialog *dialog)
{
    // Lives until the dialog has returned its code, so boxClosed() comes after the modal run. The
    // dialog stays the caller's and is not deleted here.
    const Answer answer;
    return dialog->exec();
}
