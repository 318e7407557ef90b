#!/usr/bin/env python3
# Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/: small well-formed
# inputs of each kind, the hostile ones each target exists for, and their near misses.
# Run again after changing a target's input layout; scripts/fuzz only reads these files.
import math
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def d(value):
    return struct.pack("<d", value)


# fuzz_positiontext: 8 bytes of a double, then a byte choosing the locale.
def position_seeds():
    values = {
        "lng": 113.264385, "lat": 23.129112, "whole": -12.0, "small": 0.000012345,
        "tiny": 5e-324, "max": 1.7976931348623157e308, "two53": 2.0 ** 53, "e16": 1e16,
        "e15": 999999999999999.9, "e-4": 1e-4, "e-5": 1e-5, "negzero": -0.0, "third": 1 / 3,
        "nan": math.nan, "inf": math.inf, "neginf": -math.inf,
    }
    for i, (name, value) in enumerate(sorted(values.items())):
        write("fuzz_positiontext", name, d(value) + bytes([i % 4]))
    write("fuzz_positiontext", "nan-payload", b"\x01\x00\x00\x00\x00\x00\xf8\x7f\x01")


# fuzz_records: a selector byte (0 map record, 1 item record, 2 field write), then bytes.
def field(text, size):
    raw = text.encode("utf-8") if isinstance(text, str) else text
    return raw[:size].ljust(size, b"\0")


def map_record(kind, guid, name, lng, lat, zoom, image=b"", extra=b""):
    return (field(guid, 48) + field(b"", 48) + field(b"", 48) + struct.pack("<i", kind)
            + field(extra, 512) + field(lng, 32) + field(lat, 32) + struct.pack("<i", zoom)
            + field(image, 1036) + field(name, 140))


def item_record(kind, guid, channel, name, x, y):
    return (field(guid, 48) + field(b"", 48) + field(channel, 48) + struct.pack("<i", kind)
            + field(name, 1152) + field(x, 32) + field(y, 32) + b"\0" * 4)


def record_seeds():
    t = "fuzz_records"
    write(t, "gis-map", b"\0" + map_record(2, "g-1", "Campus", "113.264", "23.1291", 12,
                                           extra="tiles"))
    write(t, "picture-map", b"\0" + map_record(1, "", "大门 floor", "-123.456", "987.654", 0,
                                               image="plan.png"))
    write(t, "unterminated-map", b"\0" + map_record(1, b"G" * 48, b"N" * 140, b"9" * 32,
                                                    b"1e999".ljust(32, b"9"), -1,
                                                    image=b"P" * 1036, extra=b"E" * 512))
    write(t, "unknown-map-kind", b"\0" + map_record(7, "x", "x", "1", "2", 3))
    write(t, "nan-map", b"\0" + map_record(2, "n", "n", "nan", "inf", 2 ** 31 - 1))
    write(t, "channel", b"\x01" + item_record(4, "i-1", "cam-1", "Gate", "113.27", "23.13"))
    write(t, "unterminated-channel", b"\x01" + item_record(4, b"G" * 48, b"C" * 48,
                                                           b"\xe5\xa4" * 576, b"-" * 32,
                                                           b" 1.5 ".ljust(32, b" ")))
    write(t, "unknown-item-kind", b"\x01" + item_record(6, "i", "c", "n", "0", "0"))
    write(t, "short-record", b"\x01\x01\x02")
    write(t, "field-ascii", b"\x02\x05Gate North")
    write(t, "field-cut-utf8", b"\x02\x06" + "大门北侧摄像机".encode("utf-8"))
    write(t, "field-emoji", b"\x02\x09" + "cam 📹🚨📹".encode("utf-8"))
    write(t, "field-nul", b"\x02\x20ab\0cd")
    write(t, "field-broken-utf8", b"\x02\x03\xf0\x80\x80\x80\x80\x80")


