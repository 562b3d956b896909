#!/usr/bin/python3
"""Writes a set of headerless raw files the way sensor dumps look, for
measuring `mirelva-cli guess`, with one line of truth per file.

Each file is a crop of a natural photograph at a real sensor's resolution,
turned into what the sensor would have recorded: linear light under an
illuminant from tungsten (2856 K) to shade (8000 K), a real camera's colour
response (its XYZ-to-camera matrix), unbalanced, a black level,
shot and read noise, clipped highlights in some, dark or flat scenes in
others; then mosaicked in one of the four Bayer orders, quantised to a depth
and written in one of the layouts, sometimes behind a header, with padded
rows or trailing bytes. The encoders here are written from the layout
definitions alone and share no code with the tool.

    sudo apt-get install mate-backgrounds python3-numpy python3-pil
    /usr/bin/python3 bench/guess_testset.py --out /tmp/guess-set --count 80 --seed 2

The truth goes to OUT/truth.jsonl: {"file", "width", "height", "depth",
"packing", "msb", "endian", "header", "stride", "cfa", "black", "white"},
with stride 0 for the packing's own row pitch and white null unless the
exposure clips.
"""

import argparse
import glob
import json
import os

import numpy as np
from PIL import Image

# Sensor resolutions (width, height) as real parts deliver them, full and
# binned modes.
RESOLUTIONS = [
    (640, 400), (640, 480), (1280, 800), (1280, 960), (1332, 990), (1456, 1088),
    (1600, 1200), (1920, 1080), (1928, 1088), (2028, 1080), (2028, 1520),
    (2048, 1536), (2304, 1296), (2560, 1440), (2592, 1944), (3264, 2448),
    (3280, 2464), (3840, 2160), (4000, 3000), (4056, 3040), (4608, 2592),
]
CFAS = ["rggb", "grbg", "gbrg", "bggr"]
# Patterns other than the 2x2 Bayer orders, as rows of letters: monochrome,
# the Quad Bayer orders (each colour a 2x2 block) and a common RGB-IR tile.
TILES = {"mono": "W", "quad-rggb": "RRGG/RRGG/GGBB/GGBB", "quad-grbg": "GGRR/GGRR/BBGG/BBGG",
         "quad-gbrg": "GGBB/GGBB/RRGG/RRGG", "quad-bggr": "BBGG/BBGG/GGRR/GGRR",
         "rgbir": "BGRG/GIGI/RGBG/GIGI"}
KINDS = {"bayer": CFAS, "mono": ["mono"], "quad": [n for n in TILES if n.startswith("quad")],
         "rgbir": ["BGRG/GIGI/RGBG/GIGI"]}
