<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AddCustomizedMapDlg</name>
    <message>
        <source>Add customized map</source>
        <translation>Add picture map</translation>
    </message>
</context>
<context>
    <name>AddGisMapDlg</name>
    <message>
        <source>Add gis map</source>
        <translation>Add GIS map</translation>
    </message>
    <message>
        <source>New gis</source>
        <translation>New GIS map</translation>
    </message>
</context>
<context>
    <name>EMapView</name>
    <message>
        <source>New region</source>
        <translation>New hot region</translation>
    </message>
</context>
<context>
    <name>LeftBar</name>
    <message>
        <source>New map</source>
        <translation>New picture map</translation>
    </message>
    <message>
        <source>New gis map</source>
        <translation>New GIS map</translation>
    </message>
    <message>
        <source>Customized map</source>
        <translation>Picture map</translation>
    </message>
    <message>
        <source>Gis map</source>
        <translation>GIS map</translation>
    </message>
    <message>
        <source>Add New Map</source>
        <translation>Add a map</translation>
    </message>
    <message>
        <source>Input video name</source>
        <translation>Search cameras</translation>
    </message>
</context>
<context>
    <name>MyGraphicsScene</name>
    <message>
        <source>Are you sure about deleting this hot region?</source>
        <translation>Delete this hot region and everything on the map it opens?</translation>
    </message>
</context>
<context>
    <name>NodeNavigationBar</name>
    <message>
        <source>%1&gt; </source>
        <comment>breadcrumb: a map above the one shown</comment>
        <translation>%1 ›</translation>
    </message>
    <message>
        <source>%1&gt; </source>
        <comment>breadcrumb: the map shown, at the end</comment>
        <translation>%1</translation>
    </message>
</context>
<context>
    <name>PropertyBar</name>
    <message>
        <source>Property</source>
        <translation>Properties</translation>
    </message>
</context>
<context>
    <name>ZnElectronicMapPage</name>
    <message>
        <source>Map have been changed,do you want to save?</source>
        <translation>The maps have changed. Do you want to save them?</translation>
    </message>
    <message>
        <source>Are you sure about deleting this whole map?</source>
        <translation>Delete this map and everything on it?</translation>
    </message>
    <message>
        <source>Save to database successfully.</source>
        <translation>The maps were saved.</translation>
    </message>
    <message>
        <source>Save to database failed!</source>
        <translation>The maps could not be saved.</translation>
    </message>
    <message>
        <source>Are you sure you want to give up saving?</source>
        <translation>Discard every change since the last save?</translation>
    </message>
</context>
</TS>
