// The cameras' fields of view on the GIS page: a translucent sector per camera, its range in
// metres, drawn on one canvas under the markers. Loaded after gismap.js, whose map it draws on.
(function () {
    'use strict';

    const gis = window.znGis;
    if (!gis || typeof gis.leafletMap !== 'function')
        return;
    const map = gis.leafletMap();
    const pane = map.createPane('znFieldsOfView');
    // Over the base map (tiles 200, vector land 400), under the markers (600); never clicked.
    pane.style.zIndex = 450;
    pane.style.pointerEvents = 'none';
    const renderer = L.canvas({ pane: 'znFieldsOfView', padding: 0.2 });
    const style = { renderer: renderer, pane: 'znFieldsOfView', interactive: false,
                    color: '#ff8000', opacity: 0.6, weight: 1, fillColor: '#ff9900',
                    fillOpacity: 0.22 };
    const sectors = new Map();
    // The sphere Leaflet measures distances on.
    const EarthRadius = L.CRS.Earth.R;

    function finite(value, fallback) {
        const n = Number(value);
        return Number.isFinite(n) ? n : fallback;
    }

    function clamp(value, min, max) {
        return Math.min(max, Math.max(min, value));
    }

    // The page is told values the program checked; anything else is made usable here too.
    function sectorFrom(entry) {
        if (!Array.isArray(entry) || entry.length < 6)
            return null;
        const direction = ((finite(entry[3], 0) % 360) + 360) % 360;
        return { guid: String(entry[0]), lng: finite(entry[1], 0),
                 lat: clamp(finite(entry[2], 0), -85, 85), direction: direction,
                 angle: clamp(finite(entry[4], 60), 1, 360),
                 range: clamp(finite(entry[5], 100), 1, 100000) };
    }

    // The outline: the camera, then the arc in steps of at most five degrees (a circle for
    // 360). Bearings clockwise from north, distances on the sphere.
    function outline(s) {
        const lat = s.lat * Math.PI / 180;
        const d = s.range / EarthRadius;
        const full = s.angle >= 360;
        const steps = Math.max(2, Math.ceil(s.angle / 5));
        const start = s.direction - s.angle / 2;
        const points = full ? [] : [[s.lat, s.lng]];
        for (let i = 0; i <= steps; ++i) {
            const b = (start + s.angle * i / steps) * Math.PI / 180;
            const pLat = Math.asin(Math.sin(lat) * Math.cos(d) +
                                   Math.cos(lat) * Math.sin(d) * Math.cos(b));
            const pLng = Math.atan2(Math.sin(b) * Math.sin(d) * Math.cos(lat),
                                    Math.cos(d) - Math.sin(lat) * Math.sin(pLat));
            points.push([pLat * 180 / Math.PI, s.lng + pLng * 180 / Math.PI]);
        }
        return points;
    }

    function place(s) {
        const old = sectors.get(s.guid);
        if (old) {
            old.layer.setLatLngs(outline(s));
            old.sector = s;
            return;
        }
        sectors.set(s.guid, { sector: s, layer: L.polygon(outline(s), style).addTo(map) });
    }

    function remove(guid) {
        const old = sectors.get(guid);
        if (old) {
            old.layer.remove();
            sectors.delete(guid);
        }
    }

    function parse(json) {
        try {
            return JSON.parse(String(json));
        } catch (e) {
            return null;
        }
    }

    // JSON text of [[guid, lng, lat, direction, angle, range], ...]: replaces every sector.
    window.setFieldsOfView = function (json) {
        const list = parse(json);
        for (const guid of Array.from(sectors.keys()))
            remove(guid);
        if (!Array.isArray(list))
            return;
        for (const entry of list) {
            const s = sectorFrom(entry);
            if (s)
                place(s);
        }
    };

    // JSON text of one [guid, lng, lat, direction, angle, range].
    window.setFieldOfView = function (json) {
        const s = sectorFrom(parse(json));
        if (s)
            place(s);
    };

    // Moves a marker to a position the program wrote, unless it is there already (the page
    // moved it itself, by a drag).
    window.placeItem = function (guid, lng, lat) {
        const item = gis.item(String(guid));
        const x = finite(lng, NaN);
        const y = finite(lat, NaN);
        if (!item || !Number.isFinite(x) || !Number.isFinite(y) || (item.lng === x && item.lat === y))
            return;
        window.addItem_lnglat(item.guid, item.icon, item.name, x, y);
    };

    // The old map's sectors go with its items.
    const clearItems = window.clearItems;
    window.clearItems = function () {
        clearItems();
        for (const guid of Array.from(sectors.keys()))
            remove(guid);
    };

    gis.fieldOfViewCount = () => sectors.size;
    // The sector of a camera and how far, in metres, its outline reaches from the camera.
    gis.fieldOfView = (guid) => {
        const s = sectors.get(String(guid));
        if (!s)
            return null;
        const points = s.layer.getLatLngs()[0];
        const reach = Math.max(...points.map((p) => map.distance([s.sector.lat, s.sector.lng], p)));
        return Object.assign({ points: points.length, reach: reach }, s.sector);
    };
})();
