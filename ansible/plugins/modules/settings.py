#!/usr/bin/python
# -*- coding: utf-8 -*-
# The settings of the modules on the site host's LAN: vyrctl apply (merged) and vyrctl read (gathered).

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: settings
short_description: Apply or read the settings of VYR-SX1900-KM3 modules, by MAC
description:
  - Runs on the site host and drives C(vyrctl), with the model of C(vyrctl apply PROFILE --targets
    FILE.csv) - a profile of the fields every module gets plus the values that differ per module,
    by MAC.
  - C(state=merged) writes the profile and the per-module values into temporary files (mode 0600,
    removed at the end) and runs C(vyrctl apply --json). vyrctl reads each module's running
    settings and sends only the blocks that differ, so C(changed) is true only for a module that
    was sent a block (or stored, with C(store)), and a second run changes nothing.
  - Check mode runs C(vyrctl apply --check), which reads and sends nothing that changes a module;
    a module that would change is reported C(changed). With C(--diff) each changed module's fields
    are shown before and after.
  - C(state=gathered) runs C(vyrctl read --json) on the modules listed (or all that answer the
    search) and returns their stored settings. It is never C(changed).
  - Every module gets a result of its own. When any failed, the task fails with a message that
    names how many and which, and still returns every module's result.
version_added: 1.0.0
author: vyrconfig developers
extends_documentation_fragment:
  - vyrconfig.sx1900.vyrctl
options:
  state:
    description:
      - C(merged) applies the fields; C(gathered) reads the modules' settings.
    type: str
    choices: [merged, gathered]
    default: merged
  profile:
    description:
      - The fields every module gets, named as C(vyrctl set) names them (C(vyrctl set --help)) -
        C(StaticIP), C(ModName), C(BaudRate0), C(P0), C(WorkMode1), C(TCPSvrCount1), or as
        C(Section.Key) (C(Port1.TCPStyle)). Port fields carry their port's digit.
      - Values as C(vyrctl set) takes them - numbers, list items by text (C(EVEN), C(TCP Client))
        or index, C(true)/C(false) for on/off fields.
      - Required with C(state=merged) (vyrctl apply needs at least one field). vyrctl checks every
        name and value before it sends anything.
    type: dict
  modules:
    description:
      - The modules, each a dict with C(mac) (any form - C(02:77:01:01:00:00),
        C(02-77-01-01-00-00), C(027701010000)) and the fields whose values differ per module,
        named as in C(profile). A module's value wins over the profile's.
      - A field a module leaves out, or gives as null, takes the profile's value.
      - With C(state=gathered) only C(mac) is used - the modules to read.
      - Without C(modules) and C(targets_csv), C(merged) applies the profile to every module that
        answers the search and C(gathered) reads them all.
    type: list
    elements: dict
  targets_csv:
    description:
      - A targets file on the site host in vyrctl's format - a header row with a C(MAC) column and
        one column per field that differs per module, one row per module; an empty cell leaves the
        field to the profile. For commissioning from a CSV.
      - With C(modules) as well, the modules' values are laid over the file's rows (and modules the
        file lacks are added).
    type: path
  store:
    description:
      - Store the settings in the modules' flash after sending them (C(--store)). A module whose
        running settings match but whose stored ones do not is stored, and is C(changed).
      - Left out in check mode.
    type: bool
    default: false
  reset:
    description:
      - Restart each changed module afterwards (C(--reset)); it is then found again at its new
        address and its stored settings are read back to verify every field.
      - Left out in check mode.
    type: bool
    default: false
  jobs:
    description:
      - Modules worked on at once (C(--jobs), 1-1024; vyrctl's default is 32). Modules that share an
        IP (a fleet out of the carton) go one after another whatever it is.
    type: int
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
# host_vars/site1.yml holds vyr_profile, vyr_modules and vyr_password (see docs/ansible.md)
- name: Bring the modules of the site to their settings
  vyrconfig.sx1900.settings:
    profile: "{{ vyr_profile }}"
    modules: "{{ vyr_modules }}"
    password: "{{ vyr_password | default(omit) }}"
    store: true
    reset: true

- name: The same as a literal
  vyrconfig.sx1900.settings:
    profile:
      SubnetMask: 255.255.255.0
      GatewayIP: 10.77.1.1
      BaudRate0: 9600
      P0: EVEN
      WorkMode1: TCP Client
      RemoteIP1: 10.77.1.1
    modules:
      - mac: "02:77:01:01:00:00"
        StaticIP: 10.77.1.21
        ModName: cell1-a
      - mac: "02:77:01:02:00:00"
        StaticIP: 10.77.1.22
        ModName: cell1-b
    store: true
    reset: true

- name: Commission a site from a CSV that is on the site host
  vyrconfig.sx1900.settings:
    profile: "{{ vyr_profile }}"
    targets_csv: /srv/commissioning/site1.csv
    store: true
    reset: true
    jobs: 8

- name: Read the settings of the site's modules
  vyrconfig.sx1900.settings:
    state: gathered
    modules: "{{ vyr_modules }}"
  register: current

- name: Show each module's address and port 0 baud rate
  ansible.builtin.debug:
    msg: "{{ item.mac }} {{ item.fields.StaticIP }} {{ item.fields.BaudRate0 }}"
  loop: "{{ current.modules }}"
"""

RETURN = r"""
modules:
  description: One result per module, in the order vyrctl worked on them.
  returned: always
  type: list
  elements: dict
  contains:
    mac:
      description: The module's MAC, upper-case pairs joined by colons; empty for a module named
        by IP that did not answer.
      type: str
      sample: "02:00:00:00:00:01"
    ip:
      description: Its address now (after a reset, the new one).
      type: str
      sample: 10.77.1.101
    old_ip:
      description: Its address before the run (C(merged)).
      type: str
      returned: state=merged
      sample: 192.168.0.7
    name:
      description: Its device name as the search found it.
      type: str
      sample: VYR-H1
    outcome:
      description: vyrctl's outcome - C(changed), C(unchanged), C(would change) (check mode),
        C(skipped), C(failed) for C(merged); C(done) or C(failed) for C(gathered).
      type: str
      sample: changed
    changed:
      description: True when a block was sent to it (or, in check mode, would be).
      type: bool
    failed:
      description: True when vyrctl failed on it.
      type: bool
    msg:
      description: vyrctl's message of the failure.
      type: str
      returned: when failed
      sample: "read running settings: 02 00 00 00 00 01 refused the user name or password"
    rc:
      description: vyrctl's exit code for this module (0 done, 1 module error, 2 bad value,
        3 no reply, 4 user name or password refused, 5 firmware below 2002).
      type: int
    changes:
      description: Each field that differs, with its value before and after (C(merged)).
      type: list
      elements: dict
      returned: state=merged
      sample: [{field: BaudRate0, before: 115200, after: 9600}]
    settings:
      description: Its stored settings as vyrctl's settings object (C(base) and C(ports)).
      type: dict
      returned: state=gathered, when read
    fields:
      description: The same settings as one dict keyed as vyrctl set names the fields.
      type: dict
      returned: state=gathered, when read
      sample: {StaticIP: 10.77.1.101, BaudRate0: 9600, TCPSvrCount1: 4}
    port_count:
      description: Its number of serial ports.
      type: int
      returned: state=gathered, when read
      sample: 2
    firmware_version:
      description: Its firmware version.
      type: int
      returned: state=gathered
      sample: 2002
