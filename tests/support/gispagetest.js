// Test-only: put into the GIS page by the tests before it loads, never shipped. Finds the
// page's Leaflet map and markers and its bridge object as they are made, so that the tests
// can ask where a marker lies (to press the real mouse there) and what the page holds.
(function () {
    'use strict';
    const t = {
        map: null,
        markers: new Set(),
        bridge: null,
        // When true before the page's script runs, the page's channel waits for openChannel().
        holdChannel: false,
        heldChannel: null,
        wheelAngle: 0,
        settled: false,
    };
    window.znTest = t;

    // Leaflet's classes run init hooks on every instance: the map and each marker.
    let leaflet;
    Object.defineProperty(window, 'L', {
        configurable: true,
        get: () => leaflet,
        set: (value) => {
            leaflet = value;
            if (value && value.Map && value.Marker) {
                value.Map.addInitHook(function () { t.map = this; });
                value.Marker.addInitHook(function () { t.markers.add(this); });
            }
        },
    });

    let channelClass;
    Object.defineProperty(window, 'QWebChannel', {
        configurable: true,
        get: () => channelClass,
        set: (Real) => {
            channelClass = function (transport, ready) {
                const open = () => new Real(transport, (channel) => {
                    t.bridge = channel.objects.gisMapView;
                    if (ready)
                        ready(channel);
                });
                if (t.holdChannel)
                    t.heldChannel = open;
                else
                    open();
            };
        },
    });

    t.openChannel = () => {
        const open = t.heldChannel;
        t.heldChannel = null;
        if (open)
            open();
        return !!open;
    };

    t.marker = (guid) => {
        for (const m of t.markers) {
            if (m.znGuid === guid && t.map && t.map.hasLayer(m))
                return m;
        }
        return null;
    };

    // The centre of a marker's icon in page pixels (the web view's), or null.
    t.markerPoint = (guid) => {
        const m = t.marker(guid);
        const el = m && m.getElement();
        if (!el)
            return null;
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    };

    // The page pixel of a longitude and latitude.
    t.pointOf = (lng, lat) => {
        const p = t.map.latLngToContainerPoint([lat, lng]);
        const r = t.map.getContainer().getBoundingClientRect();
        return { x: r.left + p.x, y: r.top + p.y };
    };

    // The frame drawn round a marker's icon.
    t.iconFrame = (guid) => {
        const m = t.marker(guid);
        const img = m && m.getElement() && m.getElement().querySelector('img');
        if (!img)
            return null;
        const style = getComputedStyle(img);
        return { style: style.outlineStyle, width: style.outlineWidth, colour: style.outlineColor };
    };

    t.bridgeMembers = () => (t.bridge ? Object.getOwnPropertyNames(t.bridge) : null);
    t.bridgeFunctions = () => (t.bridge ? Object.keys(t.bridge).filter(
        (k) => typeof t.bridge[k] === 'function') : null);


    // Adds up the wheel rotation the page received; settle() sets settled once every timer the
    // page started before it (Leaflet waits a little after a wheel event) has run.
    // The engine may merge wheel events: their rotation adds up all the same.
    window.addEventListener('wheel', (e) => { t.wheelAngle += e.wheelDeltaY; },
                            { capture: true, passive: true });
    t.settle = (ms) => {
        t.settled = false;
        setTimeout(() => { t.settled = true; }, ms);
        return true;
    };
})();
