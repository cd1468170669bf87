# SPDX-License-Identifier: MIT
# The fuzz targets: fuzz/<name>_fuzz.cpp, seeds in fuzz/corpus/<name>/.
# Those of the libraries link libtarnel and libortova only; those of the
# application layer (what reads users' files: manifests, frames, folder
# listings, labels, names) link tarnel_app, and replay with its tests.
set(TARNEL_FUZZ_TARGETS stats geometry raw_block bayer fiq context ortova)
set(TARNEL_APP_FUZZ_TARGETS manifest manifest_rows frame_file pairing labels names)
