#ifndef FAKEUSERDIALOGS_H
#define FAKEUSERDIALOGS_H

#include "shell/userdialogs.h"

#include <QDialog>
#include <QList>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStringList>
#include <QThread>

#include <functional>

// A scripted user: records every message box and answers it from a queue
// (the box's escape button, else Ok, when the queue is empty), hands out file
// names, folders and typed numbers from queues (an empty queue cancels),
// records the values a progress dialog shows and presses its Cancel once
// its value reaches cancelProgressAt (taking firstProgressPauseMs at the
// first value, as a user reads it), and runs dialogs through a test
// function instead of a modal loop. Installed for its lifetime.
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

    double getDouble(QWidget *, const QString &title, const QString &label, double value, double minimum,
                     double maximum, int, bool *ok) override
    {
        captions.append(title);
        inputLabels.append(label);
        *ok = !numbers.isEmpty();
        return *ok ? qBound(minimum, numbers.takeFirst(), maximum) : value;
    }

    QString openFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter) override
    {
        captions.append(caption);
        dirs.append(dir);
        filters.append(filter);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }

    QString saveFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter) override
    {
        return openFileName(nullptr, caption, dir, filter);
    }

    QString appendFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter) override
    {
        appendCaptions.append(caption);
        return openFileName(nullptr, caption, dir, filter);
    }

    QString existingDirectory(QWidget *, const QString &caption, const QString &dir) override
    {
        captions.append(caption);
        dirs.append(dir);
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }

    // A real dialog that is never shown; its bar tells when to cancel.
    QProgressDialog *progressDialog(QWidget *parent, const QString &title, const QString &cancelText,
                                    int minimum, int maximum) override
    {
        auto *dialog = new QProgressDialog(parent);
        dialog->setWindowTitle(title);
        dialog->setCancelButtonText(cancelText);
        dialog->setRange(minimum, maximum);
        progressTitles.append(title);
        progressValues.clear();
        const int cancelAt = cancelProgressAt;
        const int pauseMs = firstProgressPauseMs;
        auto *bar = dialog->findChild<QProgressBar *>();
        QObject::connect(bar, &QProgressBar::valueChanged, dialog, [this, dialog, cancelAt, pauseMs](int value) {
            progressValues.append(value);
            if (progressValues.size() == 1 && pauseMs > 0)
                QThread::msleep(pauseMs);
            if (cancelAt >= 0 && value >= cancelAt && !dialog->wasCanceled())
                dialog->cancel();
        });
        return dialog;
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
    QStringList folders;
    QList<double> numbers;
    QStringList captions;
    // The captions of the file choices that ask nothing about replacing.
    QStringList appendCaptions;
    QStringList dirs;
    QStringList filters;
    QStringList inputLabels;
    QStringList progressTitles;
    int cancelProgressAt = -1;
    // The user takes this long at a progress dialog's first value.
    int firstProgressPauseMs = 0;
    // The values the last progress dialog showed.
    QList<int> progressValues;
    QStringList executed;
    std::function<int(QDialog *)> onExec;
};

#endif // FAKEUSERDIALOGS_H
