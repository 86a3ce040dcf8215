#ifndef SETTINGSDIALOG_H
#define SETTINGSDIALOG_H

#include "shell/appsettings.h"

#include <QDialog>
#include <QFont>

namespace Ui {
class SettingsDialog;
}

// Edits a copy of the application settings: the trace levels, the font and
// the HART master role. The caller takes settings() back after acceptance
// and applies them; the dialog writes and applies nothing itself.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    void setSettings(const AppSettings &s);
    AppSettings settings() const;
    void showFontProperties();

public slots:
    void accept() override;

private slots:
    void on_btnFont_clicked();
    void onFontSelected(const QFont &font);
    void on_chkApplyCss_stateChanged(int state);

private:
    Ui::SettingsDialog *ui;
    AppSettings m_settings;
    QFont m_font;
    bool m_bFontSelected = false;
};

#endif // SETTINGSDIALOG_H
