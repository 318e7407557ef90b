// The GIS page's base maps: the configured tile sources (XYZ templates, WMS, MBTiles through
// the program's scheme), a switcher between them and the bundled outline, and the fall back
// to the outline, with a note, when the source shown fails.
'use strict';

(function () {
    // A view of the shown source whose tiles all failed is a strike; a source that has shown
    // no tile since it was chosen fails at the first, one that has at the third in a row
    // (a server without tiles for a place or level the operator looks at is no failure yet).
    const strikeLimit = 3;

    function htmlText(text) {
        const span = document.createElement('span');
        span.textContent = String(text);
        return span.innerHTML;
    }

    function makeLayer(o) {
        // Above a file's deepest level its tiles are magnified (maxNativeZoom); below its
        // shallowest the outline alone shows.
        const options = { maxZoom: 19, keepBuffer: 1 };
        if (Array.isArray(o.subdomains) && o.subdomains.length > 0)
            options.subdomains = o.subdomains;
        if (Number.isInteger(o.minZoom))
            options.minZoom = o.minZoom;
        if (Number.isInteger(o.maxNativeZoom))
            options.maxNativeZoom = o.maxNativeZoom;
        if (Array.isArray(o.bounds) && o.bounds.length === 2)
            options.bounds = L.latLngBounds(o.bounds);
        if (o.kind !== 'wms')
            return limited(L.tileLayer(String(o.url), options), o.timeoutMs);
        // Leaflet asks in the map's CRS (EPSG:3857) with the axis order of the version: SRS
        // for 1.1.1, CRS for 1.3.0, the box in metres as x, y either way.
        const w = o.wms || {};
        Object.assign(options, {
            layers: String(w.layers || ''),
            styles: String(w.styles || ''),
            format: String(w.format || 'image/png'),
            transparent: w.transparent === true,
            version: String(w.version || '1.1.1'),
            uppercase: true,
        });
        return limited(L.tileLayer.wms(String(o.url), options), o.timeoutMs);
    }

    // A tile not loaded within timeoutMs counts as failed (tileerror) and its download is
    // abandoned: a server that accepts and never answers would keep it pending, and the view's
    // "load" (and with it the fall back) would never come.
    function limited(layer, timeoutMs) {
        const limit = Number(timeoutMs);
        if (!(limit > 0))
            return layer;
        const create = layer.createTile;
        layer.createTile = function (coords, done) {
            let finished = false;
            let timer = 0;
            const tile = create.call(this, coords, (error, el) => {
                if (finished)
                    return;
                finished = true;
                clearTimeout(timer);
                done(error, el);
            });
            timer = setTimeout(() => {
                // Leaflet abandons a tile it no longer wants by emptying its source.
                if (finished || tile.getAttribute('src') === L.Util.emptyImageUrl)
                    return;
                finished = true;
                done(new Error('timed out'), tile);
                tile.src = L.Util.emptyImageUrl;
            }, limit);
            return tile;
        };
        return layer;
    }

    // map: the page's Leaflet map; bridge: the program's object; stats: counts tiles loaded
    // and failed. Returns read-only views of the base maps for diagnostics.
    window.znTileLayers = function (map, bridge, stats) {
        const texts = bridge.texts || {};
        let configured = Array.isArray(bridge.tileLayers) ? bridge.tileLayers : [];
        if (configured.length === 0 && bridge.tileLayer && bridge.tileLayer.url)
            configured = [bridge.tileLayer];
        const problems = Array.isArray(bridge.tileProblems) ? bridge.tileProblems : [];

        const note = document.createElement('div');
        note.className = 'zn-tile-note';
        note.setAttribute('role', 'alert');
        note.hidden = true;
        const noteText = document.createElement('span');
        const close = document.createElement('button');
        close.type = 'button';
        close.textContent = '\u00D7';
        close.title = String(texts.close || 'Close');
        note.appendChild(noteText);
        note.appendChild(close);
        map.getContainer().appendChild(note);
        L.DomEvent.disableClickPropagation(note);
        L.DomEvent.on(close, 'click', () => { note.hidden = true; });
        const showNote = (text) => {
            noteText.textContent = text;
            note.hidden = !text;
        };

        // The outline itself lies in a pane of its own below every tile layer and stays; this
        // empty layer is what choosing it in the switcher puts on top of it: nothing.
        const outline = L.layerGroup();
        const outlineName = String(texts.outline || 'Outline (offline)');
        const entries = [];
        const bases = {};
        let current = null;
        let fallingBack = false;

        function fallBack(entry) {
            fallingBack = true;
            try {
                map.removeLayer(entry.layer);
                outline.addTo(map);
            } finally {
                fallingBack = false;
            }
            showNote(String(texts.failed || 'The tiles of "%1" cannot be loaded.')
                .replace('%1', () => entry.name));
        }

        for (const options of configured) {
            if (!options || !options.url)
                continue;
            const given = String(options.name || options.url);
            let name = given;
            for (let n = 2; bases[htmlText(name)] || name === outlineName; ++n)
                name = given + ' (' + n + ')';
            const entry = { name, layer: makeLayer(options), strikes: 0, everLoaded: false,
                            loaded: 0, failed: 0 };
            entry.layer.on('loading', () => {
                entry.loaded = 0;
                entry.failed = 0;
            });
            entry.layer.on('tileload', () => {
                stats.tilesLoaded++;
                entry.loaded++;
                entry.everLoaded = true;
                entry.strikes = 0;
            });
            entry.layer.on('tileerror', () => {
                stats.tilesFailed++;
                entry.failed++;
            });
            // Every tile of the view has loaded or failed.
            entry.layer.on('load', () => {
                if (current !== entry || entry.loaded > 0 || entry.failed === 0)
                    return;
                if (++entry.strikes >= (entry.everLoaded ? strikeLimit : 1))
                    fallBack(entry);
            });
            // The switcher writes names as markup.
            bases[htmlText(name)] = entry.layer;
            entries.push(entry);
        }
        bases[htmlText(outlineName)] = outline;

        map.on('baselayerchange', (e) => {
            current = entries.find((x) => x.layer === e.layer) || null;
            if (current) {
                current.strikes = 0;
                current.everLoaded = false;
            }
            if (!fallingBack)
                showNote('');
        });

        if (entries.length > 0)
            L.control.layers(bases, null, { position: 'topright', collapsed: true }).addTo(map);
        if (problems.length > 0)
            showNote(problems.map(String).join('\n'));

        let begun = false;
        return {
            // Shows the first source once the program has given the map its view: the tiles
            // of the page's own starting view would be asked for in vain.
            begin: () => {
                if (begun)
                    return;
                begun = true;
                if (entries.length > 0)
                    entries[0].layer.addTo(map);
                else
                    outline.addTo(map);
            },
            names: () => entries.map((x) => x.name).concat([outlineName]),
            shown: () => (current ? current.name : outlineName),
            note: () => (note.hidden ? '' : noteText.textContent),
        };
    };
})();
