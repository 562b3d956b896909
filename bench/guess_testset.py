#!/usr/bin/python3
"""Writes a set of headerless raw files the way sensor dumps look, for
measuring `mirelva-cli guess`, with one line of truth per file.

Each file is a crop of a natural photograph at a real sensor's resolution,
turned into what the sensor would have recorded: linear light, a camera's
colour response and white balance, per-channel sensitivity, a black level,
shot and read noise, clipped highlights in some, dark or flat scenes in
others; then mosaicked in one of the four Bayer orders, quantised to a depth
and written in one of the layouts, sometimes behind a header, with padded
rows or trailing bytes. The encoders here are written from the layout
definitions alone and share no code with the tool.

    sudo apt-get install mate-backgrounds python3-numpy python3-pil
    /usr/bin/python3 bench/guess_testset.py --out /tmp/guess-set --count 80 --seed 2

The truth goes to OUT/truth.jsonl: {"file", "width", "height", "depth",
"packing", "msb", "endian", "header", "stride", "cfa"}, with stride 0 for the
packing's own row pitch.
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


def scene(rng, photo, width, height):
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
    # A camera's channels overlap more than sRGB's primaries.
    mix = np.array([[0.75, 0.22, 0.03], [0.12, 0.78, 0.10], [0.03, 0.25, 0.72]], np.float32)
    mix += rng.normal(0, 0.03, mix.shape).astype(np.float32)
    return np.clip(rgb @ mix.T, 0, None)


def sensor(rng, rgb, cfa, depth):
    """Mosaicked, noisy, quantised samples of `depth` bits and a note of the
    conditions."""
    height, width, _ = rgb.shape
    # Per-channel sensitivity under the scene's light: mostly daylight,
    # where red collects least, sometimes warm indoor light, where blue does.
    if rng.random() < 0.8:
        gains = np.array([rng.uniform(0.42, 0.65), 1.0, rng.uniform(0.55, 0.85)])
        light = "daylight"
    else:
        gains = np.array([rng.uniform(0.75, 1.0), 1.0, rng.uniform(0.3, 0.5)])
        light = "indoor"
    colours = CFA_COLOURS[cfa]
    mosaic = np.empty((height, width), np.float32)
    for i, (dy, dx) in enumerate(((0, 0), (0, 1), (1, 0), (1, 1))):
        mosaic[dy::2, dx::2] = rgb[dy::2, dx::2, colours[i]] * gains[colours[i]]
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
    samples = np.clip(np.rint(values), 0, full).astype(np.uint16)
    return samples, f"{light} {kind}"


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
            if args.odd_sizes:
                width, height = int(rng.integers(40, 2400)), int(rng.integers(6, 1600))
            else:
                width, height = resolutions[rng.integers(len(resolutions))]
            depth = int(rng.choice([8, 10, 10, 12, 12, 14, 16]))
            cfa = str(rng.choice(CFAS))
            rgb = scene(rng, load_photo(photo), width, height)
            samples, conditions = sensor(rng, rgb, cfa, depth)
            data, layout = encode(rng, samples, depth)
            name = f"capture_{index:03d}.raw"
            with open(os.path.join(args.out, name), "wb") as out:
                out.write(data)
            record = {"file": name, "width": width, "height": height, **layout, "cfa": cfa,
                      "photo": os.path.basename(photo), "conditions": conditions,
                      "bytes": len(data)}
            truth.write(json.dumps(record) + "\n")
            print(name, width, height, layout["packing"], depth, cfa, conditions, flush=True)


if __name__ == "__main__":
    main()
