// The add-customized-map dialog.
#include "addcustomizedmapdlg.h"

#include "addmapdialoglayout.h"

#include <csysteminfo.h>
#include <customizemapnodepropertywidget.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>
#include <znlogic.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>

// Collects the name, picture path and description of a new customized map and turns them into a
// tree node. Add copies the form into the text members and accepts the dialog; createMapNode()
// then builds the record from those members, not from the form, and passes it on with the
// description. Before Add the members are empty, so the record would get the default name and no
// picture path.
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
    _description = _propertyWidget->descriptionEdit()->toPlainText();
    accept();
}

__tagPzEMapInfo AddCustomizedMapDlg::mapInfo() const
{
    __tagPzEMapInfo info;
    // Fields not set below must read as zero or empty text, not as leftover stack bytes.
    std::memset(&info, 0, sizeof info);
    CSystemInfo::GetGuid(info.szGuid, sizeof info.szGuid);
    // The default name belongs to the left bar, which offers the dialog.
    Pz::setFieldText(info.szMapName, _mapName.isEmpty()
                                         ? QCoreApplication::translate("LeftBar", "New map")
                                         : _mapName);
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szImagePath, _imagePath);
    return info;
}

EMapTreeNode* AddCustomizedMapDlg::createMapNode() const
{
    return AddMapDialogLayout::addToTree(mapInfo(), _description);
}
