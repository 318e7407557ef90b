// The GIS peers' common part: the GIS page's map options, offline base map and marker look,
// so that a peer differs from the page only in how it puts the items on the map.
'use strict';

window.peer = (function () {
    const map = L.map('map', {
        attributionControl: false,
        preferCanvas: true,
        minZoom: 1,
        maxZoom: 19,
        worldCopyJump: true,
    });
    map.setView([20, 0], 2, { animate: false });

    const atlas = window.znAtlas || {};
    const canvas = L.canvas({ padding: 0.2 });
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
    L.control.scale({ imperial: false, position: 'bottomleft' }).addTo(map);

    function fileUrl(path) {
        let p = String(path).replace(/\\/g, '/');
        if (!p.startsWith('/'))
            p = '/' + p;
        return 'file://' + encodeURI(p).replace(/#/g, '%23').replace(/\?/g, '%3F');
    }

    // An item's icon and name, built when Leaflet puts the marker on the map, as the page's.
    // item: [guid, icon path, name, lng, lat].
    const ItemIcon = L.DivIcon.extend({
        createIcon(old) {
            const item = this.options.item;
            const box = document.createElement('div');
            box.className = 'zn-marker';
            const img = document.createElement('img');
            img.src = fileUrl(item[1]);
            img.alt = '';
            const label = document.createElement('span');
            label.className = 'zn-label';
            label.textContent = item[2];
            box.appendChild(img);
            box.appendChild(label);
            this.options.html = box;
            return L.DivIcon.prototype.createIcon.call(this, old);
        },
    });

    function itemMarker(item) {
        return L.marker([item[4], item[3]], {
            icon: new ItemIcon({ item: item, className: 'zn-marker-icon', iconSize: [24, 24],
                                 iconAnchor: [12, 12] }),
            keyboard: false,
        });
    }

    function clusterIcon(count) {
        const el = document.createElement('div');
        el.className = 'zn-cluster';
        el.textContent = count >= 1000 ? Math.round(count / 1000) + 'k' : String(count);
        return L.divIcon({ html: el, className: 'zn-marker-icon', iconSize: [36, 36] });
    }

    return { map: map, itemMarker: itemMarker, clusterIcon: clusterIcon };
})();
