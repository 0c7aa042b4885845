"""mypy --strict on the built package, on grab's typing cases and on every Python example of README.md and
docs/python.md, read from the Markdown as it stands; examples that need a camera are checked, not run.

usage: check_types.py SOURCE_DIR PACKAGE_PARENT (the folder that holds the built tavik_grab/)
Exits 77, the tests' skip status, where this Python has no mypy (Debian: python3-mypy).
"""

import importlib.util
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import List

DOCUMENTS = ("README.md", "docs/python.md")
PYTHON_BLOCK = re.compile(r"^```python\n(.*?)^```", re.MULTILINE | re.DOTALL)


def write_examples(source_dir: Path, folder: Path) -> List[str]:
    """Each example as a module of its own, its lines where they stand in the Markdown, so that mypy's
    line numbers are the document's."""
    written = []
    for document in DOCUMENTS:
        text = (source_dir / document).read_text()
        blocks = list(PYTHON_BLOCK.finditer(text))
        if not blocks:
            sys.exit("check_types.py: no ```python block in %s" % document)
        for block in blocks:
            first_line = text.count("\n", 0, block.start(1)) + 1
            name = "%s_line_%d.py" % (re.sub(r"\W", "_", document.lower()), first_line)
            (folder / name).write_text("\n" * (first_line - 1) + block.group(1))
            written.append(str(folder / name))
    return written


def main() -> int:
    source_dir, package_parent = Path(sys.argv[1]), Path(sys.argv[2])
    if importlib.util.find_spec("mypy") is None:
        print("skipped: %s has no mypy (Debian's python3-mypy)" % sys.executable)
        return 77
    with tempfile.TemporaryDirectory(prefix="tavik_grab-types-") as folder:
        examples = write_examples(source_dir, Path(folder))
        command = [sys.executable, "-m", "mypy", "--strict", "--cache-dir", os.devnull,
                   str(package_parent / "tavik_grab"), str(Path(__file__).parent / "typing_cases.py")] + examples
        environment = dict(os.environ, MYPYPATH=str(package_parent))
        checked = subprocess.run(command, env=environment, cwd=folder, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
    # The examples' files are named for their document and first line, their line numbers the document's.
    print(checked.stdout, end="")
    return checked.returncode


if __name__ == "__main__":
    sys.exit(main())
