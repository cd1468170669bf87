# SPDX-License-Identifier: MIT
"""The program and the package refuse the same regions, sizes, sets, centres,
labels and species in the same words, and take the same zero-size regions: both word their refusals
through one set of functions of the application layer."""

import warnings

import numpy as np
import pytest

import tarnel
from conftest import run_tool


def tool_refusal(*args):
    """The program's one-line message, without its "tarnel: " and help hint."""
    result = run_tool(*args, check=False)
    assert result.returncode == 2, result.stderr
    line = result.stderr.strip()
    assert line.startswith("tarnel: ") and "\n" not in line, line
    return line[len("tarnel: "):].split(" (see tarnel ")[0]


def reason(message, subject):
    """The words after the argument's own name and value."""
    assert message.startswith(subject), message
    return message[len(subject):]


REGIONS = [(1500, 0, 200, 10), (-1, 0, 10, 10), (0, -2, 4, 4), (0, 0, 1601, 1),
           (0, 1199, 1, 2), (2**31 - 1, 0, 1, 1), (0, 0, 2**31 - 1, 1)]


@pytest.mark.parametrize("roi", REGIONS, ids=[str(r) for r in REGIONS])
def test_a_region_outside_the_frame(pairs, frame, roi):
    text = ",".join(map(str, roi))
    program = tool_refusal("stats", pairs["live"][1], "--roi", text)
    with pytest.raises(ValueError) as refused:
        tarnel.compute_histogram(frame, roi)
    python_subject = "roi (" + ", ".join(map(str, roi)) + ")"
    assert reason(str(refused.value), python_subject) == reason(program, f"--roi '{text}'")
    assert "lies outside the 1600x1200 frame: it needs x >= 0" in program


@pytest.mark.parametrize("roi", [(10, 10, 0, 0), (10, 10, 0, 8), (1600, 1200, 0, 0),
                                 (10, 10, -4, 6)])
def test_a_zero_or_negative_size_is_an_empty_region(pairs, frame, roi):
    """Taken as the library takes it: nothing is counted.  Row pairs without a
    column pair: the library refuses the raw-block curves, and the program says so."""
    record = run_tool("stats", pairs["live"][1], "--roi", ",".join(map(str, roi)),
                      "--format", "json", check=False)
    curves_refused = roi[2] == 0 and roi[3] >= 2
    assert record.returncode == (1 if curves_refused else 0)
    assert ("raw-block curves" in record.stderr and "refused" in record.stderr) == curves_refused
    assert '"histogram": [' in record.stdout or '"histogram":[' in record.stdout
    assert not tarnel.compute_histogram(frame, roi).any()


@pytest.mark.parametrize("size", [(0, 5), (1600, -1), (65536, 1), (1, 2**31 - 1)])
def test_a_frame_size_outside_the_sides_a_frame_can_have(pairs, size):
    text = f"{size[0]}x{size[1]}"
    program = tool_refusal("stats", pairs["live"][1], "--size", text)
    with pytest.raises(ValueError) as refused:
        tarnel.read_frame(pairs["live"][1], size=size)
    assert reason(str(refused.value), f"size ({size[0]}, {size[1]})") == \
        reason(program, f"--size '{text}'")
    assert program.endswith("is not a width and height of 1 to 65535 pixels")


@pytest.mark.parametrize("value", ["3", "-1", "2147483648"])
def test_a_threshold_set_the_library_has_not(pairs, value):
    reference, probe = pairs["live"]
    program = tool_refusal("analyze", reference, probe, "--set", value)
    if int(value) < 2**31:
        with pytest.raises(ValueError) as refused:
            tarnel.analyze(reference, probe, threshold_set=int(value))
        assert reason(str(refused.value), f"threshold_set {value}") == \
            reason(program, f"--set: '{value}'")
        with tarnel.AntiFake() as context, pytest.raises(ValueError) as refused:
            context.verdict(int(value))
        assert reason(str(refused.value), f"threshold_set {value}") == \
            reason(program, f"--set: '{value}'")
    assert program.endswith("is not a whole number from 0 to 2")


@pytest.mark.parametrize("centre", [(1600, 468), (-1, 468), (674, 1200), (0, -5)])
def test_a_synthetic_finger_centre_outside_the_frame(tmp_path, centre):
    text = ",".join(map(str, centre))
    program = tool_refusal("synth", "-o", tmp_path / "pair", "--centre", text)
    with pytest.raises(ValueError) as refused:
        tarnel.synth_pair("live", centre=centre)
    assert reason(str(refused.value), f"centre ({centre[0]}, {centre[1]})") == \
        reason(program, f"--centre '{text}'")
    assert not list(tmp_path.iterdir())


def test_a_label_or_species_that_is_none(pairs, tmp_path):
    folder = pairs["live"][0].parent
    program = tool_refusal("batch", folder, "--label", "plastic")
    with pytest.raises(ValueError) as refused:
        tarnel.batch(folder, label="plastic")
    assert reason(str(refused.value), "label 'plastic'") == reason(program, "--label 'plastic'")
    assert program.endswith("is none of live, bona fide, fake, attack, fake:SPECIES, "
                            "attack:SPECIES (one species per pair)")
    program = tool_refusal("synth", "--kind", "fake", "--species", "wood", "-o", tmp_path / "p")
    with pytest.raises(ValueError) as refused:
        tarnel.synth_pair("fake", species="wood")
    assert reason(str(refused.value), "species 'wood'") == reason(program, "--species 'wood'")
    assert program.endswith("is not one of gelatin, silicone, latex, print")


@pytest.mark.parametrize("centre,used", [((100, 100), (674, 468)), ((1201, 500), (674, 500)),
                                         ((300, 299), (300, 468))])
