#!/usr/bin/env python3
"""Draws the application icon and the four Bayer-order pictures.

The icon is a 2x2 Bayer cell, red and green over green and blue, on a dark
tile, in every size the icon holds. Each picture is a 30x30 cell of 15x15
blocks in the order its radio button selects. Run from any folder; the PNGs
are written next to this script and committed with it.
"""
from pathlib import Path

from PIL import Image, ImageDraw

HERE = Path(__file__).resolve().parent

ICON_SIZES = (128, 96, 72, 64, 48, 32, 24, 16)
ICON_COLOURS = {"R": (222, 46, 46, 255), "G": (46, 166, 72, 255), "B": (46, 92, 222, 255)}
TILE = (40, 44, 52, 255)

PICTURE_COLOURS = {"R": (255, 0, 0), "G": (0, 128, 0), "B": (0, 0, 255)}
PICTURES = {  # resource ID: top row, bottom row
    129: ("RG", "GB"),
    130: ("GR", "BG"),
    131: ("GB", "RG"),
    132: ("BG", "GR"),
}


def icon(size):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    radius = max(1, size // 8)
    draw.rounded_rectangle((0, 0, size - 1, size - 1), radius=radius, fill=TILE)
    margin = max(1, round(size * 0.09))
    gap = max(1, round(size * 0.05))
    cell = (size - 2 * margin - gap) // 2
    # Centre the cell block when the sizes do not divide evenly.
    origin = (size - (2 * cell + gap)) // 2
    for row, colours in enumerate(("RG", "GB")):
        for col, colour in enumerate(colours):
            x = origin + col * (cell + gap)
            y = origin + row * (cell + gap)
            draw.rectangle((x, y, x + cell - 1, y + cell - 1), fill=ICON_COLOURS[colour])
    return image


def picture(rows):
    image = Image.new("RGB", (30, 30))
    draw = ImageDraw.Draw(image)
    for row, colours in enumerate(rows):
        for col, colour in enumerate(colours):
            x, y = col * 15, row * 15
            draw.rectangle((x, y, x + 14, y + 14), fill=PICTURE_COLOURS[colour])
    return image


def main():
    (HERE / "icons").mkdir(exist_ok=True)
    (HERE / "bitmaps").mkdir(exist_ok=True)
    for size in ICON_SIZES:
        icon(size).save(HERE / "icons" / f"mirelva-{size}.png", optimize=True)
    for resource, rows in PICTURES.items():
        picture(rows).save(HERE / "bitmaps" / f"cfa-{resource}.png", optimize=True)


if __name__ == "__main__":
    main()
