#ifndef FAKEUSERDIALOGS_H
#define FAKEUSERDIALOGS_H

#include "shell/userdialogs.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

// A scripted user: records every message box and answers it from a queue
// (the box's escape button, else Ok, when the queue is empty), hands out file
// names from a queue, and runs dialogs through a test function instead of a
// modal loop. Installed for its lifetime.
class FakeUserDialogs : public UserDialogs
{
public:
    struct Message
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton escapeButton;
    };

    FakeUserDialogs() { UserDialogs::setInstance(this); }
    ~FakeUserDialogs() override { UserDialogs::setInstance(nullptr); }

    QMessageBox::StandardButton message(QWidget *, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton,
                                        QMessageBox::StandardButton escapeButton) override
    {
        messages.append({ icon, title, text, buttons, defaultButton, escapeButton });
        if (!answers.isEmpty())
            return answers.takeFirst();
        return escapeButton != QMessageBox::NoButton ? escapeButton : QMessageBox::Ok;
    }

    QString openFileName(QWidget *, const QString &caption, const QString &dir) override
    {
        captions.append(caption);
        dirs.append(dir);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }

    QString saveFileName(QWidget *, const QString &caption, const QString &dir) override
    {
        return openFileName(nullptr, caption, dir);
    }

    int exec(QDialog *dialog) override
    {
        executed.append(dialog->objectName());
        return onExec ? onExec(dialog) : int(QDialog::Rejected);
    }

    QStringList texts() const
    {
        QStringList list;
        for (const Message &m : messages)
            list.append(m.text);
        return list;
    }

    QList<Message> messages;
    QList<QMessageBox::StandardButton> answers;
    QStringList fileNames;
    QStringList captions;
    QStringList dirs;
    QStringList executed;
    std::function<int(QDialog *)> onExec;
};

#endif // FAKEUSERDIALOGS_H
