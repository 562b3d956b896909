# The capture of docs/viewer-difference.png: a bench scene seen 8 times by a
# 12-bit RGGB sensor, a grey-card gradient, colour patches and a bright disc
# that drifts right frame by frame, with shot and read noise; frames stored
# 16-bit little-endian, 64 bytes between frames. Also one dark frame.
import numpy as np
W, H, N, GAP = 1280, 960, 8, 64
rng = np.random.default_rng(7)
y, x = np.mgrid[0:H, 0:W].astype(np.float64)
def scene(k):
    base = 0.15 + 0.55 * x / W                      # illumination gradient
    rgb = np.stack([base * 0.9, base, base * 0.7])
    patches = [((0.8, 0.2, 0.2), 100, 100), ((0.2, 0.7, 0.2), 100, 300), ((0.2, 0.3, 0.9), 100, 500),
               ((0.9, 0.8, 0.2), 100, 700)]
    for colour, py, px in patches:
        m = (y >= py) & (y < py + 160) & (x >= px) & (x < px + 160)
        for c in range(3): rgb[c][m] = colour[c]
    cx, cy = 400 + 40 * k, 620
    d = (x - cx) ** 2 + (y - cy) ** 2 < 120 ** 2
    for c in range(3): rgb[c][d] = 0.95
    mosaic = np.empty((H, W))
    mosaic[0::2, 0::2] = rgb[0][0::2, 0::2]
    mosaic[0::2, 1::2] = rgb[1][0::2, 1::2]
    mosaic[1::2, 0::2] = rgb[1][1::2, 0::2]
    mosaic[1::2, 1::2] = rgb[2][1::2, 1::2]
    electrons = rng.poisson(mosaic * 9000)
    dn = 64 + electrons * 0.4 + rng.normal(0, 3, (H, W))
    return np.clip(np.round(dn), 0, 4095).astype('<u2')
with open('bench.raw', 'wb') as f:
    for k in range(N):
        f.write(scene(k).tobytes()); f.write(bytes(GAP))
with open('dark.raw', 'wb') as f:
    f.write((64 + np.round(rng.normal(0, 3, (H, W)))).clip(0, 4095).astype('<u2').tobytes())
