// The bundled base map: land and country borders drawn on one canvas. The shapes are
// projected once; each zoom level draws them thinned to what its pixels can show, only the
// shapes in view and, for land, clipped to the canvas, so a step of the view costs a few
// milliseconds however far in it goes.
'use strict';

// A canvas of Leaflet's that one of ours draws on: after every change of its place or size
// (which clears it) or of what it shows, _paint() runs once before the next frame, however
// many changes a view step makes.
window.znFrameCanvas = L.Canvas.extend({
    initialize(options) {
        L.Canvas.prototype.initialize.call(this, options);
        this._queued = false;
    },

    _updatePaths() {
        if (this._queued)
            return;
        this._queued = true;
        L.Util.requestAnimFrame(() => {
            this._queued = false;
            if (this._map && this._ctx)
                this._paint();
        });
    },
});

window.znOutline = (function () {
    const MaxLat = 85.0511287798;
    // Thinned copies are kept up to this zoom; deeper, every point of the data is shown.
    const FullDetailZoom = 9;
    // Points closer than this many pixels to the last one kept are left out.
    const Tolerance = 0.6;

    // Web Mercator in world units: the whole world is 0..1 on both axes.
    function projectRing(coords) {
        const out = new Float64Array(coords.length * 2);
        let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
        for (let i = 0; i < coords.length; ++i) {
            const lat = Math.max(-MaxLat, Math.min(MaxLat, coords[i][1]));
            const s = Math.sin(lat * Math.PI / 180);
            const x = (coords[i][0] + 180) / 360;
            const y = 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
            out[2 * i] = x;
            out[2 * i + 1] = y;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
        return { points: out, minX, minY, maxX, maxY };
    }

    // Rings (or lines) of a GeoJSON geometry, feature or collection.
    function collect(geo, out) {
        if (!geo)
            return out;
        if (geo.type === 'FeatureCollection')
            geo.features.forEach((f) => collect(f, out));
        else if (geo.type === 'Feature')
            collect(geo.geometry, out);
        else if (geo.type === 'Polygon' || geo.type === 'MultiLineString')
            geo.coordinates.forEach((c) => out.push(projectRing(c)));
        else if (geo.type === 'MultiPolygon')
            geo.coordinates.forEach((p) => p.forEach((c) => out.push(projectRing(c))));
        else if (geo.type === 'LineString')
            out.push(projectRing(geo.coordinates));
        return out;
    }

    function thinned(ring, tolerance) {
        const p = ring.points;
        const n = p.length / 2;
        if (n <= 4)
            return ring;
        const out = new Float64Array(p.length);
        const t2 = tolerance * tolerance;
        let lx = p[0], ly = p[1], m = 1;
        out[0] = lx;
        out[1] = ly;
        for (let i = 1; i < n - 1; ++i) {
            const dx = p[2 * i] - lx, dy = p[2 * i + 1] - ly;
            if (dx * dx + dy * dy < t2)
                continue;
            lx = out[2 * m] = p[2 * i];
            ly = out[2 * m + 1] = p[2 * i + 1];
            ++m;
        }
        out[2 * m] = p[p.length - 2];
        out[2 * m + 1] = p[p.length - 1];
        ++m;
        if (m < 3)
            return null; // smaller than a pixel or two at this zoom
        return { points: out.subarray(0, 2 * m), minX: ring.minX, minY: ring.minY,
                 maxX: ring.maxX, maxY: ring.maxY };
    }

    // Sutherland-Hodgman against one side of the rectangle: axis 0 = x, 1 = y; keep values
    // >= limit (sign 1) or <= limit (sign -1).
    function clipSide(input, axis, limit, sign) {
        const out = [];
        const n = input.length / 2;
        if (!n)
            return out;
        let px = input[2 * (n - 1)], py = input[2 * (n - 1) + 1];
        let pIn = sign * ((axis ? py : px) - limit) >= 0;
        for (let i = 0; i < n; ++i) {
            const x = input[2 * i], y = input[2 * i + 1];
            const cIn = sign * ((axis ? y : x) - limit) >= 0;
            if (cIn !== pIn) {
                const t = ((axis ? py : px) - limit) / ((axis ? py - y : px - x));
                out.push(px + (x - px) * t, py + (y - py) * t);
            }
            if (cIn)
                out.push(x, y);
            px = x;
            py = y;
            pIn = cIn;
        }
        return out;
    }

    const Renderer = window.znFrameCanvas.extend({
        initialize(shapes, options) {
            window.znFrameCanvas.prototype.initialize.call(this, options);
            this._shapes = shapes;
            this._levels = new Map(); // zoom -> {land, borders} thinned
            this.lastPaintMs = 0;
        },

        _level(zoom) {
            const z = Math.max(0, Math.floor(zoom));
            if (z > FullDetailZoom)
                return this._shapes;
            let level = this._levels.get(z);
            if (!level) {
                const tolerance = Tolerance / (256 * Math.pow(2, z));
                const thin = (list) => list.map((r) => thinned(r, tolerance)).filter((r) => r);
                level = { land: thin(this._shapes.land), borders: thin(this._shapes.borders) };
                this._levels.set(z, level);
            }
            return level;
        },

        _paint() {
            const started = performance.now();
            const map = this._map;
            const b = this._bounds;
            const ctx = this._ctx;
            const zoom = map.getZoom();
            const scale = 256 * Math.pow(2, zoom);
            const origin = map.getPixelOrigin();
            const level = this._level(zoom);
            // The canvas in world units, and a margin beyond it for the clipped edges.
            const margin = 4;
            const left = b.min.x - margin, right = b.max.x + margin;
            const top = b.min.y - margin, bottom = b.max.y + margin;
            // A world repeated at low zoom: each copy in view is drawn.
            const copies = [];
            const first = Math.floor((left + origin.x) / scale);
            const last = Math.floor((right + origin.x) / scale);
            for (let k = first; k <= last; ++k)
                copies.push(k);
            const wy0 = (top + origin.y) / scale, wy1 = (bottom + origin.y) / scale;

            const style = this.options.style;
            ctx.save();
            ctx.lineJoin = 'round';
            for (const k of copies) {
                const wx0 = (left + origin.x) / scale - k, wx1 = (right + origin.x) / scale - k;
                const dx = k * scale - origin.x, dy = -origin.y;
                // Land: filled, clipped to the canvas in pixels (far points lose precision).
                ctx.beginPath();
                for (const ring of level.land) {
                    if (ring.maxX < wx0 || ring.minX > wx1 || ring.maxY < wy0 || ring.minY > wy1)
                        continue;
                    const p = ring.points;
                    let px = new Array(p.length);
                    for (let i = 0; i < p.length; i += 2) {
                        px[i] = p[i] * scale + dx;
                        px[i + 1] = p[i + 1] * scale + dy;
                    }
                    const inside = ring.minX >= wx0 && ring.maxX <= wx1 && ring.minY >= wy0 &&
                        ring.maxY <= wy1;
                    if (!inside) {
                        px = clipSide(px, 0, left, 1);
                        px = clipSide(px, 0, right, -1);
                        px = clipSide(px, 1, top, 1);
                        px = clipSide(px, 1, bottom, -1);
                    }
                    if (px.length < 6)
                        continue;
                    ctx.moveTo(px[0], px[1]);
                    for (let i = 2; i < px.length; i += 2)
                        ctx.lineTo(px[i], px[i + 1]);
                    ctx.closePath();
                }
                ctx.fillStyle = style.land.fillColor;
                ctx.fill('evenodd');
                ctx.strokeStyle = style.land.color;
                ctx.lineWidth = style.land.weight;
                ctx.stroke();
                // Borders: lines, only the segments that cross the canvas.
                ctx.beginPath();
                for (const line of level.borders) {
                    if (line.maxX < wx0 || line.minX > wx1 || line.maxY < wy0 ||
                        line.minY > wy1)
                        continue;
                    const p = line.points;
                    let open = false;
                    let ax = p[0] * scale + dx, ay = p[1] * scale + dy;
                    for (let i = 2; i < p.length; i += 2) {
                        const bx = p[i] * scale + dx, by = p[i + 1] * scale + dy;
                        const crosses = !((ax < left && bx < left) || (ax > right && bx > right) ||
                                          (ay < top && by < top) || (ay > bottom && by > bottom));
                        if (crosses) {
                            if (!open)
                                ctx.moveTo(ax, ay);
                            ctx.lineTo(bx, by);
                        }
                        open = crosses;
                        ax = bx;
                        ay = by;
                    }
                }
                ctx.strokeStyle = style.borders.color;
                ctx.lineWidth = style.borders.weight;
                ctx.stroke();
            }
            ctx.restore();
            this.lastPaintMs = performance.now() - started;
        },
    });

    // The outline layer for map (in pane), from the world-atlas topologies; null without them.
    function create(atlas, pane, style) {
        const land = atlas.land
            ? collect(topojson.feature(atlas.land, atlas.land.objects.land), []) : [];
        const borders = atlas.countries
            ? collect(topojson.mesh(atlas.countries, atlas.countries.objects.countries,
                                    (a, b) => a !== b), [])
            : [];
        if (!land.length && !borders.length)
            return null;
        return new Renderer({ land, borders }, { padding: 0.2, pane, style });
    }

    return { create };
})();