# fuzz_scriptquote: mode (bit 0: raw UTF-16), two split bytes, then the text.
def quote_seeds():
    t = "fuzz_scriptquote"
    texts = {
        "plain": "Gate North", "quotes": 'say "hi" it\'s', "backslash": "C:\\cams\\\\",
        "trailing-backslash": "gate\\", "placeholders": "%1 and %2%3 %9 %", "lines":
        "one\ntwo\r\nthree\u2028four\u2029", "controls": "a\0b\x01c\x1fd\x7f\t",
        "script-end": "</script><script>sentinel=1</script>",
        "breakout": '");sentinel=1;("', "single-breakout": "');sentinel=1;('",
        "escaped-breakout": '\\");sentinel=1;//', "cjk": "大门北侧", "emoji": "cam 📹",
        "template": "${sentinel=1}`", "empty": "",
    }
    for name, text in texts.items():
        write(t, name, b"\x00\x03\x07" + text.encode("utf-8"))
    write(t, "lone-surrogates", b"\x01\x01\x02" + struct.pack("<5H", 0xD800, 0x41, 0xDC00,
                                                               0x22, 0xDBFF))
    write(t, "utf16-quote", b"\x01\x00\x01" + '"\\\u2028'.encode("utf-16-le"))


# fuzz_droppayload: flags, address mode, style, delta, x, y, [raw channel record], rest.
def drop_seeds():
    t = "fuzz_droppayload"
    def drop(flags, mode, style=0, delta=0, x=10.5, y=-3.25, record=b"", rest=b""):
        return bytes([flags, mode, style, delta & 0xFF]) + d(x) + d(y) + record + rest
    write(t, "placed-channel", drop(0x01, 1))
    write(t, "fresh-channel", drop(0x01, 2, x=113.264385, y=23.129112))
    write(t, "other-process", drop(0x00, 2))
    write(t, "device", drop(0x01, 3))
    write(t, "group", drop(0x01, 3 | 8))
    write(t, "freed", drop(0x01, 4))
    write(t, "lookalike", drop(0x01, 5))
    write(t, "map-node", drop(0x01, 6))
    write(t, "inside-node", drop(0x01, 1, delta=8))
    write(t, "before-node", drop(0x01, 2, delta=-16))
    write(t, "padded", drop(0x01, 2, style=1))
    write(t, "plus-sign", drop(0x01, 2, style=2))
    write(t, "leading-zeros", drop(0x01, 2, style=3))
    write(t, "negative", drop(0x01, 2, style=4))
    write(t, "trailing-junk", drop(0x01, 2, style=5))
    write(t, "nan-position", drop(0x01, 2, x=math.nan))
    write(t, "digits", drop(0x01, 0, rest=b"140737488355328"))
    write(t, "too-long", drop(0x01, 0, rest=b"99999999999999999999999999"))
    write(t, "garbage", drop(0x01, 0, rest=b"\xff\xfe0x7ffd\0"))
    write(t, "raw-record", drop(0x81, 2, record=b"I" * 96 + b"N" * 256))
    write(t, "empty-id", drop(0x81, 2, record=b"\0" * 96 + b"Name".ljust(256, b"\0")))
    for kind in (b"4", b"2", b"3", b"6", b"0", b"9", b" 7 ", b"-1", b"abc", b"2147483648"):
        write(t, "kind-" + kind.decode().strip().replace("-", "minus"),
              drop(0x01 | (1 << 1), 0, rest=kind))
    write(t, "both-formats", drop(0x01 | (2 << 1), 1, rest=b"4"))
    write(t, "neither-format", drop(0x01 | (3 << 1), 1, rest=b"4"))


