// The clusters of a large GIS map, drawn on one canvas: hundreds of them come into view at
// every zoom step, and as elements each would be made, laid out and painted anew. Each shows
// its members' worst look (colour and mark) and their count, as the markers' style sheet
// draws them.
'use strict';

window.znClusters = (function () {
    const Radius = 17; // 36 pixels across with the border, as the single markers' 24 and more
    // Fill per look: plain and online, offline, alarm acknowledged, alarm.
    const fills = ['rgba(63, 169, 245, 0.75)', 'rgba(63, 169, 245, 0.75)',
                   'rgba(110, 110, 110, 0.85)', 'rgba(230, 30, 30, 0.85)',
                   'rgba(230, 30, 30, 0.85)'];

    const Layer = window.znFrameCanvas.extend({
        initialize(options) {
            window.znFrameCanvas.prototype.initialize.call(this, options);
            this._clusters = [];
        },

        // list: [{lat, lng, look, text, ...}], drawn in that order (the last on top).
        setClusters(list) {
            this._clusters = list;
            this._updatePaths();
        },

        clusters() {
            return this._clusters;
        },

        // The cluster drawn at a point of the map's container, or null.
        clusterAt(containerPoint) {
            if (!this._map)
                return null;
            for (let i = this._clusters.length - 1; i >= 0; --i) {
                const c = this._clusters[i];
                const p = this._map.latLngToContainerPoint([c.lat, c.lng]);
                const dx = p.x - containerPoint.x, dy = p.y - containerPoint.y;
                if (dx * dx + dy * dy <= (Radius + 1) * (Radius + 1))
                    return c;
            }
            return null;
        },

        _paint() {
            const b = this._bounds;
            const ctx = this._ctx;
            const map = this._map;
            ctx.clearRect(b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y);
            ctx.save();
            ctx.lineWidth = 2;
            ctx.strokeStyle = 'rgba(230, 237, 243, 0.8)';
            ctx.font = '12px sans-serif';
            ctx.textAlign = 'center';
            ctx.textBaseline = 'middle';
            for (const c of this._clusters) {
                const p = map.latLngToLayerPoint([c.lat, c.lng]);
                if (p.x < b.min.x - Radius || p.x > b.max.x + Radius || p.y < b.min.y - Radius ||
                    p.y > b.max.y + Radius)
                    continue;
                ctx.beginPath();
                ctx.arc(p.x, p.y, Radius, 0, 2 * Math.PI);
                ctx.fillStyle = fills[c.look] || fills[0];
                ctx.fill();
                ctx.stroke();
                ctx.fillStyle = '#fff';
                ctx.fillText(c.text, p.x, p.y);
            }
            ctx.restore();
        },
    });

    return { create: (pane) => new Layer({ padding: 0.1, pane }) };
})();
