# The settings module: the files and command line it gives vyrctl apply, and the mapping from
# vyrctl's apply and read documents (captured in the lab, fixtures/) to the task's result.
import json

import pytest

from conftest import vyrctl_run
from ansible_collections.vyrconfig.sx1900.plugins.module_utils import vyrctl, vyrctl_settings as vs

COMMISSIONING_PROFILE = {
    "SubnetMask": "255.255.255.0",
    "GatewayIP": "10.77.1.1",
    "BaudRate0": 9600,
    "P0": "EVEN",
    "WorkMode1": "TCP Client",
    "RemoteIP1": "10.77.1.1",
}


def test_profile_ini_sections_keys_and_values():
    profile = dict(COMMISSIONING_PROFILE, TCPSvrCount1=4, **{"Port2.TCPStyle": 1, "RFC22170": True,
                                                            "ModName": "  padded", "Id": 7.0})
    assert vs.profile_ini(profile) == (
        b"; written by vyrconfig.sx1900.settings: the fields every module gets\n"
        b"[Base]\nSubnetMask=255.255.255.0\nGatewayIP=10.77.1.1\nModName=\"  padded\"\nId=7\n"
        b"[Port0]\nBaudRate=9600\nP=EVEN\nRFC2217=1\n"
        b"[Port1]\nWorkMode=TCP Client\nRemoteIP=10.77.1.1\nTCPSvrCount=4\n"
        b"[Port2]\nTCPStyle=1\n"
    )


def test_profile_ini_writes_names_in_code_page_936():
    assert vs.profile_ini({"ModName": "泵-1"}).endswith("ModName=泵-1\n".encode("gbk"))


@pytest.mark.parametrize(
    "profile, message",
    [
        ({}, "profile: vyrctl apply needs at least one field in the profile"),
        ({"ModName": "a\nb"}, "profile: ModName holds a line break"),
        ({"BaudRate0": None}, "profile: BaudRate0 needs a single value, not None"),
        ({"BaudRate0": [9600]}, "profile: BaudRate0 needs a single value, not [9600]"),
    ],
)
def test_profile_ini_refuses_what_vyrctl_cannot_read(profile, message):
    with pytest.raises(vs.SettingsInputError) as error:
        vs.profile_ini(profile)
    assert str(error.value) == message


@pytest.mark.parametrize(
    "name, section",
    [
        ("StaticIP", ("Base", "StaticIP")),
        ("BaudRate1", ("Port1", "BaudRate")),
        ("p0", ("Port0", "P")),
        ("TCPSvrCount2", ("Port2", "TCPSvrCount")),
        ("RFC22171", ("Port1", "RFC2217")),
        ("RFC2217", ("Base", "RFC2217")),  # no port digit: vyrctl refuses it as a base key
        ("BaudRate3", ("Base", "BaudRate3")),  # no port 3: vyrctl refuses it
        ("Port1.TCPStyle", ("Port1", "TCPStyle")),
    ],
)
def test_profile_section(name, section):
    assert vs.profile_section(name) == section


def test_targets_from_modules_only():
    modules = [
        {"mac": "02 77 01 01 00 00", "StaticIP": "10.77.1.21", "ModName": "cell1-a"},
        {"MAC": "027701020000", "ModName": "cell1-b, left", "RFC22171": False},
        {"mac": "02-77-01-03-00-00", "StaticIP": None},
    ]
    columns, rows = vs.targets_rows(modules)
    assert vs.targets_csv(columns, rows) == (
        "MAC,StaticIP,ModName,RFC22171\n"
        "02:77:01:01:00:00,10.77.1.21,cell1-a,\n"
        '02:77:01:02:00:00,,"cell1-b, left",0\n'
        "02:77:01:03:00:00,,,\n"
    )


