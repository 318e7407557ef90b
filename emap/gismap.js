// The GIS page's script: the functions the program calls, the markers, and the reports
// sent back through the bridge object "gisMapView".
'use strict';

(function () {
    const items = new Map(); // guid -> {guid, icon, name, lng, lat, look, tip, alarms}
    const markers = new Map(); // guid -> L.marker shown now
    let clusterLayers = [];
    let selected = null;
    let dragging = false;
    let mapGuid = '';
    let bridge = null;
    // Reports made before the channel is ready wait for it: a click on a marker that the
    // program put in early is not lost.
    const pendingReports = [];
    let clusterThreshold = 2000;
    let index = null;
    let indexDirty = true;
    let renderQueued = false;
    // Above zero while the program's own view change runs: such changes are not reported.
    let programMove = 0;
    // Whether the program has given the map its view yet (the base maps wait for it).
    let viewGiven = false;
    // The live looks, as the program numbers them: plain, online, offline, alarm
    // acknowledged, alarm. A marker with an active alarm, acknowledged or not, is never put
    // into a cluster.
    const LookUnknown = 0;
    const LookAlarmAcknowledged = 3;
    const inAlarm = (item) => item.look >= LookAlarmAcknowledged;
    const lookMarks = ['', '\u25CF', '\u2715', '!', '!'];
    // The marker "Show on map" points at, and until when it flashes.
    let focusGuid = null;
    let focusTimer = null;

    const map = L.map('map', {
        attributionControl: false,
        preferCanvas: true,
        minZoom: 1,
        maxZoom: 19,
        worldCopyJump: true,
        doubleClickZoom: true,
        // The wheel is handled below: a touchpad's many small steps add up to one level.
        scrollWheelZoom: false,
    });
    map.setView([20, 0], 2, { animate: false });

    // Offline base map: land and country borders from Natural Earth (world-atlas). It lies in
    // a pane of its own below the tile pane, so configured tiles cover it and it shows only
    // where they have none.
    const atlas = window.znAtlas || {};
    map.createPane('znOutline').style.zIndex = 150;
    const canvas = L.canvas({ padding: 0.2, pane: 'znOutline' });
    if (atlas.land) {
        L.geoJSON(topojson.feature(atlas.land, atlas.land.objects.land), {
            renderer: canvas, interactive: false,
            style: { color: '#2b4a5e', weight: 0.6, fillColor: '#1c3242', fillOpacity: 1 },
        }).addTo(map);
    }
    if (atlas.countries) {
        L.geoJSON(topojson.mesh(atlas.countries, atlas.countries.objects.countries,
                                (a, b) => a !== b), {
            renderer: canvas, interactive: false,
            style: { color: '#4f7891', weight: 0.7, fill: false },
        }).addTo(map);
    }

    // At a site's zoom the offline map is all land: the scale tells the operator distances.
    L.control.scale({ imperial: false, position: 'bottomleft' }).addTo(map);

    // The picture maps placed on this one (gisplans.js).
    if (typeof window.znPlansInit === 'function')
        window.znPlansInit(map, report);

    function report(name, ...args) {
        if (!bridge) {
            // Only the latest view matters; every other report is kept in order.
            if (name === 'itemCenterAndZoomEvent') {
                const at = pendingReports.findIndex((r) => r.name === name);
                if (at >= 0)
                    pendingReports.splice(at, 1);
            }
            pendingReports.push({ name, args });
            return;
        }
        if (typeof bridge[name] === 'function')
            bridge[name](...args);
    }

    // Longitudes as the program stores them: a world repeated at low zoom or a marker dragged
    // across the date line gives values beyond ±180 that name the same place.
    function wrappedLng(lng) {
        return L.Util.wrapNum(lng, [-180, 180], true);
    }

    function fileUrl(path) {
        if (/^[a-z][a-z0-9+.-]*:\/\//i.test(path) && !/^[a-z]:[\\/]/i.test(path))
            return path;
        let p = String(path).replace(/\\/g, '/');
        if (!p.startsWith('/'))
            p = '/' + p;
        return 'file://' + encodeURI(p).replace(/#/g, '%23').replace(/\?/g, '%3F');
    }

    function makeIcon(item) {
        // Names only ever become text, never markup.
        const box = document.createElement('div');
        const img = document.createElement('img');
        img.src = fileUrl(item.icon);
        img.alt = '';
        const label = document.createElement('span');
        label.className = 'zn-label';
        label.textContent = item.name;
        const badge = document.createElement('span');
        badge.className = 'zn-badge';
        const count = document.createElement('span');
        count.className = 'zn-count';
        box.appendChild(img);
        box.appendChild(badge);
        box.appendChild(count);
        box.appendChild(label);
        showLook(box, item);
        return L.divIcon({ html: box, className: 'zn-marker-icon', iconSize: [24, 24],
                           iconAnchor: [12, 12] });
    }

    // The look by class and mark (its shape reads without colour), the tooltip and the count.
    function showLook(box, item) {
        const look = item.look || LookUnknown;
        box.className = 'zn-marker zn-look-' + look +
            (item.guid === selected ? ' zn-selected' : '') +
            (item.guid === focusGuid ? ' zn-focus' : '');
        // The whole name for the pointer; the label itself is cut to its width.
        box.title = item.tip || item.name;
        box.querySelector('.zn-badge').textContent = lookMarks[look] || '';
        box.querySelector('.zn-count').textContent = item.alarms > 0 ? String(item.alarms) : '';
    }

    function markerBox(guid) {
        const m = guid && markers.get(guid);
        const el = m && m.getElement();
        return el ? el.querySelector('.zn-marker') : null;
    }

    function select(guid) {
        // The marker's element stays: a new one under the pointer between the two clicks of a
        // double click would never see the double click.
        const old = markerBox(selected);
        if (old)
            old.classList.remove('zn-selected');
        selected = guid;
        const box = markerBox(guid);
        if (box)
            box.classList.add('zn-selected');
    }

    function createMarker(item) {
        const marker = L.marker([item.lat, item.lng], { icon: makeIcon(item), draggable: dragging,
                                                        keyboard: false });
        marker.znGuid = item.guid;
        marker.on('click', () => {
            select(item.guid);
            report('itemClickEvent', item.guid);
        });
        marker.on('dblclick', (e) => {
            L.DomEvent.stop(e);
            // The marker's own point, the middle of its icon: the popup goes beside the icon.
            const p = map.latLngToContainerPoint(marker.getLatLng());
            report('itemDblClickEvent', item.guid, Math.round(p.x), Math.round(p.y));
        });
        marker.on('contextmenu', (e) => {
            L.DomEvent.stop(e);
            // The menu is the program's, for the marker the operator pointed at.
            select(item.guid);
            const p = map.latLngToContainerPoint(marker.getLatLng());
            const at = e.containerPoint;
            report('itemContextMenuEvent', item.guid, Math.round(p.x), Math.round(p.y),
                   Math.round(at.x), Math.round(at.y));
        });
        marker.on('dragend', () => {
            const ll = marker.getLatLng();
            item.lng = wrappedLng(ll.lng);
            item.lat = ll.lat;
            indexDirty = true;
            keysFollow();
            report('itemDragEvent', item.guid, item.lng, item.lat);
        });
        marker.addTo(map);
        markers.set(item.guid, marker);
        return marker;
    }

    function removeMarker(guid) {
        const m = markers.get(guid);
        if (m) {
            m.remove();
            markers.delete(guid);
        }
    }

    function clearClusters() {
        for (const layer of clusterLayers)
            layer.remove();
        clusterLayers = [];
    }

    function render() {
        const started = performance.now();
        try {
            renderNow();
        } finally {
            window.znGis.lastRenderMs = performance.now() - started;
        }
    }

    function renderNow() {
        renderQueued = false;
        if (items.size <= clusterThreshold) {
            clearClusters();
            for (const item of items.values()) {
                if (!markers.has(item.guid))
                    createMarker(item);
            }
            return;
        }
        // Many markers: only clusters and the points in view that stand alone.
        if (indexDirty || !index) {
            const points = [];
            for (const item of items.values()) {
                if (inAlarm(item))
                    continue;
                points.push({ type: 'Feature', properties: { guid: item.guid },
                              geometry: { type: 'Point', coordinates: [item.lng, item.lat] } });
            }
            index = new Supercluster({ radius: 60, maxZoom: 14, nodeSize: 128 }).load(points);
            indexDirty = false;
        }
        const b = map.getBounds();
        const bbox = [Math.max(-180, b.getWest()), Math.max(-85, b.getSouth()),
                      Math.min(180, b.getEast()), Math.min(85, b.getNorth())];
        const zoom = Math.round(map.getZoom());
        const wanted = new Set();
        clearClusters();
        for (const c of index.getClusters(bbox, zoom)) {
            const [lng, lat] = c.geometry.coordinates;
            if (c.properties.cluster) {
                const el = document.createElement('div');
                const look = clusterLook(c.properties.cluster_id);
                el.className = 'zn-cluster zn-look-' + look;
                el.textContent = (lookMarks[look] ? lookMarks[look] + ' ' : '') +
                    String(c.properties.point_count_abbreviated);
                const layer = L.marker([lat, lng], {
                    icon: L.divIcon({ html: el, className: 'zn-marker-icon', iconSize: [36, 36] }),
                    keyboard: false,
                });
                const id = c.properties.cluster_id;
                layer.on('click', () => {
                    map.setView([lat, lng], index.getClusterExpansionZoom(id));
                });
                layer.addTo(map);
                clusterLayers.push(layer);
            } else {
                wanted.add(c.properties.guid);
            }
        }
        // A camera in alarm stands alone wherever it is.
        for (const item of items.values()) {
            if (inAlarm(item))
                wanted.add(item.guid);
        }
        for (const guid of Array.from(markers.keys())) {
            if (!wanted.has(guid))
                removeMarker(guid);
        }
        for (const guid of wanted) {
            if (!markers.has(guid) && items.has(guid))
                createMarker(items.get(guid));
        }
    }

    // The worst look among a cluster's members.
    function clusterLook(id) {
        let worst = LookUnknown;
        for (const leaf of index.getLeaves(id, Infinity)) {
            const item = items.get(leaf.properties.guid);
            if (item && item.look > worst)
                worst = item.look;
        }
        return worst;
    }

    function scheduleRender() {
        // Once at the end of the current evaluation, so a whole map is drawn in one go.
        if (!renderQueued) {
            renderQueued = true;
            queueMicrotask(render);
        }
    }

    function number(text, fallback) {
        const n = Number(text);
        return Number.isFinite(n) ? n : fallback;
    }

    // The bridge towards the page: every argument arrives as a string.
    window.clearItems = function () {
        for (const guid of Array.from(markers.keys()))
            removeMarker(guid);
        clearClusters();
        items.clear();
        selected = null;
        index = null;
        indexDirty = true;
        keysFollow();
    };

    window.addItem_lnglat = function (guid, icon, name, lng, lat) {
        const item = { guid: String(guid), icon: String(icon), name: String(name),
                       lng: number(lng, 0), lat: number(lat, 0) };
        removeMarker(item.guid);
        items.set(item.guid, item);
        indexDirty = true;
        scheduleRender();
    };

    // JSON text of [[guid, look, tooltip, active alarms], ...] from the program.
    window.setItemStates = function (json) {
        let list;
        try {
            list = JSON.parse(String(json));
        } catch (e) {
            return;
        }
        if (!Array.isArray(list))
            return;
        let clustered = false;
        for (const entry of list) {
            if (!Array.isArray(entry))
                continue;
            const item = items.get(String(entry[0]));
            if (!item)
                continue;
            const wasInAlarm = inAlarm(item);
            item.look = Number.isInteger(entry[1]) ? entry[1] : LookUnknown;
            if (inAlarm(item) !== wasInAlarm)
                indexDirty = true; // it leaves or joins the clusters
            item.tip = String(entry[2] || '');
            item.alarms = Number(entry[3]) || 0;
            const box = markerBox(item.guid);
            if (box)
                showLook(box, item);
            else
                clustered = true;
        }
        if (items.size > clusterThreshold && (clustered || indexDirty))
            scheduleRender();
    };

    window.focusItem = function (guid) {
        const item = items.get(String(guid));
        if (!item)
            return;
        const old = markerBox(focusGuid);
        focusGuid = item.guid;
        if (old)
            old.classList.remove('zn-focus');
        // Deep enough that no cluster hides it.
        const zoom = items.size > clusterThreshold ? Math.max(map.getZoom(), 15) : map.getZoom();
        programMove++;
        try {
            map.setView([item.lat, item.lng], zoom, { animate: false });
        } finally {
            programMove--;
        }
        if (items.size > clusterThreshold)
            render();
        const box = markerBox(item.guid);
        if (box)
            box.classList.add('zn-focus');
        clearTimeout(focusTimer);
        focusTimer = setTimeout(() => {
            const b = markerBox(focusGuid);
            if (b)
                b.classList.remove('zn-focus');
            focusGuid = null;
        }, 4000);
    };

    window.enableMarkersDragging = function (flag) {
        dragging = String(flag) === '1';
        for (const m of markers.values()) {
            if (!m.dragging)
                continue;
            if (dragging)
                m.dragging.enable();
            else
                m.dragging.disable();
        }
    };

    window.setMapGuid = function (guid) {
        mapGuid = String(guid);
    };

    window.centerAndZoom = function (lng, lat, zoom) {
        const la = Math.max(-85, Math.min(85, number(lat, 0)));
        programMove++;
        try {
            map.setView([la, number(lng, 0)], number(zoom, map.getZoom()), { animate: false });
        } finally {
            programMove--;
        }
        viewGiven = true;
        if (window.znGis.baseMaps)
            window.znGis.baseMaps.begin();
        if (items.size > clusterThreshold)
            scheduleRender();
    };

    window.updateItemName = function (guid, name) {
        const item = items.get(String(guid));
        if (!item)
            return;
        item.name = String(name);
        const box = markerBox(item.guid);
        if (box) {
            box.title = item.tip || item.name;
            box.querySelector('.zn-label').textContent = item.name;
        }
        keysFollow();
    };

    window.deleteCurrentMarker = function () {
        if (!selected || !items.has(selected))
            return;
        const guid = selected;
        removeMarker(guid);
        items.delete(guid);
        indexDirty = true;
        selected = null;
        keysFollow();
        report('itemDeleteEvent', guid);
    };

    window.calcLng = function (x) {
        const size = map.getSize();
        return wrappedLng(map.containerPointToLatLng([number(x, 0), size.y / 2]).lng);
    };

    window.calcLat = function (y) {
        const size = map.getSize();
        return map.containerPointToLatLng([size.x / 2, number(y, 0)]).lat;
    };

    // A resize of the widget (a panel appearing beside it, the window changing) moves the
    // view too, but the operator did not: that moveend is not theirs to report.
    let resizeMove = false;
    map.on('resize', () => {
        resizeMove = true;
    });

    map.on('moveend', () => {
        if (items.size > clusterThreshold)
            scheduleRender();
        if (resizeMove) {
            resizeMove = false;
            return;
        }
        if (programMove > 0)
            return;
        const c = map.getCenter();
        report('itemCenterAndZoomEvent', mapGuid, wrappedLng(c.lng), c.lat,
               Math.round(map.getZoom()));
    });

    // A right click beside the markers: the program's menu for the map there.
    map.on('contextmenu', (e) => {
        report('mapContextMenuEvent', Math.round(e.containerPoint.x),
               Math.round(e.containerPoint.y));
    });

    // One zoom level per wheel notch (120 eighths of a degree, as the program's wheel events
    // count them), however many events bring it: a touchpad sends many small ones.
    let wheelAngle = 0;
    L.DomEvent.on(map.getContainer(), 'wheel', (e) => {
        L.DomEvent.preventDefault(e);
        const angle = e.wheelDeltaY || e.wheelDeltaX || 0;
        wheelAngle += angle;
        const steps = Math.trunc(wheelAngle / 120);
        if (!steps)
            return;
        wheelAngle -= steps * 120;
        const zoom = Math.max(map.getMinZoom(), Math.min(map.getMaxZoom(),
                                                         map.getZoom() + steps));
        if (zoom !== map.getZoom())
            map.setZoomAround(map.mouseEventToContainerPoint(e), zoom, { animate: false });
    });

    // Views of the page's state for diagnostics.
    window.znGis = {
        markerCount: () => markers.size,
        mapSize: () => map.getSize(),
        itemCount: () => items.size,
        clusterCount: () => clusterLayers.length,
        selected: () => selected,
        dragging: () => dragging,
        mapGuid: () => mapGuid,
        item: (guid) => { const i = items.get(guid); return i ? Object.assign({}, i) : null; },
        markerShown: (guid) => markers.has(guid),
        markerTitle: (guid) => { const b = markerBox(guid); return b ? b.title : null; },
        markerClass: (guid) => { const b = markerBox(guid); return b ? b.className : null; },
        clusterLooks: () => clusterLayers.map((l) => {
            const el = l.getElement();
            const c = el && el.querySelector('.zn-cluster');
            return c ? c.className : '';
        }),
        focused: () => focusGuid,
        labelOf: (guid) => {
            const m = markers.get(guid);
            const el = m && m.getElement();
            const label = el && el.querySelector('.zn-label');
            return label ? label.textContent : null;
        },
        markerDraggable: (guid) => {
            const m = markers.get(guid);
            return !!(m && m.dragging && m.dragging.enabled());
        },
        view: () => ({ lng: map.getCenter().lng, lat: map.getCenter().lat, zoom: map.getZoom() }),
        channelReady: () => bridge !== null,
        leafletMap: () => map,
        tileUrl: () => (bridge ? bridge.tileUrl : null),
        lastRenderMs: 0,
        tilesLoaded: 0,
        tilesFailed: 0,
    };

    // The keyboard's cursor over the items (giskeys.js), in the order the program gave them.
    window.znGis.keys = typeof window.znKeyCursor === 'function'
        ? window.znKeyCursor(map, {
            items: () => items.values(),
            item: (guid) => items.get(guid),
            selected: () => selected,
            select: (guid) => {
                select(guid);
                report('itemClickEvent', guid);
            },
            open: (guid, x, y) => report('itemDblClickEvent', guid, x, y),
            escape: () => report('escapeKeyEvent'),
            // What the toolbar's Delete Item does, in the edit state only.
            remove: () => {
                if (!dragging)
                    return false;
                window.deleteCurrentMarker();
                return true;
            },
            bridge: () => bridge,
        })
        : null;

    function keysFollow() {
        if (window.znGis.keys)
            window.znGis.keys.refresh();
    }

    function useBridge(object) {
        bridge = object;
        if (Number.isFinite(object.clusterThreshold) && object.clusterThreshold > 0)
            clusterThreshold = object.clusterThreshold;
        if (typeof window.znTileLayers === 'function') {
            window.znGis.baseMaps = window.znTileLayers(map, object, window.znGis);
            if (viewGiven)
                window.znGis.baseMaps.begin();
        }
    }

    if (typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined') {
        new QWebChannel(qt.webChannelTransport, (channel) => {
            useBridge(channel.objects.gisMapView);
            for (const r of pendingReports.splice(0))
                report(r.name, ...r.args);
        });
    }
})();
