# SPDX-License-Identifier: MIT
"""`cmake --install` puts a package that Debian's interpreter imports, and whose
extension finds the installed libraries from its own place, wherever the tree is moved."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

BUILD = os.environ.get("TARNEL_BUILD_DIR", "")

PROBE = """
import sys, tarnel
reference, probe = tarnel.synth_pair("live", seed=4)
assert tarnel.analyze(reference, probe).accepted
reference.tofile("reference.raw")
probe.tofile("probe.raw")
# The package's own drawing module, beside the extension, draws the picture.
assert tarnel._tarnel._pair_picture("reference.raw", "probe.raw", (674, 468), 0,
                                    (1600, 1200))[:4] == b"\\x89PNG"
with open("/proc/self/maps") as maps:
    loaded = sorted({line.split()[-1] for line in maps if "libtarnel.so" in line or "libortova.so" in line})
print(tarnel.__file__)
print("\\n".join(loaded))
"""


def installs_without_runpath() -> bool:
    """A distribution's build (CMAKE_SKIP_INSTALL_RPATH) installs for the system's
    library path, where no moved tree can be found from the extension's place."""
    cache = Path(BUILD, "CMakeCache.txt")
    if not BUILD or not cache.is_file():
        return False
    for line in cache.read_text().splitlines():
        if line.startswith("CMAKE_SKIP_INSTALL_RPATH:"):
            return line.split("=", 1)[1].strip().upper() in ("ON", "TRUE", "YES", "Y", "1")
    return False


def import_from(site: Path, cwd: Path) -> list:
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(site)
    output = subprocess.run([sys.executable, "-c", PROBE], cwd=cwd, env=env, check=True,
                            capture_output=True, text=True).stdout
    return output.split()


@pytest.mark.skipif(not BUILD or not shutil.which("cmake"), reason="needs the build tree and cmake")
@pytest.mark.skipif(installs_without_runpath(), reason="the build installs without RUNPATH")
def test_installed_package_imports_and_moves(tmp_path):
    prefix = tmp_path / "prefix"
    for component in ("runtime", "python"):
        subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix), "--component",
                        component], check=True, capture_output=True)
    sites = list(prefix.glob("lib/python3*/dist-packages"))
    assert len(sites) == 1, sites
    site = sites[0]
    assert {p.name for p in (site / "tarnel").iterdir()} >= {"__init__.py", "_batch.py",
                                                              "_results.py", "__main__.py",
                                                              "py.typed", "_tarnel.pyi",
                                                              "tarnel-drawing.so"}
    for root in (prefix, tmp_path / "moved"):
        if root != prefix:
            prefix.rename(root)
        files = import_from(root / site.relative_to(prefix), tmp_path)
        assert files[0] == str(root / site.relative_to(prefix) / "tarnel" / "__init__.py")
        assert len(files) == 3 and all(f.startswith(str(root)) for f in files[1:]), files
