// The add-customized-map dialog.
#include "addcustomizedmapdlg.h"

#include "addmapdialoglayout.h"

#include <customizemapnodepropertywidget.h>
#include <znlogic.h>

#include <QLineEdit>
#include <QPushButton>

AddCustomizedMapDlg::AddCustomizedMapDlg(QWidget* parent) : ZnDialog(parent)
{
    setTitleText(tr("Add customized map"));
    ZnLogic::setMyFixedSize(this, 300, 230);
    _propertyWidget = new CustomizeMapNodePropertyWidget(nullptr, nullptr);

    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    setContentLayout(
        AddMapDialogLayout::create(_propertyWidget, tr("Add"), tr("Cancel"), &okBtn, &cancelBtn));
    connect(okBtn, &QPushButton::clicked, this, &AddCustomizedMapDlg::onOkBtnClicked);
    connect(cancelBtn, &QPushButton::clicked, this, &AddCustomizedMapDlg::reject);
    setStyleSheet(QStringLiteral("QWidget{color:#FFFFFF;}"));
}

AddCustomizedMapDlg::~AddCustomizedMapDlg() = default;

void AddCustomizedMapDlg::onOkBtnClicked()
{
    _mapName = _propertyWidget->lineEdit(0)->text();
    _imagePath = _propertyWidget->lineEdit(1)->text();
    accept();
}
