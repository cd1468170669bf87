# SPDX-License-Identifier: MIT
"""Small pictures of probes with their regions and numbers, as data: URIs.

The picture is the `tarnel render PROBE --reference REF` picture (regions,
scan lines, windows and their values), drawn by the package's extension, cut
to the part around the measurement regions and their labels and scaled down.
When a frame is not found or cannot be drawn, a pair gets no picture and the
report says why.
"""

import base64
import io
import os
from concurrent.futures import ThreadPoolExecutor

from .. import _tarnel
from .progress import Progress

REGIONS = ("upper", "middle", "lower")


def resolve(path, base_dirs):
    """The first existing file among path itself and path below each base folder."""
    if not path:
        return None
    candidates = [path] if os.path.isabs(path) else [path] + [os.path.join(b, path)
                                                              for b in base_dirs if b]
    return next((c for c in candidates if os.path.isfile(c)), None)


def crop_box(row, width, height):
    """Part of the rendered frame to keep: the regions, and their labels to the right."""
    xs, ys = [], []
    for region in REGIONS:
        x, y = row.get(f"region_{region}_x"), row.get(f"region_{region}_y")
        w, h = row.get(f"region_{region}_width"), row.get(f"region_{region}_height")
        if None in (x, y, w, h):
            continue
        xs += [x, x + w]
        ys += [y, y + h]
    if not xs:
        return (0, 0, width, height)
    left, right = max(min(xs) - 260, 0), min(max(xs) + 560, width)
    top, bottom = max(min(ys) - 90, 0), min(max(ys) + 110, height)
    return (int(left), int(top), int(right), int(bottom))


def _encode(png, row, width):
    """Crop, scale to `width` pixels and encode as a data: URI (JPEG through Pillow, else PNG)."""
    try:
        from PIL import Image
    except ImportError:
        Image = None
    if Image is not None:
        with Image.open(io.BytesIO(png)) as picture:
            part = picture.convert("RGB").crop(crop_box(row, *picture.size))
            scale = width / part.width
            part = part.resize((width, max(1, round(part.height * scale))), Image.LANCZOS)
            buffer = io.BytesIO()
            part.save(buffer, format="JPEG", quality=85, optimize=True)
        return "data:image/jpeg;base64," + base64.b64encode(buffer.getvalue()).decode()
    import matplotlib.image as mpimg
    pixels = mpimg.imread(io.BytesIO(png), format="png")
    box = crop_box(row, pixels.shape[1], pixels.shape[0])
    pixels = pixels[box[1]:box[3], box[0]:box[2]]
    step = max(1, pixels.shape[1] // width)
    buffer = io.BytesIO()
    mpimg.imsave(buffer, pixels[::step, ::step], format="png")
    return "data:image/png;base64," + base64.b64encode(buffer.getvalue()).decode()


def probe_picture(row, base_dirs=(), width=440):
    """(data URI or None, why not) for one measured row."""
    probe = resolve(row.get("probe"), base_dirs)
    reference = resolve(row.get("reference"), base_dirs)
    if probe is None or reference is None:
        return None, "no picture: the frames were not found"
    centre = (row.get("centre_x"), row.get("centre_y"))
    threshold_set = row.get("threshold_set")
    try:
        png = _tarnel._pair_picture(
            reference, probe, _tarnel.DEFAULT_CENTRE if None in centre else centre,
            threshold_set if isinstance(threshold_set, int) else 0, _tarnel.FRAME_SIZE)
    except (OSError, ValueError, RuntimeError) as error:
        return None, f"no picture: {error}"
    return _encode(png, row, width), ""


def pair_pictures(row, base_dirs=(), width=440):
    """((reference URI, probe URI) or None, why not): both frames of a row, each drawn
    with the regions the measurement placed on it."""
    probe, why = probe_picture(row, base_dirs, width)
    if probe is None:
        return None, why
    itself = dict(row, probe=row.get("reference"))
    reference, why = probe_picture(itself, base_dirs, width)
    return ((reference, probe), "") if reference is not None else (None, why)


def probe_pictures(rows, base_dirs=(), jobs=None, progress=None, both=False):
    """probe_picture of each row, on `jobs` threads (the measuring runs without the GIL)."""
    bar = Progress(len(rows), "pictures", enabled=progress)
    workers = max(1, jobs or min(8, os.cpu_count() or 1))

    def one(row):
        try:
            return (pair_pictures if both else probe_picture)(row, base_dirs)
        finally:
            bar.step()

    with ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(one, rows))
    bar.close()
    return results