# XYZ (D65) to camera matrices of real cameras, times 10000, as open raw
# decoders publish them: a sample across makers and sensor generations.
CAMERA_MATRICES = {
    "Canon EOS 5D Mark III": (6722, -635, -963, -4287, 12460, 2028, -908, 2162, 5668),
    "Canon EOS 5D Mark II": (4716, 603, -830, -7798, 15474, 2480, -1496, 1937, 6651),
    "Canon EOS 7D": (6844, -996, -856, -3876, 11761, 2396, -593, 1772, 6198),
    "Canon EOS 10D": (8197, -2000, -1118, -6714, 14335, 2592, -2536, 3178, 8266),
    "Canon EOS 40D": (6071, -747, -856, -7653, 15365, 2441, -2025, 2553, 7315),
    "Canon EOS 50D": (4920, 616, -593, -6493, 13964, 2784, -1774, 3178, 7005),
    "Canon EOS 80D": (7457, -671, -937, -4849, 12495, 2643, -1213, 2354, 5492),
    "Canon EOS 400D": (7054, -1501, -990, -8156, 15544, 2812, -1278, 1414, 7796),
    "Canon EOS 550D": (6941, -1164, -857, -3825, 11597, 2534, -416, 1540, 6039),
    "Canon PowerShot G12": (13244, -5501, -1248, -1508, 9858, 1935, -270, 1083, 4366),
    "Canon PowerShot S95": (13440, -5896, -1279, -1236, 9598, 1931, -180, 1001, 4651),
    "Canon PowerShot SX60 HS": (13161, -5451, -1344, -1989, 10654, 1531, -47, 1271, 4955),
    "Casio EX-Z750": (10819, -3873, -1099, -4903, 13730, 1175, -1755, 3751, 4632),
    "Fujifilm S5Pro": (12300, -5110, -1304, -9117, 17143, 1998, -1947, 2448, 8100),
    "Fujifilm F77": (13690, -5358, -1474, -3369, 11600, 1998, -132, 1554, 4395),
    "Fujifilm X100": (12161, -4457, -1069, -5034, 12874, 2400, -795, 1724, 6904),
    "Fujifilm HS50EXR": (12085, -4727, -953, -3257, 11489, 2002, -511, 2046, 4592),
    "Kodak DCS420": (10868, -1852, -644, -1537, 11083, 484, 2343, 628, 2216),
    "Nikon D5300": (6988, -1384, -714, -5631, 13410, 2447, -1485, 2204, 7318),
    "Nikon D500": (8813, -3210, -1036, -4703, 12868, 2021, -1054, 1940, 6129),
    "Nikon D600": (8178, -2245, -609, -4857, 12394, 2776, -1207, 2086, 7298),
    "Nikon D70": (7732, -2422, -789, -8238, 15884, 2498, -859, 783, 7330),
    "Nikon D810": (9369, -3195, -791, -4488, 12430, 2301, -893, 1796, 6872),
    "Nikon D90": (7309, -1403, -519, -8474, 16008, 2622, -2434, 2826, 8064),
    "Nikon 1 V3": (5958, -1559, -571, -4021, 11453, 2939, -634, 1548, 5087),
    "Nikon COOLPIX P7100": (11053, -4269, -1024, -1976, 10182, 2088, -526, 1263, 4469),
    "Olympus E-1": (11846, -4767, -945, -7027, 15878, 1089, -2699, 4122, 8311),
    "Olympus E-M1": (7687, -1984, -606, -4327, 11928, 2721, -1381, 2339, 6452),
    "Olympus E-PL2": (15030, -5552, -1806, -3987, 12387, 1767, -592, 1670, 7023),
    "Olympus XZ-1": (10901, -4095, -1074, -1141, 9208, 2293, -62, 1417, 5158),
    "OmniVision": (12782, -4059, -379, -478, 9066, 1413, 1340, 1513, 5176),
    "Pentax K10D": (9566, -2863, -803, -7170, 15172, 2112, -818, 803, 9705),
    "Pentax K-5": (8713, -2833, -743, -4342, 11900, 2772, -722, 1543, 6247),
    "Pentax 645D": (10646, -3593, -1158, -3329, 11699, 1831, -667, 2874, 6287),
    "Panasonic DMC-FZ4": (13639, -5535, -1371, -1698, 9633, 2430, 316, 1152, 4108),
    "Panasonic DMC-G7": (7610, -2780, -576, -4614, 12195, 2733, -1375, 2393, 6490),
    "Panasonic DMC-LX5": (10909, -4295, -948, -1333, 9306, 2399, 22, 1738, 4582),
    "Panasonic DMC-GF1": (7888, -1902, -1011, -8106, 16085, 2099, -2353, 2866, 7330),
}
# Linear sRGB to XYZ (D65).
XYZ_FROM_RGB = np.array([[0.4124, 0.3576, 0.1805], [0.2126, 0.7152, 0.0722],
                         [0.0193, 0.1192, 0.9505]])
# Illuminants by colour temperature, from tungsten to shade.
ILLUMINANTS = {"tungsten": 2856, "halogen": 3200, "warm LED": 3500, "fluorescent": 4100,
               "sunlight": 5200, "daylight": 6500, "overcast": 7000, "shade": 8000}


def illuminant_rgb(kelvin):
    """The light of a Planckian radiator at `kelvin` in linear sRGB, green 1:
    the multipliers that move a D65 scene under that light."""
    t = float(kelvin)
    if t <= 4000:
        x = -0.2661239e9 / t**3 - 0.2343589e6 / t**2 + 0.8776956e3 / t + 0.179910
    else:
        x = -3.0258469e9 / t**3 + 2.1070379e6 / t**2 + 0.2226347e3 / t + 0.240390
    if t <= 2222:
        y = -1.1063814 * x**3 - 1.34811020 * x**2 + 2.18555832 * x - 0.20219683
    elif t <= 4000:
        y = -0.9549476 * x**3 - 1.37418593 * x**2 + 2.09137015 * x - 0.16748867
    else:
        y = 3.0817580 * x**3 - 5.87338670 * x**2 + 3.75112997 * x - 0.37001483
    xyz = np.array([x / y, 1.0, (1 - x - y) / y])
    rgb = np.linalg.solve(XYZ_FROM_RGB, xyz)
    return rgb / rgb[1]
