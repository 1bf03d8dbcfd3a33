"""docs/protocol.md keeps up with the command table: every command is documented."""
import re

from conftest import ROOT


def test_every_command_of_the_table_is_documented():
    table = (ROOT / "service/v2/CommandTable.cpp").read_text(encoding="utf-8")
    commands = re.findall(r'^\s*\{"([a-z0-9_]+)", Handle', table, re.M)
    assert len(commands) > 60
    docs = (ROOT / "docs/protocol.md").read_text(encoding="utf-8")
    # A heading of its own (### name, or ### a / b) or a name in a table.
    documented = set(re.findall(r"`([a-z0-9_]+)`", docs))
    for heading in re.findall(r"^###\s+(.+)$", docs, re.M):
        documented.update(name.strip() for name in heading.split("/"))
    missing = [c for c in commands if c not in documented]
    assert not missing, f"not in docs/protocol.md: {missing}"
