# The firmware module's mapping: which modules the search picks, and the upgrade stream's lines
# (captured from vyrctl in the lab) turned into per-module results.
import json

import pytest

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_firmware import (
    firmware_results,
    plan_upgrade,
    would_upgrade,
)
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import fleet_verdict
from ansible_collections.vyrconfig.sx1900.plugins.modules.firmware import upgrade_args

# vyrctl search --json after H1 and H2 were upgraded (lab: three simulated modules).
SEARCH_AFTER = json.loads("""{"count": 3, "document": "search", "formatVersion": 1, "modules": [
 {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.13", "mac": "02 77 01 03 00 00", "name": "VYR-H3"},
 {"configurable": true, "firmwareVersion": 2003, "ip": "10.77.1.11", "mac": "02 77 01 01 00 00", "name": "VYR-H1"},
 {"configurable": true, "firmwareVersion": 2003, "ip": "10.77.1.12", "mac": "02 77 01 02 00 00", "name": "VYR-H2"}],
 "sharedIps": []}""")

# Lab: H2's MAC answered twice with different upgrade flags (a dispute), H3's boot loader never
# asked for the image; search, then the upgrade's stream without its status lines.
SEARCH_BEFORE = json.loads("""{"count": 3, "document": "search", "formatVersion": 1, "modules": [
 {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.11", "mac": "02 77 01 01 00 00", "name": "VYR-H1"},
 {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.12", "mac": "02 77 01 02 00 00", "name": "VYR-H2"},
 {"configurable": true, "firmwareVersion": 2002, "ip": "10.77.1.13", "mac": "02 77 01 03 00 00", "name": "VYR-H3"}],
 "sharedIps": []}""")
STREAM = [json.loads(line) for line in r"""
{"document":"upgrade","event":"result","formatVersion":1,"result":{"error":{"exitCode":1,"message":"its search replies disagree on whether the image goes enciphered; nothing was sent"},"exitCode":1,"module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.14","mac":"02 77 01 02 00 00","name":"VYR-H4"},"newIp":"","newVersion":null,"oldIp":"10.77.1.14","oldVersion":2002,"outcome":"failed","percent":0}}
{"document":"upgrade","event":"mode","formatVersion":1,"image":"enciphered","module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.11","mac":"02 77 01 01 00 00","name":"VYR-H1"},"source":"upgrade flags of 10.77.1.11"}
{"document":"upgrade","event":"mode","formatVersion":1,"image":"enciphered","module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.13","mac":"02 77 01 03 00 00","name":"VYR-H3"},"source":"upgrade flags of 10.77.1.13"}
{"document":"upgrade","event":"status","formatVersion":1,"module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.11","mac":"02 77 01 01 00 00","name":"VYR-H1"},"percent":100,"text":"Upgrade successful.please restore factory default."}
{"document":"upgrade","event":"result","formatVersion":1,"result":{"exitCode":0,"image":"enciphered","module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.11","mac":"02 77 01 01 00 00","name":"VYR-H1"},"newIp":"10.77.1.11","newVersion":2003,"oldIp":"10.77.1.11","oldVersion":2002,"outcome":"upgraded","percent":100,"source":"upgrade flags of 10.77.1.11"}}
{"document":"upgrade","event":"result","formatVersion":1,"result":{"error":{"exitCode":3,"message":"no read request from the boot loader; the module may wait in its boot loader until it is upgraded again"},"exitCode":3,"image":"enciphered","module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.13","mac":"02 77 01 03 00 00","name":"VYR-H3"},"newIp":"","newVersion":null,"oldIp":"10.77.1.13","oldVersion":2002,"outcome":"failed","percent":0,"source":"upgrade flags of 10.77.1.13"}}
{"count":3,"document":"upgrade","event":"end","exitCode":3,"formatVersion":1,"modules":[{"error":{"exitCode":1,"message":"its search replies disagree on whether the image goes enciphered; nothing was sent"},"exitCode":1,"module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.14","mac":"02 77 01 02 00 00","name":"VYR-H4"},"newIp":"","newVersion":null,"oldIp":"10.77.1.14","oldVersion":2002,"outcome":"failed","percent":0},{"exitCode":0,"image":"enciphered","module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.11","mac":"02 77 01 01 00 00","name":"VYR-H1"},"newIp":"10.77.1.11","newVersion":2003,"oldIp":"10.77.1.11","oldVersion":2002,"outcome":"upgraded","percent":100,"source":"upgrade flags of 10.77.1.11"},{"error":{"exitCode":3,"message":"no read request from the boot loader; the module may wait in its boot loader until it is upgraded again"},"exitCode":3,"image":"enciphered","module":{"configurable":true,"firmwareVersion":2002,"ip":"10.77.1.13","mac":"02 77 01 03 00 00","name":"VYR-H3"},"newIp":"","newVersion":null,"oldIp":"10.77.1.13","oldVersion":2002,"outcome":"failed","percent":0,"source":"upgrade flags of 10.77.1.13"}]}
""".strip().splitlines()]
# vyrctl upgrade with an image path that does not exist: one line, nothing sent.
ERROR_LINE = json.loads('{"command":"upgrade","document":"error","error":{"exitCode":2,"message":"the firmware image '
                        '/tmp/nonexistent.bin does not exist"},"formatVersion":1}')