# Row of the colour (0 red, 1 green, 2 blue) at each position of the 2x2
# block, top-left, top-right, bottom-left, bottom-right.
CFA_COLOURS = {"rggb": (0, 1, 1, 2), "grbg": (1, 0, 2, 1), "gbrg": (1, 2, 0, 1),
               "bggr": (2, 1, 1, 0)}


def load_photo(path, cache={}):
    if path not in cache:
        cache.clear()
        image = np.asarray(Image.open(path).convert("RGB"), dtype=np.float32) / 255.0
        cache[path] = np.where(image <= 0.04045, image / 12.92, ((image + 0.055) / 1.055) ** 2.4)
    return cache[path]


def scene(rng, photo, width, height, camera=None):
    """Linear camera RGB of a crop at the sensor's resolution."""
    ph, pw, _ = photo.shape
    scale = max(width / pw, height / ph) * rng.uniform(1.0, 1.6)
    cw, ch = min(pw, int(np.ceil(width / scale))), min(ph, int(np.ceil(height / scale)))
    x, y = rng.integers(0, pw - cw + 1), rng.integers(0, ph - ch + 1)
    crop = photo[y:y + ch, x:x + cw]
    channels = [np.asarray(Image.fromarray(crop[:, :, c]).resize((width, height), Image.BILINEAR))
                for c in range(3)]
    rgb = np.stack(channels, axis=-1)
    if rng.random() < 0.5:
        rgb = rgb[:, ::-1]
    # The scene under a light from tungsten to shade, seen through a real
    # camera's colour response: XYZ to camera, unbalanced.
    light = str(rng.choice(list(ILLUMINANTS)))
    camera = camera or str(rng.choice(list(CAMERA_MATRICES)))
    cam_xyz = np.array(CAMERA_MATRICES[camera], np.float64).reshape(3, 3) / 10000
    mix = (cam_xyz @ XYZ_FROM_RGB) * illuminant_rgb(ILLUMINANTS[light])[None, :]
    return np.clip(rgb @ mix.T.astype(np.float32), 0, None), f"{camera}, {light}"


def sensor(rng, rgb, cfa, depth):
    """Mosaicked, noisy, quantised samples of `depth` bits, the kind of
    exposure, and the black and white levels (white none unless clipped)."""
    height, width, _ = rgb.shape
    # The colour response and the light are in the scene already; a
    # sensor's own channel gains differ a little from the matrix's.
    gains = rng.uniform(0.9, 1.1, 3)
    mosaic = np.empty((height, width), np.float32)
    if cfa in CFA_COLOURS:
        colours = CFA_COLOURS[cfa]
        for i, (dy, dx) in enumerate(((0, 0), (0, 1), (1, 0), (1, 1))):
            mosaic[dy::2, dx::2] = rgb[dy::2, dx::2, colours[i]] * gains[colours[i]]
    else:
        # A clear photosite sees the three colours together; an infrared
        # one, behind a filter that passes no visible light, the near
        # infrared that foliage and skin reflect with red: a dim share of red.
        planes = {"R": rgb[:, :, 0] * gains[0], "G": rgb[:, :, 1] * gains[1],
                  "B": rgb[:, :, 2] * gains[2], "W": (rgb * gains).sum(axis=2),
                  "I": rgb[:, :, 0] * rng.uniform(0.2, 0.5)}
        rows = TILES.get(cfa, cfa).split("/")
        for ty, row in enumerate(rows):
            for tx, letter in enumerate(row):
                mosaic[ty::len(rows), tx::len(row)] = planes[letter][ty::len(rows), tx::len(row)]
    kind = rng.choice(["normal", "normal", "clipped", "dark", "flat"])
    if kind == "flat":
        mean = mosaic.mean()
        mosaic = mean + (mosaic - mean) * rng.uniform(0.1, 0.3)
    top = np.percentile(mosaic, 99.5)
    exposure = {"normal": rng.uniform(0.5, 0.95), "clipped": rng.uniform(1.3, 3.0),
                "dark": rng.uniform(0.04, 0.15), "flat": rng.uniform(0.4, 0.8)}[kind]
    signal = mosaic * (exposure / max(top, 1e-6))  # in units of full scale
    full_well = rng.uniform(4000, 30000)
    electrons = rng.poisson(np.clip(signal, 0, 1.5) * full_well).astype(np.float32)
    full = (1 << depth) - 1
    black = 0.0 if rng.random() < 0.2 else full * rng.uniform(0.015, 0.07)
    read_noise = rng.uniform(0.5, 3.0) * max(1.0, full / 1023.0)
    values = black + electrons / full_well * (full - black)
    values += rng.normal(0, read_noise, values.shape).astype(np.float32)
    # Some sensors clip below the converter's top.
    white = full if rng.random() < 0.7 else int(full * rng.uniform(0.85, 0.98))
    samples = np.clip(np.rint(values), 0, white).astype(np.uint16)
    levels = {"black": int(round(black)), "white": white if kind == "clipped" else None}
    return samples, kind, levels