def test_targets_modules_laid_over_a_csv():
    csv_text = (
        "# commissioning of cell 1\n"
        "MAC,StaticIP,ModName\n"
        "02:00:00:00:00:01,10.77.1.101,Press-1\n"
        "\n"
        "02:00:00:00:00:02,10.77.1.102,Press-2\n"
    )
    modules = [{"mac": "02:00:00:00:00:02", "modname": "Press-2b", "BaudRate0": 9600},
               {"mac": "02:00:00:00:00:07", "StaticIP": "10.77.1.107"}]
    columns, rows = vs.targets_rows(modules, csv_text)
    assert vs.targets_csv(columns, rows) == (
        "MAC,StaticIP,ModName,BaudRate0\n"
        "02:00:00:00:00:01,10.77.1.101,Press-1,\n"
        "02:00:00:00:00:02,10.77.1.102,Press-2b,9600\n"
        "02:00:00:00:00:07,10.77.1.107,,\n"
    )


@pytest.mark.parametrize(
    "modules, csv_text, message",
    [
        ([{"StaticIP": "10.0.0.1"}], None, "modules[0]: no mac"),
        ([{"mac": "02:77"}], None, "modules[0]: '02:77' is not a MAC address"),
        ([{"mac": "02:77:01:01:00:00"}, {"mac": "027701010000"}], None,
         "modules[1]: MAC 02:77:01:01:00:00 is listed twice"),
        (["02:77:01:01:00:00"], None, "modules[0]: a dict with mac and the module's fields is needed"),
        ([], "StaticIP\n10.0.0.1\n", "targets_csv: the header has no MAC column"),
        ([], "MAC\n02:00:00:00:00:01\n020000000001\n", "targets_csv, row 3: MAC 02:00:00:00:00:01 is listed twice"),
    ],
)
def test_targets_refused(modules, csv_text, message):
    with pytest.raises(vs.SettingsInputError) as error:
        vs.targets_rows(modules, csv_text)
    assert str(error.value) == message


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        (dict(targets_path="t.csv"), ["apply", "p.ini", "--targets", "t.csv", "--yes"]),
        (dict(targets_path="t.csv", store=True, reset=True, jobs=8),
         ["apply", "p.ini", "--targets", "t.csv", "--store", "--reset", "--jobs", "8", "--yes"]),
        (dict(targets_path="t.csv", check=True, store=True, reset=True),
         ["apply", "p.ini", "--targets", "t.csv", "--check", "--yes"]),
        (dict(), ["apply", "p.ini", "--all", "--yes"]),
    ],
)
def test_apply_args(kwargs, expected):
    assert vs.apply_args("p.ini", **kwargs) == expected


def test_first_commissioning_run_changes_every_module():
    result = vs.merged_result(vyrctl_run("apply-commission-first", 0), check=False, want_diff=False)
    assert result["changed"] is True
    assert "failed" not in result
    assert result["outcomes"] == {"changed": 5}
    assert [(m["mac"], m["old_ip"], m["ip"], m["changed"]) for m in result["modules"]] == [
        ("02:00:00:00:00:01", "192.168.0.7", "10.77.1.101", True),
        ("02:00:00:00:00:02", "192.168.0.7", "10.77.1.102", True),
        ("02:00:00:00:00:03", "192.168.0.7", "10.77.1.103", True),
        ("02:00:00:00:00:04", "192.168.0.7", "10.77.1.104", True),
        ("02:00:00:00:00:05", "192.168.0.7", "10.77.1.105", True),
    ]
    assert result["modules"][4]["changes"] == [
        {"field": "GatewayIP", "before": "192.168.0.1", "after": "10.77.1.1"},
        {"field": "BaudRate0", "before": 115200, "after": 9600},
        {"field": "P0", "before": "NONE", "after": "EVEN"},
        {"field": "WorkMode1", "before": "TCP Server", "after": "TCP Client"},
        {"field": "RemoteIP1", "before": "192.168.0.1", "after": "10.77.1.1"},
        {"field": "StaticIP", "before": "192.168.0.7", "after": "10.77.1.105"},
        {"field": "ModName", "before": "VYR-H1", "after": "Packing"},
    ]
    assert "diff" not in result


