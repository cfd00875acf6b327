# The restore module's mapping: vyrctl's fleet restore and reset documents (captured in the lab) to
# results, and check mode's comparison of a wanted backup file with the module's backup of now.
import json
import os

import pytest

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import (
    changes_diff,
    preview_results,
    reset_failures,
    restore_preview,
    restore_results,
    strip_password,
)

with open(os.path.join(os.path.dirname(__file__), "fixtures", "backup-027701010000.ini"), encoding="utf-8") as _f:
    SEALED = _f.read()  # vyrctl backup of a three-port module, password sealed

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


def test_check_mode_finds_the_drift_and_ignores_the_seal():
    # The module now: renamed, port 2 at 9600, port 1 with 4 TCP clients; and a new seal.
    now = (SEALED.replace("ModName=VYR-H1", "ModName=drifted").replace("BaudRate2=115200", "BaudRate2=9600")
           .replace("enc1:HGD3", "enc1:XXXX"))
    port1 = now.index("[Port1]")
    now = now[:port1] + now[port1:].replace("TCPSvrCount=1", "TCPSvrCount=4", 1)
    assert restore_preview(strip_password(SEALED), now) == [
        dict(field="ModName", before="drifted", after="VYR-H1"),
        dict(field="TCPSvrCount1", before="4", after="1"),
        dict(field="BaudRate2", before="9600", after="115200"),
    ]
    assert restore_preview(strip_password(SEALED), SEALED.replace("enc1:HGD3", "enc1:XXXX")) == []


def test_a_partial_file_compares_only_its_keys():
    wanted = "; ports only\n[Port0]\nBaudRate0=9600\nTCPStyle=As ID(No ID discard)\n"
    assert restore_preview(wanted, SEALED) == [
        dict(field="BaudRate0", before="115200", after="9600"),
        dict(field="TCPStyle0", before="Transparent transmission", after="As ID(No ID discard)"),
    ]


def test_preview_results_from_a_backup_document():
    doc = json.loads("""{"count": 1, "document": "backup", "exitCode": 0, "formatVersion": 1, "modules": [
     {"changes": [], "exitCode": 0, "file": "/tmp/now/027701010000.ini", "module": {"configurable": true,
      "firmwareVersion": 2002, "ip": "10.77.1.11", "mac": "02 77 01 01 00 00", "name": "VYR-H1"},
      "newIp": "10.77.1.11", "oldIp": "10.77.1.11", "outcome": "done"}]}""")
    wanted = {"027701010000": SEALED.replace("ModName=VYR-H1", "ModName=pump-7")}
    [result] = preview_results(doc, wanted, {"/tmp/now/027701010000.ini": SEALED}.__getitem__)
    assert result == dict(mac="02:77:01:01:00:00", ip="10.77.1.11", name="VYR-H1", outcome="would change", rc=0,
                          failed=False, changed=True,
                          changes=[dict(field="ModName", before="VYR-H1", after="pump-7")])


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
    from ansible_collections.vyrconfig.sx1900.plugins.action.restore import local_backups
    for name in ("027701010000.ini", "02770102000A.ini", "notes.ini", "027701030000.ini~", "027701040000.txt"):
        (tmp_path / name).write_text("[Base]\n")
    (tmp_path / "027701050000.ini").mkdir()
    folder = str(tmp_path)
    assert sorted(local_backups(folder, None)) == ["027701010000.ini", "02770102000A.ini"]
    # Named MACs in any form; one without a file is left for the module to report.
    assert local_backups(folder, ["02:77:01:02:00:0a", "027701090000"]) == {
        "02770102000A.ini": os.path.join(folder, "02770102000A.ini")}
    assert local_backups(str(tmp_path / "absent"), None) == {}
