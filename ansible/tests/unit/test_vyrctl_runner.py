# The shared runner's pure parts: documents, exit codes, MACs, per-module results.
import pytest

from ansible_collections.vyrconfig.sx1900.plugins.module_utils import vyrctl


ERROR_NO_REPLY = """{
    "command": "read",
    "document": "error",
    "error": {
        "exitCode": 3,
        "message": "no reply from 02 77 01 01 00 00 within 3 s"
    },
    "formatVersion": 1
}
"""


@pytest.mark.parametrize(
    "text, expected",
    [
        ("02 77 01 01 00 00", "02:77:01:01:00:00"),
        ("02:77:01:0a:0b:0c", "02:77:01:0A:0B:0C"),
        ("02-77-01-0A-0B-0C", "02:77:01:0A:0B:0C"),
        ("0277010a0b0c", "02:77:01:0A:0B:0C"),
        ("", ""),
        (None, ""),
        ("10.77.1.11", "10.77.1.11"),
    ],
)
def test_format_mac(text, expected):
    assert vyrctl.format_mac(text) == expected


def test_parse_single_document_and_stream():
    assert vyrctl.parse_documents(ERROR_NO_REPLY)[0]["error"]["exitCode"] == 3
    stream = '{"document":"upgrade","event":"mode"}\nnot json\n\n{"document":"upgrade","event":"end"}\n'
    assert [d["event"] for d in vyrctl.parse_documents(stream, stream=True)] == ["mode", "end"]
    assert vyrctl.parse_documents("Segmentation fault\n") == []


@pytest.mark.parametrize(
    "rc, stdout, stderr, expected",
    [
        (0, "{}", "", None),
        (3, ERROR_NO_REPLY, "vyrctl read: no reply\n", "no reply from 02 77 01 01 00 00 within 3 s"),
        (2, "", "vyrctl: unknown option '--bogus'\n", "vyrctl: unknown option '--bogus'"),
        (4, "", "", "vyrctl ended with exit code 4 (the module refused the user name or password)"),
        (139, "", "", "vyrctl ended with exit code 139 (exit code 139)"),
    ],
)
def test_exit_failure(rc, stdout, stderr, expected):
    run = vyrctl.VyrctlRun(rc, vyrctl.parse_documents(stdout), stdout, stderr, ["vyrctl"])
    assert vyrctl.exit_failure(run) == expected


def test_global_options_and_credentials_environment():
    params = dict(port=1902, timeout=1.5, config_dir="/etc/vyr", password="s3cret", user=None)
    assert vyrctl.global_options(params) == ["--port", "1902", "--timeout", "1.5", "--config-dir", "/etc/vyr"]
    assert vyrctl.global_options(dict(port=None, timeout=None, config_dir=None)) == []
    assert vyrctl.credentials_environment("s3cret", "ops") == {"VYR_PASSWORD": "s3cret", "VYR_USER": "ops"}
    assert vyrctl.credentials_environment() == {}


class FakeModule:
    """Stands in for AnsibleModule: records the command and environment vyrctl would get."""

    def __init__(self, params, stdout="", rc=0, bin_path="/usr/bin/vyrctl"):
        self.params = params
        self.stdout = stdout
        self.rc = rc
        self.bin_path = bin_path
        self.calls = []

    def get_bin_path(self, name, required=False):
        return self.bin_path

    def run_command(self, cmd, environ_update=None, check_rc=False):
        self.calls.append((cmd, environ_update))
        return self.rc, self.stdout, ""

    def fail_json(self, **kwargs):
        raise AssertionError(kwargs["msg"])


def test_run_vyrctl_password_only_in_environment():
    module = FakeModule(
        dict(vyrctl="vyrctl", port=None, timeout=2, config_dir=None, password="s3cret", user="ops"),
        stdout=ERROR_NO_REPLY, rc=3)
    run = vyrctl.run_vyrctl(module, ["search"])
    cmd, env = module.calls[0]
    assert cmd == ["/usr/bin/vyrctl", "search", "--json", "--timeout", "2"]
    assert run.cmd == cmd
    assert env == {"VYR_PASSWORD": "s3cret", "VYR_USER": "ops"}
    assert "s3cret" not in " ".join(run.cmd)
    assert (run.rc, run.doc["document"]) == (3, "error")


def test_run_vyrctl_missing_program_says_how_to_get_it():
    module = FakeModule(dict(vyrctl="vyrctl"), bin_path=None)
    with pytest.raises(AssertionError, match="install the vyrconfig package"):
        vyrctl.run_vyrctl(module, ["search"])
