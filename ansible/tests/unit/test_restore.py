# The restore module's mapping: vyrctl's fleet restore and reset documents (captured in the lab) to
# results, and check mode's comparison of a wanted backup file with the running settings.
import json
import os

import pytest

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup import (
    changes_diff,
    fleet_entries,
    ini_values,
    preview_results,
    reset_failures,
    restore_preview,
    restore_results,
    settings_values,
    strip_password,
)

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures")

# vyrctl restore --from DIR --yes --json after H1's name and port 0 baud rate were changed by hand.
RESTORE_DOC = json.loads("""{"count": 2, "document": "restore", "exitCode": 0, "formatVersion": 1, "modules": [
 {"changes": [{"after": "VYR-H1", "before": "changed", "field": "ModName"},
              {"after": 115200, "before": 9600, "field": "BaudRate", "port": 0}],
  "exitCode": 0, "module": {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.11",
                            "mac": "02 77 01 01 00 00", "name": "VYR-H1"},
  "newIp": "10.77.1.11", "oldIp": "10.77.1.11", "outcome": "changed"},
 {"changes": [], "exitCode": 0, "module": {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.12",
                                           "mac": "02 77 01 02 00 00", "name": "VYR-H2"},
  "newIp": "10.77.1.12", "oldIp": "10.77.1.12", "outcome": "unchanged"}]}""")

# vyrctl reset: one module gives the single document, one absent module an error document, several
# the fleet document.
RESET_ONE = json.loads("""{"document": "reset", "formatVersion": 1, "module": {"configurable": true,
 "firmwareVersion": 2002, "ip": "10.77.1.11", "mac": "02 77 01 01 00 00", "name": "VYR-H1"}}""")
RESET_ERROR = json.loads("""{"command": "reset", "document": "error", "error": {"exitCode": 3,
 "message": "no module 02 77 01 09 00 00 answered the search within 3 s"}, "formatVersion": 1}""")
RESET_FLEET = json.loads("""{"count": 2, "document": "reset", "exitCode": 3, "formatVersion": 1, "modules": [
 {"changes": [], "error": {"exitCode": 3, "message": "027701090000 did not answer the search"}, "exitCode": 3,
  "module": {"configurable": false, "firmwareVersion": 0, "ip": "", "mac": "02 77 01 09 00 00", "name": ""},
  "newIp": "", "oldIp": "", "outcome": "failed"},
 {"changes": [], "exitCode": 0, "module": {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.11",
  "mac": "02 77 01 01 00 00", "name": "VYR-H1"}, "newIp": "10.77.1.11", "oldIp": "10.77.1.11", "outcome": "done"}]}""")


def test_restore_results_name_fields_as_vyrctl_set_does():
    assert restore_results(RESTORE_DOC) == [
        dict(mac="02:77:01:01:00:00", ip="10.77.1.11", name="VYR-H1", outcome="changed", rc=0, failed=False,
             changed=True, changes=[dict(field="ModName", before="changed", after="VYR-H1"),
                                    dict(field="BaudRate0", before=9600, after=115200)]),
        dict(mac="02:77:01:02:00:00", ip="10.77.1.12", name="VYR-H2", outcome="unchanged", rc=0, failed=False,
             changed=False, changes=[]),
    ]


def fixture_text(name):
    with open(os.path.join(FIXTURES, name), encoding="gbk") as handle:
        return handle.read()


