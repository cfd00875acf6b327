# The backup module's mapping: vyrctl's fleet backup document and files (captured in the lab) to
# results, the password left out of the controller's copy, paths per site and MAC, and when a
# controller file counts as changed.
import json
import os

import pytest

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup import (
    PASSWORD_NOTE,
    backup_change,
    backup_path,
    backup_results,
    strip_password,
)
from ansible_collections.vyrconfig.sx1900.plugins.modules.backup import backup_args

FIXTURE = os.path.join(os.path.dirname(__file__), "fixtures", "backup-027701010000.ini")
with open(FIXTURE, encoding="utf-8") as _file:
    SEALED = _file.read()  # vyrctl backup of a three-port module, password sealed
# The same module backed up a second later: only the seal differs (a new nonce each time).
SEALED_AGAIN = SEALED.replace(
    "enc1:HGD3QNB4S8lU8uk9mu2DrjWG84y5gt4zaM+U1tN7iRbtoqUe6gNqAYUC/sGQDEWbhNTtce+eq+g=",
    "enc1:n/e9H1YyzliGymEByhcg3H7X5peTA4nBVgF445Wb3+ldcfVF5r2psFOUuF9nIiCrxvdgHXzmIgQ=")

# vyrctl backup 027701010000 027701090000 DIR --yes --json, the second MAC absent from the LAN.
BACKUP_DOC = json.loads("""{"count": 2, "document": "backup", "exitCode": 3, "formatVersion": 1, "modules": [
 {"changes": [], "error": {"exitCode": 3, "message": "027701090000 did not answer the search"}, "exitCode": 3,
  "module": {"configurable": false, "firmwareVersion": 0, "ip": "", "mac": "02 77 01 09 00 00", "name": ""},
  "newIp": "", "oldIp": "", "outcome": "failed"},
 {"changes": [], "exitCode": 0, "file": "/tmp/ac2lab/bk2/027701010000.ini",
  "module": {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.11", "mac": "02 77 01 01 00 00",
             "name": "VYR-H1"},
  "newIp": "10.77.1.11", "oldIp": "10.77.1.11", "outcome": "done", "reason": "written to bk2/027701010000.ini"}]}""")


def test_the_controller_copy_holds_no_password():
    stripped = strip_password(SEALED)
    assert "enc1:" not in stripped and "password=" not in stripped
    assert stripped.splitlines()[:5] == [
        "; vyrctl backup of the stored settings of 02 77 01 01 00 00 at 10.77.1.11, firmware 2002, 3 serial ports",
        PASSWORD_NOTE,
        "",
        "[Base]",
        "LocationURLPort=6432",
    ]
    # Every settings line but the password's is kept as vyrctl wrote it.
    kept = [line for line in SEALED.splitlines() if not line.startswith(("password=", ";"))]
    assert [line for line in stripped.splitlines() if not line.startswith(";")] == kept
    assert "username=admin" in kept and "[Port2]" in kept


def test_a_new_seal_alone_changes_nothing():
    assert SEALED != SEALED_AGAIN
    assert backup_change(strip_password(SEALED), strip_password(SEALED_AGAIN)) == "unchanged"


@pytest.mark.parametrize("old, new, decision", [
    (None, "a", "created"),
    ("BaudRate0=115200\n", "BaudRate0=9600\n", "changed"),
    ("BaudRate0=9600\n", "BaudRate0=9600\n", "unchanged"),
])
def test_backup_change(old, new, decision):
    assert backup_change(old, new) == decision


@pytest.mark.parametrize("dest, host, mac, path", [
    ("backups", "site1", "02 77 01 01 00 00", "backups/site1/027701010000.ini"),
    ("/srv/b", "site2", "02:77:02:00:00:0a", "/srv/b/site2/02770200000A.ini"),
])
def test_backup_path_per_site_and_mac(dest, host, mac, path):
    assert backup_path(dest, host, mac) == path


def test_results_of_a_backup_with_a_missing_module():
    read = {"/tmp/ac2lab/bk2/027701010000.ini": SEALED}
    results = backup_results(BACKUP_DOC, read.__getitem__)
    assert results == [
        dict(mac="02:77:01:01:00:00", ip="10.77.1.11", name="VYR-H1", outcome="done", rc=0, failed=False,
             changed=False, firmware_version=2002, content=strip_password(SEALED)),
        dict(mac="02:77:01:09:00:00", ip="", name="", outcome="failed", rc=3, failed=True, changed=False,
             firmware_version=None, msg="027701090000 did not answer the search"),
    ]


@pytest.mark.parametrize("macs, jobs, args", [
    (None, None, ["backup", "--all", "/t/backup", "--yes"]),
    (["02:77:01:01:00:00", "027701020000"], 8,
     ["backup", "027701010000", "027701020000", "/t/backup", "--yes", "--jobs", "8"]),
])
def test_backup_args(macs, jobs, args):
    assert backup_args("/t/backup", macs, jobs) == args


def test_a_name_in_chinese_reaches_the_controller_byte_for_byte(tmp_path):
    # vyrctl writes names in GBK; the site reads the file in it, the controller writes it back in it.
    from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup_files import (
        read_existing,
        write_atomically,
    )
    from ansible_collections.vyrconfig.sx1900.plugins.modules.backup import read_text
    site_file = os.path.join(os.path.dirname(__file__), "fixtures", "backup-gbk-name.ini")
    content = strip_password(read_text(site_file))
    assert "ModName=泵一" in content.splitlines()
    controller_file = str(tmp_path / "site1" / "027701010000.ini")
    write_atomically(controller_file, content)
    with open(site_file, "rb") as handle:
        site_lines = [line for line in handle.read().splitlines() if not line.startswith((b";", b"password="))]
    with open(controller_file, "rb") as handle:
        assert [line for line in handle.read().splitlines() if not line.startswith(b";")] == site_lines
    assert b"ModName=\xb1\xc3\xd2\xbb" in site_lines
    assert backup_change(read_existing(controller_file), content) == "unchanged"
    assert oct(os.stat(controller_file).st_mode & 0o777) == "0o600"
