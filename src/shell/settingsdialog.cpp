/*
 * Copies the given settings into the dialog's controls and gathers them back into the held copy
 * when the dialog is accepted. setSettings() has to run before the dialog is shown, since accept()
 * changes only the fields that have controls and keeps the rest. A chosen font waits in m_font
 * until then, so cancelling leaves settings() as it was.
 */
#include "shell/settingsdialog.h"
#include "ui_settingsdialog.h"

#include "core/debugqt.h"

#include <QFontDialog>
#include <QMessageBox>

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::SettingsDialog)
{
    // setupUi() connects the on_... slots by object name, so renaming a widget or its slot breaks
    // the link without a compile error.
    ui->setupUi(this);
    ui->grboxUnused->hide();
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

void SettingsDialog::setSettings(const AppSettings &s)
{
    m_settings = s;
    ui->b_dbg_err->setChecked(s.log_flags.contains(QLatin1String("ERR")));
    ui->b_dbg_warn->setChecked(s.log_flags.contains(QLatin1String("WARN")));
    ui->b_dbg_info->setChecked(s.log_flags.contains(QLatin1String("INFO")));
    ui->chkAddComments->setChecked(s.bInsertComments);
    ui->chkApplyCss->setChecked(s.bApplyCss);
    ui->rbPrimaryMaster->setChecked(s.bPrimaryMaster);
    ui->rbSecondaryMaster->setChecked(!s.bPrimaryMaster);
    if (s.bApplyCss)
        ui->btnFont->setEnabled(false);
    m_font = s.font;
    showFontProperties();
}

AppSettings SettingsDialog::settings() const
{
    return m_settings;
}

void SettingsDialog::showFontProperties()
{
    // Any weight above Normal reads as bold, DemiBold included; a font sized in pixels has a point
    // size of -1 and shows "-1pt".
    const QString bold = m_font.weight() > QFont::Normal ? QStringLiteral("bold") : QString();
    const QString italic =
            m_font.style() != QFont::StyleNormal ? QStringLiteral("italic") : QString();
    ui->lbFont->setText(QStringLiteral("%1 %2pt %3 %4")
                                .arg(m_font.family())
                                .arg(m_font.pointSize())
                                .arg(bold, italic));
}

void SettingsDialog::accept()
{
    // The list is rebuilt from the three boxes, so any other flag in it is dropped.
    m_settings.log_flags.clear();
    if (ui->b_dbg_err->isChecked())
        m_settings.log_flags << QStringLiteral("ERR");
    if (ui->b_dbg_warn->isChecked())
        m_settings.log_flags << QStringLiteral("WARN");
    if (ui->b_dbg_info->isChecked())
        m_settings.log_flags << QStringLiteral("INFO");
    m_settings.bInsertComments = ui->chkAddComments->isChecked();
    // This compares with the old value, so it must come before the assignment below.
    if (ui->chkApplyCss->isChecked() != m_settings.bApplyCss)
        QMessageBox::warning(this, tr("Settings changes"),
                             tr("Changes will take effect after the program is restarted."),
                             QMessageBox::Ok);
    m_settings.bApplyCss = ui->chkApplyCss->isChecked();
    m_settings.bPrimaryMaster = ui->rbPrimaryMaster->isChecked();
    m_settings.font = m_font;
    QDialog::accept();
}

void SettingsDialog::on_btnFont_clicked()
{
    QFontDialog dialog(this);
    dialog.setCurrentFont(m_font);
    m_bFontSelected = false;
    // Connected after setCurrentFont(), so that presetting the font does not count as a choice.
    connect(&dialog, &QFontDialog::currentFontChanged, this, &SettingsDialog::onFontSelected);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (m_bFontSelected)
        m_font = dialog.currentFont();
    showFontProperties();
}

void SettingsDialog::onFontSelected(const QFont &)
{
    DQ_INFO << "font changed";
    m_bFontSelected = true;
}

void SettingsDialog::on_chkApplyCss_stateChanged(int state)
{
    ui->btnFont->setEnabled(state != Qt::Checked);
}
