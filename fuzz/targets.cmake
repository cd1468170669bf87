# SPDX-License-Identifier: MIT
# The fuzz targets: fuzz/<name>_fuzz.cpp, seeds in fuzz/corpus/<name>/.
set(TARNEL_FUZZ_TARGETS stats geometry raw_block bayer fiq context ortova)