def test_second_run_changes_nothing():
    result = vs.merged_result(vyrctl_run("apply-commission-second", 0), check=False, want_diff=True)
    assert result["changed"] is False
    assert "failed" not in result
    assert result["outcomes"] == {"unchanged": 5}
    assert result["diff"] == []
    assert [m["ip"] for m in result["modules"]] == ["10.77.1.101", "10.77.1.102", "10.77.1.103", "10.77.1.104",
                                                    "10.77.1.105"]


def test_check_mode_reports_what_would_change_with_its_diff():
    result = vs.merged_result(vyrctl_run("apply-commission-check", 0), check=True, want_diff=True)
    assert result["changed"] is True
    assert result["outcomes"] == {"would change": 5}
    assert len(result["diff"]) == 5
    assert result["diff"][2] == {
        "before_header": "02:00:00:00:00:03 (192.168.0.7)",
        "after_header": "02:00:00:00:00:03 (192.168.0.7)",
        "before": "02:00:00:00:00:03 GatewayIP: 192.168.0.1\n"
                  "02:00:00:00:00:03 BaudRate0: 115200\n"
                  "02:00:00:00:00:03 P0: NONE\n"
                  "02:00:00:00:00:03 WorkMode1: TCP Server\n"
                  "02:00:00:00:00:03 RemoteIP1: 192.168.0.1\n"
                  "02:00:00:00:00:03 StaticIP: 192.168.0.7\n"
                  "02:00:00:00:00:03 ModName: VYR-H1\n",
        "after": "02:00:00:00:00:03 GatewayIP: 10.77.1.1\n"
                 "02:00:00:00:00:03 BaudRate0: 9600\n"
                 "02:00:00:00:00:03 P0: EVEN\n"
                 "02:00:00:00:00:03 WorkMode1: TCP Client\n"
                 "02:00:00:00:00:03 RemoteIP1: 10.77.1.1\n"
                 "02:00:00:00:00:03 StaticIP: 10.77.1.103\n"
                 "02:00:00:00:00:03 ModName: Oven-1\n",
    }


def test_diff_after_a_reset_names_the_new_address_and_shows_numbers_and_flags_as_json():
    result = {"mac": "02:00:00:00:00:01", "ip": "10.77.1.101", "old_ip": "192.168.0.7", "changes": [
        {"field": "RFC22170", "before": False, "after": True},
        {"field": "ModName", "before": "", "after": "Press-1"},
        {"field": "BaudRate1", "before": None, "after": 9600},
    ]}
    assert vs.module_diff(result) == {
        "before_header": "02:00:00:00:00:01 (192.168.0.7)",
        "after_header": "02:00:00:00:00:01 (10.77.1.101)",
        "before": '02:00:00:00:00:01 RFC22170: false\n02:00:00:00:00:01 ModName: ""\n'
                  "02:00:00:00:00:01 BaudRate1: null\n",
        "after": "02:00:00:00:00:01 RFC22170: true\n02:00:00:00:00:01 ModName: Press-1\n"
                 "02:00:00:00:00:01 BaudRate1: 9600\n",
    }


def test_one_module_failing_hides_no_other_result():
    result = vs.merged_result(vyrctl_run("apply-one-missing-one-refused", 4), check=False, want_diff=True)
    assert result["failed"] is True
    assert result["changed"] is True
    assert result["rc"] == 4
    assert result["msg"] == (
        "2 of 4 modules failed: 02:77:01:09:00:00: 02 77 01 09 00 00 did not answer the search; "
        "02:77:01:03:00:00: read running settings: 02 77 01 03 00 00 refused the user name or password"
    )
    assert [(m["mac"], m["ip"], m["outcome"], m["changed"], m["failed"], m["rc"]) for m in result["modules"]] == [
        ("02:77:01:09:00:00", "", "failed", False, True, 3),
        ("02:77:01:01:00:00", "10.77.1.11", "changed", True, False, 0),
        ("02:77:01:02:00:00", "10.77.1.12", "changed", True, False, 0),
        ("02:77:01:03:00:00", "10.77.1.13", "failed", False, True, 4),
    ]
    assert result["outcomes"] == {"failed": 2, "changed": 2}
    assert [d["before_header"] for d in result["diff"]] == ["02:77:01:01:00:00 (10.77.1.11)",
                                                            "02:77:01:02:00:00 (10.77.1.12)"]


