#!/usr/bin/python3
"""Prints the accessibility tree of the application named in the first argument, as assistive tools
read it over AT-SPI: a JSON list of objects in reading order, each with its path of child indexes,
role, name, description, states and, for objects that hold text, the text."""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

Atspi.set_timeout(2000, 15000)


def nodes(accessible, path):
    states = accessible.get_state_set()
    node = {
        "path": path,
        "role": accessible.get_role_name(),
        "name": accessible.get_name() or "",
        "description": accessible.get_description() or "",
        "states": sorted(Atspi.StateType(s).value_nick for s in states.get_states()),
    }
    text = accessible.get_text_iface()
    if text is not None:
        node["text"] = text.get_text(0, text.get_character_count())
    yield node
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield from nodes(child, path + [index])


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name() == wanted:
            json.dump(list(nodes(app, [])), sys.stdout)
            return 0
    print(f"no application named {wanted!r} on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
