#ifndef USERDIALOGS_H
#define USERDIALOGS_H

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QProgressDialog;
class QWidget;

// The questions, messages, inputs and file choices that the windows put to
// the user, and the modal runs of their dialogs. They all go through the one
// instance, so that a test can put a scripted user in place of the
// interactive one. One that a device operation opens takes only what the
// user gives it once it stands: what the user gave the window before waits
// for the operation's end (EventPump).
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
    // message() with the icon of its kind.
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                         QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);
    QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                            QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);
    QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);
    QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                         QMessageBox::StandardButton escapeButton = QMessageBox::NoButton);

    // Lines one below the other for a box or a message line, as many as it
    // shows readably; the rest are counted ("... and 3 more").
    static QString listText(const QStringList &lines, int maxLines);

    // A number typed by the user; *ok false when the user cancelled.
    virtual double getDouble(QWidget *parent, const QString &title, const QString &label, double value,
                             double minimum, double maximum, int decimals, bool *ok);

    // The chosen file or folder, or an empty text when the user cancelled.
    // A filter lists the offered file types as "Logs (*.log);;All files (*.*)".
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter = QString());
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter = QString());
    // A file that is written on at its end: an existing one is taken without
    // the question whether to replace it.
    virtual QString appendFileName(QWidget *parent, const QString &caption, const QString &dir,
                                   const QString &filter = QString());
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir);

    // A progress dialog with a Cancel button, window-modal to its parent and
    // shown at once; the caller owns it and asks it wasCanceled().
    virtual QProgressDialog *progressDialog(QWidget *parent, const QString &title,
                                            const QString &cancelText, int minimum, int maximum);

    // Runs a dialog modally and returns its result code.
    virtual int exec(QDialog *dialog);
};

#endif // USERDIALOGS_H