def test_a_site_whose_modules_do_not_answer_fails_naming_each():
    result = vs.merged_result(vyrctl_run("apply-none-answered", 3), check=False, want_diff=False)
    assert result["failed"] is True
    assert result["changed"] is False
    assert result["msg"].startswith("4 of 4 modules failed: 02:77:01:01:00:00: 02 77 01 01 00 00 did not answer "
                                    "the search; 02:77:01:02:00:00: ")


def test_failure_after_the_blocks_were_chosen_counts_as_changed_outside_check_mode():
    entry = json.loads(
        '{"changes": [{"after": 9600, "before": 115200, "field": "BaudRate", "port": 0}], '
        '"error": {"exitCode": 3, "message": "reset: the module did not answer again at 10.77.1.101 within 10 s"}, '
        '"exitCode": 3, "module": {"configurable": true, "firmwareVersion": 2002, "ip": "192.168.0.7", '
        '"mac": "02 00 00 00 00 01", "name": "VYR-H1"}, "newIp": "10.77.1.101", "oldIp": "192.168.0.7", '
        '"outcome": "failed"}')
    assert vs.apply_module_result(entry, check=False)["changed"] is True
    assert vs.apply_module_result(entry, check=True)["changed"] is False


# An error document (vyrctl failed before working on any module) for each exit code class, and a
# fleet document where every module failed.
@pytest.mark.parametrize(
    "fixture, rc, message",
    [
        ("error-apply-usage", 2, "vyrctl failed (exit code 2, usage error or a bad value (nothing was sent)): "
                                 "/tmp/ac1/cap/nonexist.csv: No such file or directory"),
        ("error-apply-bad-key", 2, "vyrctl failed (exit code 2, usage error or a bad value (nothing was sent)): "
                                   "the profile: [Base] Bogus is not a settings key"),
        ("error-read-no-reply", 3, "vyrctl failed (exit code 3, no reply within the time-out): "
                                   "no module 02 00 00 00 00 09 answered the search within 1 s"),
        ("error-read-refused", 4, "vyrctl failed (exit code 4, the module refused the user name or password): "
                                  "read settings: 02 77 01 03 00 00 refused the user name or password "
                                  "(give them with --user and --password, or VYR_USER and VYR_PASSWORD)"),
        ("error-set-firmware", 5, "vyrctl failed (exit code 5, the module's firmware is below 2002: upgrade it "
                                  "first): module 02 77 01 02 00 00 has firmware 2001; vyrctl configures firmware "
                                  "2002 or later: upgrade it first (vyrctl upgrade)"),
        ("apply-bad-value", 2, "1 of 1 modules failed: 02:77:01:01:00:00: BaudRate2: this module has no serial "
                               "port 2"),
    ],
)
def test_exit_codes_become_failed_results_with_vyrctls_message(fixture, rc, message):
    labels = {"/tmp/ac1/cap/bad.ini": "the profile"}
    result = vs.merged_result(vyrctl_run(fixture, rc), check=False, want_diff=False, labels=labels)
    assert (result["failed"], result["changed"], result["rc"], result["msg"]) == (True, False, rc, message)


def test_every_module_refused_the_password():
    result = vs.merged_result(vyrctl_run("apply-all-refused", 4), check=False, want_diff=False)
    assert result["failed"] is True
    assert [m["rc"] for m in result["modules"]] == [4, 4, 4, 4, 4]
    assert result["msg"].startswith("5 of 5 modules failed: 02:00:00:00:00:01: read running settings: "
                                    "02 00 00 00 00 01 refused the user name or password; ")