# fuzz_giscallbacks: calls of an op byte (bit 7: the view without a map, bit 6: through the
# bridge, low nibble: 0 delete, 1 click, 2 double click, 3 drag, 4 centre and zoom, 5 toolbar
# command, else state), a GUID selector (below 0xC0: a node, the shown map first; from 0xC0:
# free text of that length minus 0xC0) and the call's numbers.
def gis_seeds():
    t = "fuzz_giscallbacks"
    def guid(i):
        return bytes([i])
    def text(s):
        raw = s.encode("utf-8")
        return bytes([0xC0 + len(raw)]) + raw
    i32 = lambda v: struct.pack("<i", v)
    write(t, "delete-each", b"".join(bytes([0]) + guid(i) for i in range(8)))
    write(t, "delete-through-bridge", b"".join(bytes([0x40]) + guid(i) for i in range(8)))
    write(t, "drag-each", b"".join(bytes([3]) + guid(i) + d(100.5) + d(30.25) for i in range(8)))
    write(t, "centre-each", b"".join(bytes([4]) + guid(i) + d(10.5) + d(40.25) + i32(6)
                                     for i in range(8)))
    write(t, "preview-double-clicks", bytes([6]) + guid(0) + b"\0"
          + b"".join(bytes([2]) + guid(i) + i32(20) + i32(30) for i in range(8)))
    write(t, "edit-double-clicks", bytes([6]) + guid(0) + b"\x01"
          + b"".join(bytes([0x42]) + guid(i) + i32(-5) + i32(2 ** 31 - 1) for i in range(6)))
    write(t, "clicks", b"".join(bytes([1]) + guid(i) for i in range(8)))
    write(t, "unknown-guids", bytes([0]) + text("no-such-guid") + bytes([3]) + text("")
          + d(1) + d(2) + bytes([4]) + text("{00000000-0000-0000-0000-000000000000}")
          + d(1) + d(2) + i32(3))
    write(t, "non-finite", bytes([3]) + guid(1) + d(math.nan) + d(math.inf) + bytes([4])
          + guid(0) + d(-math.inf) + d(1e308) + i32(-2 ** 31))
    write(t, "empty-view", b"".join(bytes([0x80 | op]) + guid(i) + d(1) + d(2) + i32(3)
                                    for op in (6, 0, 3, 4) for i in range(4)))
    write(t, "delete-command", bytes([6]) + guid(0) + b"\x01" + bytes([5]) + guid(0) + i32(1)
          + bytes([0x85]) + guid(0) + i32(1))
    write(t, "other-state", bytes([6]) + guid(0) + b"\x05" + bytes([0]) + guid(1))


# fuzz_mappicture: a byte choosing the limit (1 + b % 64 MB), then the file's bytes.
def png_chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def png(width, height, depth=8, colour=6, rows=None):
    raw = rows if rows is not None else b"".join(
        b"\0" + b"\x80" * (width * 4) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def bmp(width, height, pixels=None):
    row = (width * 3 + 3) & ~3
    data = pixels if pixels is not None else b"\x40" * (row * abs(height))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 54) + header + data


def gif(width, height):
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02\x02\x44\x01\x00"
            + b"\x3b")


