"""Writing generated files."""

import os


def write_if_changed(path: str, text: str):
    """Writes the file only when its text differs, so that an unchanged
    output recompiles nothing that includes it; a reader never sees a half
    written file."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)
