# SPDX-License-Identifier: MIT
"""python3 -m tarnel --version | report ..."""

import sys

USAGE = """usage: python3 -m tarnel --version
       python3 -m tarnel report ...   (the evaluation report; see report --help)"""


def _report(argv) -> int:
    try:
        from tarnel.evaluation import report_cli
    except ModuleNotFoundError as error:
        if error.name in ("tarnel.evaluation", "tarnel.evaluation.report_cli"):
            print("python3 -m tarnel report: this installation has no evaluation report "
                  "(tarnel.evaluation is missing)", file=sys.stderr)
            return 2
        print(f"python3 -m tarnel report needs the Python module {error.name!r}: {error}",
              file=sys.stderr)
        return 1
    return int(report_cli.main(argv) or 0)


def main(argv=None) -> int:
    argv = list(sys.argv[1:] if argv is None else argv)
    if argv in (["--version"], ["-V"]):
        import tarnel

        print(tarnel.version_text())
        return 0
    if argv[:1] == ["report"]:
        return _report(argv[1:])
    if argv[:1] in (["--help"], ["-h"]):
        print(USAGE)
        return 0
    print(USAGE, file=sys.stderr)
    return 2


def _entry() -> int:
    """main() without a traceback for Ctrl-C: one line and the shell's status 130."""
    try:
        return main()
    except KeyboardInterrupt:
        print("python3 -m tarnel: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(_entry())
