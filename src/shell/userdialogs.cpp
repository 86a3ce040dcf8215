#include "shell/userdialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace {
UserDialogs interactiveDialogs;
UserDialogs *currentDialogs = &interactiveDialogs;
}

UserDialogs::~UserDialogs() = default;

UserDialogs *UserDialogs::instance()
{
    return currentDialogs;
}

void UserDialogs::setInstance(UserDialogs *dialogs)
{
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
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(escapeButton);
    return QMessageBox::StandardButton(box.exec());
}

QString UserDialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getOpenFileName(parent, caption, dir);
}

QString UserDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getSaveFileName(parent, caption, dir);
}

int UserDialogs::exec(QDialog *dialog)
{
    return dialog->exec();
}
