#ifndef HELPVIEWER_H
#define HELPVIEWER_H

#include <QDialog>

namespace Ui {
class HelpViewer;
}

// Shows a plain-text file in the CP-1251 encoding, read-only: the help page
// of the tree's top item and the Help dialog.
class HelpViewer : public QDialog
{
    Q_OBJECT

public:
    explicit HelpViewer(QWidget *parent = nullptr, bool closeButtonVisible = true);
    ~HelpViewer() override;

    void setContentFromFile(const QString &fileName);

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui::HelpViewer *ui;
};

#endif // HELPVIEWER_H
