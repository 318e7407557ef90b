// The GIS page's script: the functions the program calls, the markers, and the reports
// sent back through the bridge object "gisMapView".
'use strict';

(function () {
    const items = new Map(); // guid -> {guid, icon, name, lng, lat, look, tip, alarms}
    const markers = new Map(); // guid -> L.marker shown now
    // The clusters shown now, drawn on a canvas of their own under the markers:
    // [{id, lat, lng, look, text}].
    let clusters = [];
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
    // Cameras went into or out of alarm since the index was made: it is made again at most
    // once a second (a second of 100,000 points costs a frame), and meanwhile those in alarm
    // stand alone all the same and count for no cluster's look.
    let indexStale = false;
    let indexMadeAt = 0;
    let staleTimer = null;
    const IndexPeriodMs = 1000;
    // The item of each point of the index, by the point's number in it.
    let indexItems = [];
    // The worst look of every cluster of the index, by cluster id; null: to be worked out.
    let clusterLooks = null;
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
        // A drag's glide stops three times sooner than Leaflet's own (a third of the way): the
        // view is still within a few tenths of a second of letting go.
        inertiaDeceleration: 9000,
    });
    map.setView([20, 0], 2, { animate: false });

    // Offline base map: land and country borders from Natural Earth (world-atlas). It lies in
    // a pane of its own below the tile pane, so configured tiles cover it and it shows only
    // where they have none.
    map.createPane('znOutline').style.zIndex = 150;
    const outline = window.znOutline && window.znOutline.create(window.znAtlas || {}, 'znOutline', {
        land: { color: '#2b4a5e', weight: 0.6, fillColor: '#1c3242' },
        borders: { color: '#4f7891', weight: 0.7 },
    });
    if (outline)
        outline.addTo(map);

    // The clusters of a large map, under the markers; a click on one zooms in until it opens.
    // The canvas spans the whole map and takes no pointer of its own: the map finds the
    // cluster under a click, and what lies below (a placed plan) still gets its clicks.
    const clusterPane = map.createPane('znClusters');
    clusterPane.style.zIndex = 590;
    clusterPane.style.pointerEvents = 'none';
    const clusterLayer = window.znClusters.create('znClusters');
    clusterLayer.addTo(map);
    map.on('click', (e) => {
        const c = index && clusterLayer.clusterAt(e.containerPoint);
        if (c)
            map.setView([c.lat, c.lng], index.getClusterExpansionZoom(c.id));
    });
    map.on('mousemove', (e) => {
        map.getContainer().classList.toggle('zn-over-cluster',
                                            !!clusterLayer.clusterAt(e.containerPoint));
    });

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

    // A marker's elements: its icon, the look's badge, the alarm count and the name. Copied
    // from one made once: hundreds come into view at a time on a large map.
    const markerTemplate = (function () {
        const box = document.createElement('div');
        const img = document.createElement('img');
        img.alt = '';
        box.appendChild(img);
        for (const name of ['zn-badge', 'zn-count', 'zn-label']) {
            const span = document.createElement('span');
            span.className = name;
            box.appendChild(span);
        }
        return box;
    })();
    const BadgeChild = 1, CountChild = 2, LabelChild = 3;

    function makeIcon(item) {
        const box = markerTemplate.cloneNode(true);
        box.firstChild.src = fileUrl(item.icon);
        // Names only ever become text, never markup.
        box.children[LabelChild].textContent = item.name;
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
        box.children[BadgeChild].textContent = lookMarks[look] || '';
        box.children[CountChild].textContent = item.alarms > 0 ? String(item.alarms) : '';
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

    // A marker placed by a plain translation: Leaflet's 3D one gives every marker a compositing
    // layer of its own, and a thousand layers make every frame of a pan slow; in the markers'
    // pane they are drawn as one.
    const ItemMarker = L.Marker.extend({
        _setPos(pos) {
            L.Marker.prototype._setPos.call(this, pos);
            if (this._icon)
                this._icon.style.transform = 'translate(' + pos.x + 'px,' + pos.y + 'px)';
        },
    });

    function createMarker(item) {
        const marker = new ItemMarker([item.lat, item.lng], { icon: makeIcon(item),
                                                              draggable: dragging,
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
        clusters = [];
        clusterLayer.setClusters(clusters);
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
        } else {
            renderClustered();
        }
        declutterLabels();
    }

    // Names that would overlap a name already shown are left out: the focused and the
    // selected marker's first, then those in alarm, then the others as they come.
    function declutterLabels() {
        const cell = 128;
        const taken = new Map(); // grid cell -> label rectangles in it
        const rank = (m) => (m.znGuid === focusGuid ? 9 : m.znGuid === selected ? 8
            : (items.get(m.znGuid) || {}).look || 0);
        const shown = Array.from(markers.values()).sort((a, b) => rank(b) - rank(a));
        const size = map.getSize();
        for (const m of shown) {
            const el = m.getElement();
            const item = items.get(m.znGuid);
            const label = el && item && el.firstChild && el.firstChild.children[LabelChild];
            if (!label)
                continue;
            const p = map.latLngToContainerPoint(m.getLatLng());
            // The label's place below the icon: about 7 pixels a character, up to its limit.
            const w = Math.min(240, 7 * item.name.length + 4);
            const r = [p.x - w / 2, p.y + 14, p.x + w / 2, p.y + 30];
            if (r[2] < 0 || r[0] > size.x || r[3] < 0 || r[1] > size.y) {
                label.hidden = false;
                continue;
            }
            const cells = [];
            let overlaps = false;
            for (let cx = Math.floor(r[0] / cell); cx <= Math.floor(r[2] / cell); ++cx) {
                for (let cy = Math.floor(r[1] / cell); cy <= Math.floor(r[3] / cell); ++cy) {
                    const key = cx * 65536 + cy;
                    cells.push(key);
                    for (const o of taken.get(key) || []) {
                        if (o[0] < r[2] && r[0] < o[2] && o[1] < r[3] && r[1] < o[3])
                            overlaps = true;
                    }
                }
            }
            if (label.hidden !== overlaps)
                label.hidden = overlaps;
            if (overlaps)
                continue;
            for (const key of cells) {
                if (!taken.has(key))
                    taken.set(key, []);
                taken.get(key).push(r);
            }
        }
    }

    function renderClustered() {
        // Many markers: only clusters and the points in view that stand alone.
        const now = performance.now();
        if (indexStale && !indexDirty && index && now - indexMadeAt < IndexPeriodMs) {
            if (!staleTimer) {
                staleTimer = setTimeout(() => {
                    staleTimer = null;
                    scheduleRender();
                }, IndexPeriodMs - (now - indexMadeAt));
            }
        } else if (indexDirty || indexStale || !index) {
            const points = [];
            indexItems = [];
            for (const item of items.values()) {
                if (inAlarm(item))
                    continue;
                indexItems.push(item);
                points.push({ type: 'Feature', properties: { guid: item.guid },
                              geometry: { type: 'Point', coordinates: [item.lng, item.lat] } });
            }
            index = new Supercluster({ radius: 60, maxZoom: 14, nodeSize: 128 }).load(points);
            indexDirty = false;
            indexStale = false;
            indexMadeAt = performance.now();
            clusterLooks = null;
            clearClusters();
        }
        const b = map.getBounds();
        const bbox = [Math.max(-180, b.getWest()), Math.max(-85, b.getSouth()),
                      Math.min(180, b.getEast()), Math.min(85, b.getNorth())];
        const zoom = Math.round(map.getZoom());
        const wanted = new Set();
        const before = clusters;
        clusters = [];
        for (const c of index.getClusters(bbox, zoom)) {
            const [lng, lat] = c.geometry.coordinates;
            if (c.properties.cluster) {
                const id = c.properties.cluster_id;
                const look = clusterLook(id);
                clusters.push({ id, lat, lng, look, text: (lookMarks[look] ? lookMarks[look] + ' ' : '') +
                    String(c.properties.point_count_abbreviated) });
            } else {
                wanted.add(c.properties.guid);
            }
        }
        // Drawn again only when it changed: a live look that leaves every cluster's look as it
        // was costs no new frame.
        const same = (a, b) => a.id === b.id && a.look === b.look && a.text === b.text &&
            a.lat === b.lat && a.lng === b.lng;
        if (clusters.length !== before.length || clusters.some((c, i) => !same(c, before[i])))
            clusterLayer.setClusters(clusters);
        else
            clusters = before;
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
        if (!clusterLooks)
            clusterLooks = worstLooks();
        if (clusterLooks)
            return clusterLooks.get(id) || LookUnknown;
        let worst = LookUnknown;
        for (const leaf of index.getLeaves(id, Infinity)) {
            const item = items.get(leaf.properties.guid);
            if (item && !inAlarm(item) && item.look > worst)
                worst = item.look;
        }
        return worst;
    }

    // Every cluster's worst look at once, from the members up through the zoom levels, in
    // the index's own tables (supercluster 8: per zoom a flat array of entries of `stride`
    // numbers: x, y, zoom, point number or cluster id, parent cluster id, point count).
    // A pass over the index costs about as much as one getLeaves of a large cluster. Null
    // when the tables are not laid out so.
    function worstLooks() {
        const trees = index.trees;
        const stride = index.stride;
        if (!Array.isArray(trees) || !(stride >= 6))
            return null;
        const looks = new Map();
        for (let z = trees.length - 1; z >= 0; --z) {
            const data = trees[z] && trees[z].data;
            if (!data)
                continue;
            if (!Array.isArray(data) && !ArrayBuffer.isView(data))
                return null;
            for (let k = 0; k < data.length; k += stride) {
                const parent = data[k + 4];
                if (parent < 0)
                    continue;
                const id = data[k + 3];
                let look;
                if (data[k + 5] > 1) {
                    look = looks.get(id) || LookUnknown;
                } else {
                    const item = indexItems[id];
                    look = item && !inAlarm(item) ? item.look || LookUnknown : LookUnknown;
                }
                if (look > (looks.get(parent) || LookUnknown))
                    looks.set(parent, look);
                else if (!looks.has(parent))
                    looks.set(parent, LookUnknown);
            }
        }
        return looks;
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
        indexItems = [];
        clusterLooks = null;
    };

    window.addItem_lnglat = function (guid, icon, name, lng, lat) {
        const item = { guid: String(guid), icon: String(icon), name: String(name),
                       lng: number(lng, 0), lat: number(lat, 0) };
        removeMarker(item.guid);
        items.set(item.guid, item);
        indexDirty = true;
        scheduleRender();
    };

    // The pages features beyond the calls every GIS page has, for the program to ask.
    window.gisPageFeatures = ['addItems'];

    // Many items in one call: an object of columns (or its JSON text), index i for the i-th
    // item, {icons: [path, ...], guid: [...], name: [...], icon: [index into icons, ...],
    // lng: [...], lat: [...]}; each item as addItem_lnglat takes it.
    window.addItems = function (data) {
        let d;
        try {
            d = typeof data === 'object' ? data : JSON.parse(String(data));
        } catch (e) {
            return;
        }
        if (!d || !Array.isArray(d.guid))
            return;
        const icons = Array.isArray(d.icons) ? d.icons.map(String) : [];
        const column = (name) => (Array.isArray(d[name]) ? d[name] : []);
        const names = column('name'), icon = column('icon'), lng = column('lng'),
            lat = column('lat');
        for (let i = 0; i < d.guid.length; ++i) {
            const guid = String(d.guid[i]);
            if (markers.has(guid))
                removeMarker(guid);
            items.set(guid, { guid, icon: icons[icon[i]] || icons[0] || '',
                              name: String(names[i] ?? ''), lng: number(lng[i], 0),
                              lat: number(lat[i], 0) });
        }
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
                indexStale = true; // it leaves or joins the clusters
            item.tip = String(entry[2] || '');
            item.alarms = Number(entry[3]) || 0;
            const box = markerBox(item.guid);
            if (box) {
                showLook(box, item);
            } else {
                clustered = true;
                clusterLooks = null;
            }
        }
        if (items.size > clusterThreshold && (clustered || indexDirty || indexStale))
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
        clusterCount: () => clusters.length,
        selected: () => selected,
        dragging: () => dragging,
        mapGuid: () => mapGuid,
        item: (guid) => { const i = items.get(guid); return i ? Object.assign({}, i) : null; },
        markerShown: (guid) => markers.has(guid),
        markerTitle: (guid) => { const b = markerBox(guid); return b ? b.title : null; },
        markerClass: (guid) => { const b = markerBox(guid); return b ? b.className : null; },
        clusterLooks: () => clusters.map((c) => 'zn-cluster zn-look-' + c.look),
        // Where each cluster shown now is drawn, in the map container's pixels.
        clusterPoints: () => clusters.map((c) => map.latLngToContainerPoint([c.lat, c.lng])),
        // The middle of guid's marker icon in the map container's pixels, or null when its
        // marker is not shown (in a cluster, or no such item).
        markerPoint: (guid) => {
            const m = markers.get(guid);
            return m ? map.latLngToContainerPoint(m.getLatLng()) : null;
        },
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
            // In the edit state, moves guid's item by (dx, dy) pixels of the map as a drag
            // there would, and reports it; false outside the edit state.
            nudge: (guid, dx, dy) => {
                const item = dragging && items.get(guid);
                if (!item)
                    return false;
                const p = map.latLngToContainerPoint([item.lat, item.lng]).add([dx, dy]);
                const ll = map.containerPointToLatLng(p);
                item.lng = wrappedLng(ll.lng);
                item.lat = ll.lat;
                const marker = markers.get(guid);
                if (marker)
                    marker.setLatLng([item.lat, item.lng]);
                indexDirty = true;
                scheduleRender();
                keysFollow();
                report('itemDragEvent', item.guid, item.lng, item.lat);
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
