#ifndef USERDIALOGS_H
#define USERDIALOGS_H

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// The questions, messages and file choices that the windows put to the user,
// and the modal runs of their dialogs. They all go through the one instance,
// so that a test can put a scripted user in place of the interactive one.
class UserDialogs
{
public:
    virtual ~UserDialogs();

    // The interactive dialogs unless a replacement was set.
    static UserDialogs *instance();
    // Replaces the instance (not owned); nullptr brings back the interactive one.
    static void setInstance(UserDialogs *dialogs);

    // A message box; its texts are shown as plain text.
    virtual QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon,
                                                const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                                QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);
    // The chosen file, or an empty text when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir);
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir);
    // Runs a dialog modally and returns its result code.
    virtual int exec(QDialog *dialog);
};

#endif // USERDIALOGS_H