def picture_seeds():
    t = "fuzz_mappicture"
    small = b"\x0f"  # 16 MB
    write(t, "png", small + png(4, 3))
    write(t, "png-16bit", small + png(2, 2, depth=16, colour=6,
                                      rows=b"".join(b"\0" + b"\x11" * 16 for _ in range(2))))
    write(t, "png-huge", small + png(100000, 100000, rows=b"\0" * 16))
    write(t, "png-wide", small + png(2 ** 31 - 1, 1, rows=b"\0" * 16))
    write(t, "png-truncated", small + png(64, 64)[:60])
    write(t, "bmp", small + bmp(3, 2))
    write(t, "bmp-huge", small + bmp(60000, 60000, pixels=b"\0" * 32))
    write(t, "bmp-top-down-huge", small + bmp(60000, -60000, pixels=b"\0" * 32))
    write(t, "gif", small + gif(2, 2))
    write(t, "gif-huge", small + gif(65535, 65535))
    write(t, "ppm", small + b"P6\n2 2\n255\n" + b"\x10" * 12)
    write(t, "ppm-huge", small + b"P6\n60000 60000\n255\n" + b"\x10" * 12)
    write(t, "pgm-ascii-huge", small + b"P2\n99999 99999\n65535\n1 2 3\n")
    write(t, "pbm-huge", small + b"P4\n2000000000 2\n\0\0")
    write(t, "xpm", small + b'/* XPM */\nstatic char *x[] = {\n"2 2 1 1",\n"a c #ff0000",\n'
          b'"aa",\n"aa"};\n')
    write(t, "xpm-huge", small + b'/* XPM */\nstatic char *x[] = {\n"60000 60000 1 1",\n'
          b'"a c #ff0000",\n"aa"};\n')
    write(t, "xbm-huge", small + b"#define x_width 100000\n#define x_height 100000\n"
          b"static char x_bits[] = {0x00};\n")
    write(t, "svg", small + b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">'
          b'<rect width="4" height="4" fill="red"/></svg>')
    write(t, "svg-huge", small + b'<svg xmlns="http://www.w3.org/2000/svg" width="100000" '
          b'height="100000"><rect width="1" height="1"/></svg>')
    write(t, "svg-viewbox-huge", small + b'<svg xmlns="http://www.w3.org/2000/svg" '
          b'viewBox="0 0 1e9 1e9"><rect width="1" height="1"/></svg>')
    icon = bmp(16, 32)[14:]
    write(t, "ico", small + struct.pack("<HHH", 0, 1, 1)
          + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 24, len(icon), 22) + icon)
    write(t, "garbage", small + bytes(range(256)))
    write(t, "empty", small)
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "x.jpg")
            subprocess.run([ffmpeg, "-loglevel", "error", "-f", "lavfi", "-i",
                            "color=c=red:s=8x8", "-frames:v", "1", path], check=True)
            jpeg = open(path, "rb").read()
        write(t, "jpeg", small + jpeg)
        sof = jpeg.find(b"\xff\xc0")
        if sof > 0:
            huge = bytearray(jpeg)
            huge[sof + 5:sof + 9] = struct.pack(">HH", 65500, 65500)
            write(t, "jpeg-huge", small + bytes(huge))
            write(t, "jpeg-truncated", small + jpeg[: sof + 20])


# fuzz_configexchange: a byte choosing the reader (even: manifest, odd: placements CSV), then
# the text.
def config_seeds():
    t = "fuzz_configexchange"
    write(t, "manifest", b"\x00" + b'{"format":"zn-emap-configuration","version":1,"maps":['
          b'{"guid":"m1","kind":2,"name":"Plan","plan":[-512,-384,1024,768]},'
          b'{"guid":"h1","parent":"m1","kind":4,"x":3.5,"y":-2}],"items":[{"guid":"i1",'
          b'"map":"m1","kind":6,"channel":"c1","name":"Gate","x":1,"y":2}],'
          b'"channels":[{"id":"c1","name":"Gate"}]}')
    write(t, "loop", b"\x00" + b'{"format":"zn-emap-configuration","version":1,"maps":['
          b'{"guid":"a","kind":2,"parent":"b"},{"guid":"b","kind":2,"parent":"a"}]}')
    header = b"map,channel,name,x,y,longitude,latitude,direction,angle,range"
    write(t, "placements", b"\x01" + header + b'\r\nsite-0,c1,"Gate, ""north""",10.5,-20,,,'
          b'90,60,30\nGIS,c2,,,,113.5,23.25,,,\n')
    write(t, "openquote", b"\x01" + header + b'\nsite,"c1,x,1,2,,,,,\n')


if __name__ == "__main__":
    position_seeds()
    record_seeds()
    quote_seeds()
    drop_seeds()
    gis_seeds()
    picture_seeds()
    config_seeds()
