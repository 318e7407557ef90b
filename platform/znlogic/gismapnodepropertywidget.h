// Property form of a GIS map: name, extra text, centre longitude and latitude, zoom level
// and description.
#pragma once

#include "emaptreenode.h"
#include "znlogic_global.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// With a null node an empty input form (the add-map dialog fills and reads its line edits);
// with a node the form shows the node's values and writes edits back when editing finishes.
// Longitude (-180..180), latitude (-90..90) and zoom (an integer 1..19) are validated: an
// invalid value is marked (dynamic property "invalid" = true, re-polished) and not written.
class ZNLOGIC_EXPORT GisMapNodePropertyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GisMapNodePropertyWidget(EMapTreeNode* node, QWidget* parent = nullptr);
    ~GisMapNodePropertyWidget() override;

    EMapTreeNode* node() const { return _node; }
    // Line edits in form order: 0 name, 1 extra text, 2 longitude, 3 latitude, 4 zoom.
    QLineEdit* lineEdit(int index) const;
    QLineEdit* nameEdit() const { return _nameEdit; }
    QLineEdit* extraTextEdit() const { return _extraTextEdit; }
    QLineEdit* longitudeEdit() const { return _longitudeEdit; }
    QLineEdit* latitudeEdit() const { return _latitudeEdit; }
    QLineEdit* zoomEdit() const { return _zoomEdit; }
    QPlainTextEdit* descriptionEdit() const { return _descriptionEdit; }

    // Validation used by the form, for callers that check typed values the same way.
    static bool isValidLongitude(const QString& text, double* value = nullptr);
    static bool isValidLatitude(const QString& text, double* value = nullptr);
    static bool isValidZoom(const QString& text, int* value = nullptr);

private slots:
    void onNameEditingFinished();
    void onExtraTextEditingFinished();
    void onCenterEditingFinished();
    void onZoomEditingFinished();
    void onNodeCenterAndZoomChanged(EMapTreeNode* node, const QPointF& center, int zoom);
    void onNodeDisplayNameChanged(EMapTreeNode* node, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _markLongitude(bool invalid);
    void _markLatitude(bool invalid);
    void _markZoom(bool invalid);

    QPointer<EMapTreeNode> _node;
    QLineEdit* _nameEdit;
    QLineEdit* _extraTextEdit;
    QLineEdit* _longitudeEdit;
    QLineEdit* _latitudeEdit;
    QLineEdit* _zoomEdit;
    QPlainTextEdit* _descriptionEdit;
};