H1_UPGRADED = dict(mac="02:77:01:01:00:00", ip="10.77.1.11", name="VYR-H1", outcome="upgraded", rc=0, failed=False,
                   changed=True, old_version=2002, new_version=2003, image="enciphered")


@pytest.mark.parametrize("version, macs, to_upgrade, outcomes", [
    # Modules at the wanted version are skipped; the report goes by MAC, not by reply order.
    (2003, None, ["02 77 01 03 00 00"], ["skipped", "skipped", None]),
    (2004, None, ["02 77 01 01 00 00", "02 77 01 02 00 00", "02 77 01 03 00 00"], [None, None, None]),
    (2002, None, [], ["skipped", "skipped", "skipped"]),
    # Named modules in any MAC form, in the order named; one that did not answer fails.
    (2004, ["02-77-01-03-00-00", "027701090000"], ["02 77 01 03 00 00"], [None, "failed"]),
])
def test_plan_picks_modules_below_the_version(version, macs, to_upgrade, outcomes):
    modules, planned = plan_upgrade(SEARCH_AFTER, version, macs)
    assert [m["mac"] for m in modules] == to_upgrade
    assert [r and r["outcome"] for _, r in planned] == outcomes


def test_skipped_and_missing_results():
    _, planned = plan_upgrade(SEARCH_AFTER, 2003, ["027701010000", "02:77:01:09:00:00"])
    assert [r for _, r in planned] == [
        dict(mac="02:77:01:01:00:00", ip="10.77.1.11", name="VYR-H1", old_version=2003, new_version=2003,
             outcome="skipped", changed=False, failed=False, reason="firmware 2003 is not below 2003"),
        dict(mac="02:77:01:09:00:00", ip="", outcome="failed", changed=False, failed=True,
             msg="did not answer the search; nothing was sent", old_version=None, new_version=None),
    ]


def test_check_mode_says_what_would_be_upgraded():
    modules, _ = plan_upgrade(SEARCH_AFTER, 2003)
    assert would_upgrade(modules[0], 2003) == dict(
        mac="02:77:01:03:00:00", ip="10.77.1.13", name="VYR-H3", old_version=2002, new_version=None,
        outcome="would upgrade", changed=True, failed=False, reason="firmware 2002 is below 2003")


def test_upgraded_dispute_and_silent_boot_loader():
    _, planned = plan_upgrade(SEARCH_BEFORE, 2003)
    results = firmware_results(planned, STREAM, 2003, 3)
    assert results == [
        H1_UPGRADED,
        dict(mac="02:77:01:02:00:00", ip="10.77.1.14", name="VYR-H4", outcome="failed", rc=1, failed=True,
             changed=False, old_version=2002, new_version=None,
             msg="its search replies disagree on whether the image goes enciphered; nothing was sent"),
        dict(mac="02:77:01:03:00:00", ip="10.77.1.13", name="VYR-H3", outcome="failed", rc=3, failed=True,
             changed=False, old_version=2002, new_version=None, image="enciphered",
             msg="no read request from the boot loader; the module may wait in its boot loader until it is "
                 "upgraded again"),
    ]
    changed, failure = fleet_verdict(results)
    assert changed is True
    assert failure.startswith("2 of 3 modules failed: 02:77:01:02:00:00: its search replies disagree")


def test_a_stream_cut_short_fails_the_modules_it_did_not_report():
    # vyrctl killed after H1's result: no end line, nothing about H2 and H3.
    _, planned = plan_upgrade(SEARCH_BEFORE, 2003, ["027701010000", "027701030000"])
    results = firmware_results(planned, STREAM[1:5], 2003, -15)
    assert results[0] == H1_UPGRADED
    assert results[1] == dict(mac="02:77:01:03:00:00", ip="", outcome="failed", changed=False, failed=True,
                              msg="vyrctl ended (exit code -15) without a result for this module",
                              old_version=None, new_version=None, rc=-15)


def test_an_error_document_fails_every_module_to_upgrade_with_its_message():
    _, planned = plan_upgrade(SEARCH_AFTER, 2003)
    results = firmware_results(planned, [ERROR_LINE], 2003, 2)
    assert [(r["mac"], r["outcome"], r.get("msg")) for r in results] == [
        ("02:77:01:01:00:00", "skipped", None),
        ("02:77:01:02:00:00", "skipped", None),
        ("02:77:01:03:00:00", "failed", "the firmware image /tmp/nonexistent.bin does not exist"),
    ]


def test_an_image_that_does_not_bring_the_version_fails():
    # The same upgraded line, but 2004 was wanted: every run would upgrade it again.
    _, planned = plan_upgrade(SEARCH_BEFORE, 2004, ["027701010000"])
    [result] = firmware_results(planned, STREAM[4:5], 2004, 0)
    assert result["failed"] is True and result["changed"] is True
    assert result["msg"] == ("upgraded, but it reports firmware 2003, below the wanted 2004: does the image hold "
                             "that version?")


def test_upgrade_names_modules_by_mac():
    modules, _ = plan_upgrade(SEARCH_BEFORE, 2003)
    assert upgrade_args("/tmp/x/firmware.bin", modules, 4, "plain") == [
        "upgrade", "/tmp/x/firmware.bin", "027701010000", "027701020000", "027701030000", "--yes", "--plain",
        "--jobs", "4"]
    assert upgrade_args("/fw.bin", modules[:1], None, "auto") == ["upgrade", "/fw.bin", "027701010000", "--yes"]