def test_output_that_is_no_document_fails():
    run = vyrctl.VyrctlRun(139, [], "", "Segmentation fault\n", ["vyrctl"])
    result = vs.merged_result(run, check=False, want_diff=False)
    assert result["msg"] == "vyrctl failed (exit code 139, exit code 139): Segmentation fault"


def test_gathered_fleet_read():
    result = vs.gathered_result(vyrctl_run("read-fleet", 0), ["02:00:00:00:00:01", "02:00:00:00:00:02"])
    assert result["changed"] is False
    assert "failed" not in result
    first = result["modules"][0]
    assert (first["mac"], first["ip"], first["port_count"], first["firmware_version"]) == (
        "02:00:00:00:00:01", "10.77.1.101", 2, 2002)
    assert {k: first["fields"][k] for k in ("StaticIP", "ModName", "BaudRate0", "P0", "WorkMode1", "TCPSvrCount1",
                                            "RFC22170", "password")} == {
        "StaticIP": "10.77.1.101", "ModName": "Press-1", "BaudRate0": 9600, "P0": "EVEN",
        "WorkMode1": "TCP Client", "TCPSvrCount1": 1, "RFC22170": False, "password": "******"}
    assert first["settings"]["ports"][1]["WorkMode"] == "TCP Client"


def test_gathered_single_module_and_three_ports():
    result = vs.gathered_result(vyrctl_run("read-one", 0), ["02:00:00:00:00:01"])
    assert [(m["mac"], m["outcome"], m["port_count"]) for m in result["modules"]] == [
        ("02:00:00:00:00:01", "done", 2)]
    result = vs.gathered_result(vyrctl_run("read-fleet-three-ports", 4), [])
    assert [(m["mac"], m.get("port_count"), m["failed"]) for m in result["modules"]] == [
        ("02:77:01:03:00:00", 3, False), ("02:77:01:01:00:00", None, True)]
    assert "BaudRate2" in result["modules"][0]["fields"]
    assert result["msg"] == ("1 of 2 modules failed: 02:77:01:01:00:00: read settings: 02 77 01 01 00 00 refused "
                             "the user name or password")


def test_gathered_single_module_that_does_not_answer():
    result = vs.gathered_result(vyrctl_run("error-read-no-reply", 3), ["02-00-00-00-00-09"])
    assert result["modules"] == [dict(mac="02:00:00:00:00:09", ip="", name="", outcome="failed", rc=3, failed=True,
                                      changed=False,
                                      msg="no module 02 00 00 00 00 09 answered the search within 1 s")]
    assert result["msg"] == ("1 of 1 modules failed: 02:00:00:00:00:09: no module 02 00 00 00 00 09 answered the "
                             "search within 1 s")


def test_password_never_in_the_command_or_results():
    class Module:
        params = dict(vyrctl="/usr/bin/vyrctl", port=None, timeout=None, config_dir=None, password="s3cret",
                      user=None)

        def run_command(self, cmd, environ_update=None, check_rc=False):
            assert environ_update == {"VYR_PASSWORD": "s3cret"}
            with open(__file__.replace("test_settings_mapping.py", "fixtures/apply-commission-first.json")) as f:
                return 0, f.read(), ""

    run = vyrctl.run_vyrctl(Module(), vs.apply_args("/tmp/p.ini", "/tmp/t.csv", store=True))
    result = vs.merged_result(run, check=False, want_diff=True)
    assert result["cmd"] == ["/usr/bin/vyrctl", "apply", "/tmp/p.ini", "--targets", "/tmp/t.csv", "--store", "--yes",
                             "--json"]
    assert "s3cret" not in json.dumps(result)
    assert vyrctl.common_argument_spec()["password"]["no_log"] is True
