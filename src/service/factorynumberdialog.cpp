#include "service/factorynumberdialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QVBoxLayout>

FactoryNumberDialog::FactoryNumberDialog(QWidget *parent, Device *device)
    : QDialog(parent)
    , m_bSaved(false)
    , m_device(device)
{
    setObjectName(QStringLiteral("FactoryNumberDialog"));
    resize(312, 212);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslateUi();
}

FactoryNumberDialog::~FactoryNumberDialog() = default;

void FactoryNumberDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void FactoryNumberDialog::retranslateUi()
{
    setWindowTitle(tr("Заводской номер"));
}