def test_a_replaced_finger_centre_is_told_in_one_wording(pairs, centre, used):
    reference, probe = pairs["live"]
    result = run_tool("analyze", reference, probe, "--centre", f"{centre[0]},{centre[1]}")
    told = f"finger centre {centre[0]},{centre[1]} is outside 300...1200; " \
           f"the library uses {used[0]},{used[1]}"
    assert result.stderr.strip() == "tarnel: " + told
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tarnel.analyze(reference, probe, centre=centre)
    assert [str(w.message) for w in caught] == [told]


LINES = [(1500, 0, 102, True), (0, 1200, 10, True), (0, 1100, 102, False), (1600, 0, 10, False),
         (-2, 0, 10, True)]


@pytest.mark.parametrize("x,y,length,horizontal", LINES)
def test_a_line_outside_the_frame_is_refused_where_the_library_scores_it_0(frame, x, y, length,
                                                                          horizontal):
    """The program takes no line of its own: it warns of its scan lines by the same rule."""
    with pytest.raises(ValueError, match="lies outside the 1600x1200 frame once rounded"):
        tarnel.compute_finger_image_score(frame, x, y, length, horizontal)
    # One step inside, the line is scored.
    inside = (min(x, 1600 - length - 2) if horizontal else min(x, 1599),
              min(y, 1199) if horizontal else min(y, 1200 - length - 2))
    tarnel.compute_finger_image_score(frame, max(inside[0], 0), max(inside[1], 0), length,
                                      horizontal)


@pytest.mark.parametrize("value", [-1, 2**32, 2**70])
def test_a_seed_outside_the_programs_range(value, tmp_path):
    program = tool_refusal("synth", "--seed", str(value), "-o", str(tmp_path / "s"))
    with pytest.raises(ValueError) as refused:
        tarnel.synth_pair(seed=value)
    assert reason(str(refused.value), f"seed {value}") == reason(program, f"--seed: '{value}'")
    assert program.endswith("is not a whole number from 0 to 4294967295")


@pytest.mark.parametrize("option,keyword,value,words", [
    ("--jobs", "jobs", 257, "is not a whole number from 0 to 256"),
    ("--jobs", "jobs", -1, "is not a whole number from 0 to 256"),
    ("--min-fiq", "min_fiq", 401, "is not a whole number from 0 to 400"),
    ("--min-fiq", "min_fiq", -1, "is not a whole number from 0 to 400"),
])
def test_batch_limits_as_the_program_has_them(pairs, tmp_path, option, keyword, value, words):
    manifest = tmp_path / "pairs.csv"
    manifest.write_text(f"{pairs['live'][0]},{pairs['live'][1]},live\n")
    program = tool_refusal("batch", str(manifest), option, str(value))
    with pytest.raises(ValueError) as refused:
        tarnel.batch(str(manifest), **{keyword: value})
    assert reason(str(refused.value), f"{keyword} {value} ") == reason(program, f"{option}: '{value}' ")
    assert program.endswith(words)


@pytest.mark.parametrize("size", [(0, 10), (10, 0), (65536, 2), (-5, 5)])
def test_a_frame_size_outside_the_programs_range(pairs, size):
    text = "x".join(map(str, size))
    program = tool_refusal("stats", pairs["live"][1], "--size", text)
    with pytest.raises(ValueError) as refused:
        tarnel.read_frame(pairs["live"][1], size=size)
    assert reason(str(refused.value), f"size ({size[0]}, {size[1]})") == \
        reason(program, f"--size '{text}'")


def test_objects_made_without_init_are_refused_not_aborted():
    frame = np.zeros((1200, 1600), np.uint8)
    for make, use in ((tarnel.AntiFake, lambda o: o.reference(frame)),
                      (tarnel.AntiFake, lambda o: o.verdict()),
                      (tarnel.AntiFake, lambda o: tarnel.compute_main_fiq(o, frame)),
                      (tarnel.AntiFake, lambda o: o.close()),
                      (tarnel.Rectifier, lambda o: o.close())):
        bare = make.__new__(make)
        with pytest.raises(TypeError, match="made without __init__"):
            use(bare)
        del bare  # and freed without a fault


def test_split_planes_must_not_overlap():
    image = np.arange(64, dtype=np.uint8).reshape(8, 8)
    shared = np.zeros((4, 4), np.uint8)
    others = [np.zeros((4, 4), np.uint8) for _ in range(3)]
    with pytest.raises(ValueError, match=r"out\[1\] overlaps out\[0\]"):
        tarnel.split_bayer_data(image, out=[shared, shared] + others[:2])
    block = np.zeros((4, 8), np.uint8)  # two planes side by side: apart, taken
    with pytest.raises(ValueError, match=r"out\[3\] overlaps out\[2\]"):
        tarnel.split_bayer_data(image, out=[others[0], others[1], block[:, :4].copy(),
                                            block.reshape(-1)[:16].reshape(4, 4)][:2] +
                                [block.reshape(-1)[:16].reshape(4, 4),
                                 block.reshape(-1)[8:24].reshape(4, 4)])
    planes = tarnel.split_bayer_data(image, out=[others[0], others[1], others[2], shared])
    assert planes.blue is shared


@pytest.mark.parametrize("call", [lambda p: tarnel.read_frame(p),
                                  lambda p: tarnel.analyze(p, "b.raw"),
                                  lambda p: tarnel.batch([(p, "b.raw")])])
def test_a_nul_in_a_path_is_a_value_error(call):
    with pytest.raises(ValueError, match="NUL"):
        call("a.raw\0.png")
