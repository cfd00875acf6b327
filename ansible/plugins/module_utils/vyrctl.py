# -*- coding: utf-8 -*-
# Runs vyrctl on the site host with --json and reads its documents (formatVersion 1), for every module
# of the collection. vyrctl speaks to the modules; nothing here knows their protocol.
#
# Kept free of Ansible imports: the module passed in is only used for run_command, get_bin_path and
# fail_json, so the unit tests can call the pure functions directly.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

FORMAT_VERSION = 1

# vyrctl's exit codes, the same for every command (vyrctl --help).
EXIT_CODES = {
    0: "done",
    1: "the module answered with an error",
    2: "usage error or a bad value (nothing was sent)",
    3: "no reply within the time-out",
    4: "the module refused the user name or password",
    5: "the module's firmware is below 2002: upgrade it first",
    6: "the module's MAC answered from more than one address: nothing was sent to it",
}


def common_argument_spec():
    """The options every module of the collection takes to run vyrctl."""
    return dict(
        vyrctl=dict(type="str", default="vyrctl"),
        config_dir=dict(type="path"),
        port=dict(type="int"),
        timeout=dict(type="float"),
        user=dict(type="str"),
        password=dict(type="str", no_log=True),
    )


class VyrctlRun:
    """One run of vyrctl: its exit code, the JSON documents it printed, its output and command line.

    cmd never holds the password: it reaches vyrctl only through the environment."""

    def __init__(self, rc, docs, stdout, stderr, cmd):
        self.rc = rc
        self.docs = docs
        self.stdout = stdout
        self.stderr = stderr
        self.cmd = cmd

    @property
    def doc(self):
        """The last document (the only one of a single-document command, the end of a stream)."""
        return self.docs[-1] if self.docs else None


def global_options(params):
    """vyrctl's options of every command, from the module's parameters (absent ones left out)."""
    args = []
    if params.get("port") is not None:
        args += ["--port", str(params["port"])]
    if params.get("timeout") is not None:
        args += ["--timeout", "%g" % params["timeout"]]
    if params.get("config_dir"):
        args += ["--config-dir", params["config_dir"]]
    return args


def parse_documents(stdout, stream=False):
    """The JSON documents of vyrctl's output: one document, or one per line for a stream.

    Lines or output that are not JSON objects are left out (a crash, a message on the wrong stream)."""
    texts = [line for line in stdout.splitlines() if line.strip()] if stream else [stdout]
    docs = []
    for text in texts:
        if not text.strip():
            continue
        try:
            doc = json.loads(text)
        except ValueError:
            continue
        if isinstance(doc, dict):
            docs.append(doc)
    return docs


def credentials_environment(password=None, user=None):
    """The environment that carries the credentials to vyrctl (never its command line)."""
    env = {}
    if user is not None:
        env["VYR_USER"] = user
    if password is not None:
        env["VYR_PASSWORD"] = password
    return env


def resolve_vyrctl(module):
    """The path of vyrctl on the site host, or a failed task that says how to get it."""
    name = module.params.get("vyrctl") or "vyrctl"
    if "/" in name:
        return name
    path = module.get_bin_path(name, required=False)
    if not path:
        module.fail_json(
            msg="%s was not found on the site host's PATH: install the vyrconfig package there "
            "or give its path in the vyrctl option" % name
        )
    return path


def run_vyrctl(module, args, password=None, user=None, stream=False):
    """Runs `vyrctl ARGS --json` plus the common options (port, timeout, config_dir) of the module.

    password/user default to the module's options; when neither is given, vyrctl takes
    $VYR_PASSWORD/$VYR_USER of the site host's environment, then its program.ini."""
    if password is None:
        password = module.params.get("password")
    if user is None:
        user = module.params.get("user")
    cmd = [resolve_vyrctl(module)] + list(args) + ["--json"] + global_options(module.params)
    rc, stdout, stderr = module.run_command(
        cmd, environ_update=credentials_environment(password, user), check_rc=False
    )
    return VyrctlRun(rc, parse_documents(stdout, stream), stdout, stderr, cmd)


def exit_class(rc):
    """What an exit code of vyrctl means, in words."""
    return EXIT_CODES.get(rc, "exit code %d" % rc)


def exit_failure(run):
    """The message of a run that ended with a non-zero exit code, else None.

    The error document's message when there is one, else the last line of standard error, else
    the meaning of the exit code."""
    if run.rc == 0:
        return None
    for doc in run.docs:
        if doc.get("document") == "error":
            message = (doc.get("error") or {}).get("message")
            if message:
                return message
    lines = [line for line in (run.stderr or "").splitlines() if line.strip()]
    if lines:
        return lines[-1].strip()
    return "vyrctl ended with exit code %d (%s)" % (run.rc, exit_class(run.rc))


def format_mac(text):
    """A MAC as the collection writes it: upper-case pairs joined by colons ("02:77:01:01:00:00").

    Accepts vyrctl's form ("02 77 01 01 00 00"), colons, dashes or bare hex; returns "" for ""/None
    and the text unchanged when it is not a MAC."""
    if not text:
        return ""
    digits = "".join(c for c in str(text) if c not in " :-.")
    if len(digits) != 12 or any(c not in "0123456789abcdefABCDEF" for c in digits):
        return str(text)
    digits = digits.upper()
    return ":".join(digits[i:i + 2] for i in range(0, 12, 2))


def fleet_result(entry):
    """The common part of a module's result in a fleet document (apply, backup, restore, ...).

    mac, ip (where it is now), name, outcome, rc (the module's exit code), failed, and msg when it
    failed. The caller adds what its command tells (changed, changes, file, versions)."""
    module = entry.get("module") or {}
    rc = entry.get("exitCode", 0) or 0
    outcome = entry.get("outcome", "")
    error = entry.get("error") or {}
    result = dict(
        mac=format_mac(module.get("mac")),
        ip=entry.get("newIp") or module.get("ip") or entry.get("oldIp") or "",
        name=module.get("name", ""),
        outcome=outcome,
        rc=rc,
        failed=outcome in ("failed", "not done") or bool(error) or rc != 0,
        changed=False,
    )
    if entry.get("reason"):
        result["reason"] = entry["reason"]
    if result["failed"]:
        result["msg"] = error.get("message") or entry.get("reason") or "%s (exit code %d: %s)" % (
            outcome or "failed", rc, exit_class(rc))
    return result


def failure_summary(results, run=None):
    """The task's failure message when any module failed, else None.

    Names how many of how many modules failed and each one's message; a run that failed before any
    module result (an error document) gives vyrctl's own message."""
    failed = [r for r in results if r.get("failed")]
    if failed:
        return "%d of %d modules failed: %s" % (
            len(failed),
            len(results),
            "; ".join("%s: %s" % (r.get("mac") or r.get("ip") or "?", r.get("msg", "failed")) for r in failed),
        )
    if run is not None and run.rc != 0:
        return "vyrctl failed (exit code %d, %s): %s" % (run.rc, exit_class(run.rc), exit_failure(run))
    return None
