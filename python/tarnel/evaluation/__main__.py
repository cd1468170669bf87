# SPDX-License-Identifier: MIT
"""`python3 -m tarnel.evaluation SET -o report.html`: the same as `python3 -m tarnel report`."""

import sys

from .report_cli import main

sys.exit(main(sys.argv[1:]))  # main answers Ctrl-C with one line and status 130
