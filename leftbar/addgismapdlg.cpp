// The add-GIS-map dialog.
#include "addgismapdlg.h"

#include "addmapdialoglayout.h"

#include <csysteminfo.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <gismapnodepropertywidget.h>
#include <pzrecords.h>
#include <znlogic.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>

// Collects the texts of a new GIS map, starting from usable defaults, and turns them into a tree
// node. Add copies the form into the text members and accepts the dialog; mapInfo() later builds
// the record from those members, and createMapNode() adds the map with its description. The
// defaults live only in the form, so until Add is pressed the members stay empty and the record
// has no centre and zoom 0.
AddGisMapDlg::AddGisMapDlg(QWidget* parent) : ZnDialog(parent)
{
    setTitleText(tr("Add gis map"));
    ZnLogic::setMyFixedSize(this, 300, 430);
    _propertyWidget = new GisMapNodePropertyWidget(nullptr, nullptr);
    _propertyWidget->lineEdit(0)->setText(tr("New gis"));
    _propertyWidget->lineEdit(2)->setText(QStringLiteral("113.275"));
    _propertyWidget->lineEdit(3)->setText(QStringLiteral("23.117"));
    _propertyWidget->lineEdit(4)->setText(QStringLiteral("15"));

    QPushButton* okBtn = nullptr;
    QPushButton* cancelBtn = nullptr;
    setContentLayout(
        AddMapDialogLayout::create(_propertyWidget, tr("Add"), tr("Cancel"), &okBtn, &cancelBtn));
    connect(okBtn, &QPushButton::clicked, this, &AddGisMapDlg::onOkBtnClicked);
    connect(cancelBtn, &QPushButton::clicked, this, &AddGisMapDlg::reject);
}

AddGisMapDlg::~AddGisMapDlg() = default;

void AddGisMapDlg::onOkBtnClicked()
{
    // The line numbers must match the constructor's defaults: 0 name, 1 extra text, 2 longitude, 3
    // latitude, 4 zoom.
    _mapName = _propertyWidget->lineEdit(0)->text();
    _secondText = _propertyWidget->lineEdit(1)->text();
    _longitudeText = _propertyWidget->lineEdit(2)->text();
    _latitudeText = _propertyWidget->lineEdit(3)->text();
    _zoomText = _propertyWidget->lineEdit(4)->text();
    _description = _propertyWidget->descriptionEdit()->toPlainText();
    accept();
}

// Each call takes a new GUID, so two calls describe two different maps even with the same texts.
__tagPzEMapInfo AddGisMapDlg::mapInfo() const
{
    __tagPzEMapInfo info;
    std::memset(&info, 0, sizeof info);
    CSystemInfo::GetGuid(info.szGuid, sizeof info.szGuid);
    // The default name belongs to the left bar, which offers the dialog.
    Pz::setFieldText(info.szMapName, _mapName.isEmpty()
                                         ? QCoreApplication::translate("LeftBar", "New gis map")
                                         : _mapName);
    info.nMapType = PZ_EMAP_GIS;
    Pz::setFieldText(info.szExtraInfo, _secondText);
    Pz::setFieldText(info.szLongitude, _longitudeText);
    Pz::setFieldText(info.szLatitude, _latitudeText);
    bool ok = false;
    // The whole text must be an integer: "15" gives 15, while "15.5" or an empty line gives 0. The
    // range is not limited here, so "-3" is stored as -3.
    const int zoom = _zoomText.toInt(&ok, 10);
    info.nZoomLevel = ok ? zoom : 0;
    return info;
}

EMapTreeNode* AddGisMapDlg::createMapNode() const
{
    return AddMapDialogLayout::addToTree(mapInfo(), _description);
}