outcomes:
  description: How many modules had each outcome.
  returned: always
  type: dict
  sample: {changed: 3, unchanged: 2}
diff:
  description:
    - With C(--diff), per changed module, its changed fields before and after, one line per field,
      C(MAC field) then the value.
  returned: state=merged, in diff mode
  type: list
  elements: dict
rc:
  description: vyrctl's exit code - the worst of the modules' codes.
  returned: always
  type: int
  sample: 0
cmd:
  description: The vyrctl command line run (never with the password).
  returned: always
  type: list
  elements: str
msg:
  description:
    - When the task failed, how many of how many modules failed and each one's message, or
      vyrctl's message when it failed before working on any module.
  returned: when failed
  type: str
  sample: "1 of 5 modules failed: 02:00:00:00:00:03: read running settings: no reply within 1 s"
"""

import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import common_argument_spec, run_vyrctl
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_settings import (
    SettingsInputError,
    apply_args,
    gathered_result,
    merged_result,
    profile_ini,
    read_targets_csv,
    targets_csv,
    targets_rows,
)


def write_temp(module, name, data):
    """A private temporary file (mode 0600) removed when the module ends."""
    stem, suffix = os.path.splitext(name)
    fd, path = tempfile.mkstemp(prefix="vyr-%s-" % stem, suffix=suffix, dir=module.tmpdir)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    module.add_cleanup_file(path)
    return path


def read_site_file(module, path):
    try:
        with open(path, "rb") as f:
            return to_text(f.read(), errors="surrogate_or_strict")
    except (IOError, OSError) as error:
        module.fail_json(msg="targets_csv: %s" % error)


def run_merged(module):
    params = module.params
    labels = {}
    if params["modules"] == [] and not params["targets_csv"]:
        module.fail_json(msg="modules is empty: list the modules, or leave the option out to apply the "
                         "profile to every module that answers the search", modules=[])
    try:
        profile_path = write_temp(module, "profile.ini", profile_ini(params["profile"]))
        labels[profile_path] = "the profile"
        targets_path = params["targets_csv"]
        if params["modules"] is not None:
            csv_text = read_site_file(module, targets_path) if targets_path else None
            columns, rows = targets_rows(params["modules"], csv_text)
            targets_path = write_temp(module, "targets.csv", targets_csv(columns, rows).encode("utf-8"))
            labels[targets_path] = "the modules' values"
    except SettingsInputError as error:
        module.fail_json(msg=str(error), modules=[])
    run = run_vyrctl(module, apply_args(profile_path, targets_path, module.check_mode, params["store"],
                                        params["reset"], params["jobs"]))
    return merged_result(run, module.check_mode, module._diff, labels)


def run_gathered(module):
    params = module.params
    macs = []
    try:
        if params["targets_csv"]:
            macs += [mac for mac, _ in read_targets_csv(read_site_file(module, params["targets_csv"]))[1]]
        if params["modules"]:
            macs += [mac for mac, _ in targets_rows(params["modules"])[1] if mac not in macs]
    except SettingsInputError as error:
        module.fail_json(msg=str(error), modules=[])
    args = ["read"] + (macs or ["--all"]) + ["--yes"]
    if params["jobs"]:
        args += ["--jobs", str(params["jobs"])]
    return gathered_result(run_vyrctl(module, args), macs)


def argument_spec():
    options = common_argument_spec()
    options.update(
        state=dict(type="str", choices=["merged", "gathered"], default="merged"),
        profile=dict(type="dict"),
        modules=dict(type="list", elements="dict"),
        targets_csv=dict(type="path"),
        store=dict(type="bool", default=False),
        reset=dict(type="bool", default=False),
        jobs=dict(type="int"),
    )
    return options


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(),
        supports_check_mode=True,
        required_if=[("state", "merged", ["profile"])],
    )
    result = run_merged(module) if module.params["state"] == "merged" else run_gathered(module)
    if result.get("failed"):
        module.fail_json(**result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