def bit_stream(samples, depth, row_bits):
    """Rows of samples as an LSB-first bit stream, each row in `row_bits`
    bits (zero-padded), or one continuous stream when row_bits is None."""
    height, width = samples.shape
    parts = []
    for top in range(0, height, 128):  # 128 rows hold whole bytes in any case
        chunk = samples[top:top + 128]
        bits = ((chunk[:, :, None] >> np.arange(depth, dtype=np.uint16)) & 1).astype(np.uint8)
        bits = bits.reshape(chunk.shape[0], width * depth)
        if row_bits is None:
            flat = bits.reshape(-1)
            parts.append(np.packbits(np.pad(flat, (0, -len(flat) % 8)), bitorder="little"))
        else:
            bits = np.pad(bits, ((0, 0), (0, row_bits - width * depth)))
            parts.append(np.packbits(bits, axis=1, bitorder="little").reshape(-1))
    return np.concatenate(parts).tobytes()


def mipi_rows(samples, depth):
    height, width = samples.shape
    if depth == 8:
        return samples.astype(np.uint8)
    if depth == 16:
        return samples.astype("<u2").view(np.uint8).reshape(height, -1)
    n = {10: 4, 12: 2, 14: 4}[depth]
    s = np.pad(samples, ((0, 0), (0, -width % n))).astype(np.uint32).reshape(height, -1, n)
    low_bits = depth - 8
    high = (s >> low_bits).astype(np.uint8)
    field = np.zeros(s.shape[:2], np.uint32)
    for i in range(n):
        field |= (s[:, :, i] & ((1 << low_bits) - 1)) << (low_bits * i)
    low = np.stack([(field >> (8 * k)) & 0xFF for k in range(n * low_bits // 8)], -1)
    return np.concatenate([high, low.astype(np.uint8)], -1).reshape(height, -1)


def word_rows(samples, depth, msb, endian):
    words = samples.astype(np.uint16) << (16 - depth if msb else 0)
    return words.astype("<u2" if endian == "little" else ">u2").view(np.uint8).reshape(
        samples.shape[0], -1)


def encode(rng, samples, depth):
    """Bytes of the file and the layout that reads them."""
    height, width = samples.shape
    layout = {"depth": depth, "msb": False, "endian": "little", "header": 0, "stride": 0}
    choices = ["aligned", "packed", "mipi"] + (["word"] * 2 if depth < 16 else [])
    packing = str(rng.choice(choices))
    layout["packing"] = packing
    if packing == "word":
        layout["msb"] = bool(rng.random() < 0.4)
    if packing == "word" or depth == 16:
        layout["endian"] = "big" if rng.random() < 0.3 else "little"
    padded = rng.random() < 0.25
    if packing in ("aligned", "packed"):
        # Big-endian 16-bit words are the little-endian stream of byte-swapped
        # samples.
        stream_samples = samples
        if depth == 16 and layout["endian"] == "big":
            stream_samples = samples.byteswap()
        row_bytes = (width * depth + 7) // 8
        if padded:
            stride = -(-row_bytes // 64) * 64 + int(rng.choice([0, 0, 64, 128]))
            if stride == row_bytes:
                stride += 64
            layout["stride"] = stride
            body = bit_stream(stream_samples, depth, stride * 8)
        elif packing == "aligned":
            body = bit_stream(stream_samples, depth, -(-width * depth // 32) * 32)
        else:
            body = bit_stream(stream_samples, depth, None)
    else:
        if packing == "mipi":
            rows = mipi_rows(samples, depth)
            if depth == 16 and layout["endian"] == "big":
                rows = samples.astype(">u2").view(np.uint8).reshape(height, -1)
        else:
            rows = word_rows(samples, depth, layout["msb"], layout["endian"])
        if padded:
            stride = -(-rows.shape[1] // 64) * 64 + int(rng.choice([0, 0, 64, 256]))
            if stride == rows.shape[1]:
                stride += 128
            layout["stride"] = stride
            rows = np.pad(rows, ((0, 0), (0, stride - rows.shape[1])))
        body = rows.tobytes()
    header = b""
    if rng.random() < 0.3:
        size = int(rng.choice([32, 512, 1024, 4096, 16384, 65536, int(rng.integers(17, 9000))]))
        content = rng.choice(["zero", "random", "text"])
        if content == "zero":
            header = bytes(size)
        elif content == "random":
            header = rng.integers(0, 256, size, dtype=np.uint8).tobytes()
        else:
            text = (f"SENSOR DUMP w={width} h={height} bits={depth} gain=1.0 exp=10ms\n" * 2000)
            header = text.encode()[:size]
        layout["header"] = size
    trailer = b""
    if rng.random() < 0.2:
        size = int(rng.choice([int(rng.integers(1, 64)), 1024, 4096, int(rng.integers(100, 50000))]))
        trailer = bytes(size) if rng.random() < 0.5 else rng.integers(
            0, 256, size, dtype=np.uint8).tobytes()
    return header + body + trailer, layout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--count", type=int, default=80)
    parser.add_argument("--seed", type=int, default=2)
    parser.add_argument("--photos", default="/usr/share/backgrounds/mate/nature/*.jpg")
    parser.add_argument("--half", choices=["even", "odd", "all"], default="all",
                        help="every other photo only, to keep a tuning set apart")
    parser.add_argument("--max-pixels", type=int, default=13_000_000)
    parser.add_argument("--group", type=int, default=1,
                        help="files in a row from one sensor mode: the same size, depth, order, "
                        "layout and camera, each of another scene, light and exposure")
    parser.add_argument("--kinds", default="bayer",
                        help="pattern kinds drawn from, comma-separated: " + ", ".join(KINDS))
    parser.add_argument("--odd-sizes", action="store_true",
                        help="any width and height, odd ones included, instead of sensors' own")
    args = parser.parse_args()
    photos = sorted(glob.glob(args.photos))
    if args.half != "all":
        photos = photos[args.half == "odd"::2]
    if not photos:
        raise SystemExit(f"no photographs match {args.photos}")
    rng = np.random.default_rng(args.seed)
    os.makedirs(args.out, exist_ok=True)
    resolutions = [r for r in RESOLUTIONS if r[0] * r[1] <= args.max_pixels]
    with open(os.path.join(args.out, "truth.jsonl"), "w") as truth:
        for index in range(args.count):
            photo = photos[index % len(photos)]
            # A group's sensor mode comes from a generator of its own, the
            # same for each of its files; the scene, light and exposure
            # from the set's.
            mode = rng if args.group == 1 else np.random.default_rng([args.seed, index // args.group])
            if args.odd_sizes:
                width, height = int(mode.integers(40, 2400)), int(mode.integers(6, 1600))
            else:
                width, height = resolutions[mode.integers(len(resolutions))]
            depth = int(mode.choice([8, 10, 10, 12, 12, 14, 16]))
            kinds = args.kinds.split(",")
            # One kind draws nothing, so that Bayer sets stay as they were.
            pattern_kind = kinds[0] if len(kinds) == 1 else str(mode.choice(kinds))
            cfa = str(mode.choice(KINDS[pattern_kind]))
            camera = str(mode.choice(list(CAMERA_MATRICES))) if args.group > 1 else None
            rgb, response = scene(rng, load_photo(photo), width, height, camera)
            samples, kind, levels = sensor(rng, rgb, cfa, depth)
            conditions = f"{response}, {kind}"
            data, layout = encode(mode, samples, depth)
            name = f"capture_{index:03d}.raw"
            with open(os.path.join(args.out, name), "wb") as out:
                out.write(data)
            record = {"file": name, "group": index // args.group, "width": width,
                      "height": height, **layout, "cfa": cfa, "kind": pattern_kind, **levels,
                      "photo": os.path.basename(photo), "conditions": conditions,
                      "bytes": len(data)}
            truth.write(json.dumps(record) + "\n")
            print(name, width, height, layout["packing"], depth, cfa, conditions, flush=True)


if __name__ == "__main__":
    main()