def fixture_docs(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as handle:
        return [json.load(handle)]


# Lab: H1 (three ports) named 泵一 and stored, both backed up; then H2's port 0 baud rate and port 1
# remote port changed without storing; `vyrctl read H1 H2 02:77:01:09:00:00 --temporary --yes`.
READ_FLEET = fixture_docs("read-temporary-fleet.json")
MACS = ["027701010000", "027701020000", "027701090000"]
WANTED = {"027701010000": strip_password(fixture_text("backup-gbk-name.ini")),
          "027701020000": strip_password(fixture_text("backup-two-ports.ini"))}


def test_check_mode_compares_the_files_with_the_running_settings():
    results = preview_results(fleet_entries(READ_FLEET, "read", MACS), WANTED)
    assert sorted(results, key=lambda r: r["mac"]) == [
        dict(mac="02:77:01:01:00:00", ip="10.77.1.11", name="VYR-H1", outcome="unchanged", rc=0, failed=False,
             changed=False, changes=[]),
        dict(mac="02:77:01:02:00:00", ip="10.77.1.12", name="VYR-H2", outcome="would change", rc=0, failed=False,
             changed=True, changes=[dict(field="BaudRate0", before="9600", after="115200"),
                                    dict(field="RemotePort1", before="4001", after="26")]),
        dict(mac="02:77:01:09:00:00", ip="", name="", outcome="failed", rc=3, failed=True, changed=False,
             changes=[], msg="027701090000 did not answer the search"),
    ]


def test_a_backup_file_keys_as_the_running_settings():
    # Every key of a backup (password aside) has its value in the read's settings object, the
    # booleans as 0/1, the port fields under their section: a file compared with its own module
    # finds nothing, and not one key is missing on either side.
    [h1] = [e for e in READ_FLEET[0]["modules"] if e["module"]["mac"] == "02 77 01 01 00 00"]
    current = settings_values(h1["settings"])
    wanted = ini_values(WANTED["027701010000"])
    assert set(wanted) == set(current) - {("Base", "password")}
    assert restore_preview(WANTED["027701010000"], current) == []
    assert current[("Base", "ModName")] == wanted[("Base", "ModName")] == "泵一"
    assert current[("Port2", "RFC22172")] == "0" and current[("Port1", "TCPStyle")] == "Transparent transmission"


def test_a_partial_file_compares_only_its_keys():
    [h2] = [e for e in READ_FLEET[0]["modules"] if e["module"]["mac"] == "02 77 01 02 00 00"]
    wanted = '; ports only\n[Port0]\nBaudRate0=9600\nTCPStyle=As ID(No ID discard)\n[Base]\nModName=" pump "\n'
    assert restore_preview(wanted, settings_values(h2["settings"])) == [
        dict(field="TCPStyle0", before="Transparent transmission", after="As ID(No ID discard)"),
        dict(field="ModName", before="VYR-H2", after=" pump "),
    ]


def test_the_read_of_one_module_or_of_none():
    [one] = preview_results(fleet_entries(fixture_docs("read-temporary-one.json"), "read", ["027701020000"]),
                            WANTED)
    assert (one["outcome"], [c["field"] for c in one["changes"]]) == ("would change", ["BaudRate0", "RemotePort1"])
    [none] = preview_results(fleet_entries(fixture_docs("error-read-temporary-none.json"), "read",
                                           ["027701090000"]), WANTED)
    assert (none["failed"], none["rc"], none["msg"]) == (
        True, 3, "no module 02 77 01 09 00 00 answered the search within 1 s")


@pytest.mark.parametrize("docs, macs, failures", [
    ([RESET_ONE], ["027701010000"], {}),
    ([RESET_ERROR], ["027701090000"], {"027701090000": "no module 02 77 01 09 00 00 answered the search within 3 s"}),
    ([RESET_FLEET], ["027701010000", "027701090000"], {"027701090000": "027701090000 did not answer the search"}),
    ([], ["027701010000"], {"027701010000": "vyrctl printed no reset document"}),
])
def test_reset_failures(docs, macs, failures):
    assert reset_failures(docs, macs) == failures


def test_diff_of_one_module():
    assert changes_diff("02 77 01 01 00 00", restore_results(RESTORE_DOC)[0]["changes"]) == dict(
        before_header="02:77:01:01:00:00", after_header="02:77:01:01:00:00",
        before="ModName: changed\nBaudRate0: 9600\n", after="ModName: VYR-H1\nBaudRate0: 115200\n")


def test_the_action_copies_only_files_named_by_mac(tmp_path):
    from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup_files import local_backups
    for name in ("027701010000.ini", "02770102000A.ini", "notes.ini", "027701030000.ini~", "027701040000.txt"):
        (tmp_path / name).write_text("[Base]\n")
    (tmp_path / "027701050000.ini").mkdir()
    folder = str(tmp_path)
    assert sorted(local_backups(folder, None)) == ["027701010000.ini", "02770102000A.ini"]
    # Named MACs in any form; one without a file is left for the module to report.
    assert local_backups(folder, ["02:77:01:02:00:0a", "027701090000"]) == {
        "02770102000A.ini": os.path.join(folder, "02770102000A.ini")}
    assert local_backups(str(tmp_path / "absent"), None) == {}
