"""A small reader of the TFS optics tables zan writes: header values and columns."""


def read_tfs(text):
    """Returns (headers, columns): header key -> text, column name -> list of cell texts."""
    headers, names, rows = {}, None, []
    for line in text.splitlines():
        if line.startswith("@"):
            key, _, value = line[1:].split(None, 2)
            headers[key] = value.strip().strip('"')
        elif line.startswith("*"):
            names = line[1:].split()
        elif line.startswith("$"):
            continue
        else:
            rows.append([cell.strip('"') for cell in line.split()])
    assert names is not None, "no column line"
    assert all(len(row) == len(names) for row in rows), "ragged rows"
    return headers, {name: [row[i] for row in rows] for i, name in enumerate(names)}
