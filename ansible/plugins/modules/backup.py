#!/usr/bin/python
# -*- coding: utf-8 -*-
# Backups of the modules' stored settings: `vyrctl backup` on the site host into a temporary folder,
# the files' texts (password left out) back to the action plugin, which keeps them on the controller.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: backup
short_description: Back up the VYR-SX1900-KM3 modules' settings onto the controller
description:
  - Runs C(vyrctl backup --all DIR --json) (or C(vyrctl backup MAC... DIR)) on the site host into a
    temporary folder, and keeps each module's file on the controller as
    C(DEST/<inventory_hostname>/<MAC>.ini) (C(027701010000.ini)), the layout that
    M(vyrconfig.sx1900.restore) and C(vyrctl restore --from) read.
  - The files are vyrctl's backup files, the module's stored settings as INI text with the key
    names of program.ini. vyrctl writes the module's password into them sealed with a key that
    stays on the site host. The copy on the controller leaves that line out (a comment says so), so
    no credential reaches the controller, the results or the logs; a restore from it keeps each
    module's own password.
  - A controller file is written only when it is new or its content differs, and only then is the
    module's result C(changed); a second backup of unchanged modules changes nothing. With
    C(--diff) the lines that changed are shown.
  - In check mode the modules are read (a backup only reads) but no controller file is written;
    C(changed) says which files would be.
  - One module's failure never stops the others; the task fails when any module failed and still
    returns every module's result.
version_added: 1.0.0
author: vyrconfig developers
extends_documentation_fragment:
  - vyrconfig.sx1900.vyrctl
options:
  dest:
    description:
      - The folder on the controller that holds the backups, one subfolder per site host
        (its inventory name). A relative path is taken from the playbook's folder.
    type: path
    default: backups
  macs:
    description:
      - The modules to back up, by MAC (any form vyrctl takes). Default every module that answers
        the search.
      - A MAC that does not answer gets a failed result.
    type: list
    elements: str
  jobs:
    description:
      - Modules read at once (vyrctl's C(--jobs)); vyrctl's default is 32.
    type: int
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: Back up every module of each site into backups/<site>/<MAC>.ini beside the playbook
  vyrconfig.sx1900.backup:
    password: "{{ vyr_password }}"
  register: saved

- name: Two modules, into a dated folder
  vyrconfig.sx1900.backup:
    dest: "/srv/vyr-backups/{{ '%Y-%m-%d' | strftime }}"
    macs: ["02:77:01:01:00:00", "027701020000"]

- name: Which modules drifted from their last backup (nothing is written)
  vyrconfig.sx1900.backup:
  check_mode: true
  diff: true
"""

RETURN = r"""
modules:
  description: One result per module, in the order vyrctl chose them.
  returned: always
  type: list
  elements: dict
  contains:
    mac:
      description: Its MAC, upper-case pairs joined by colons.
      type: str
      sample: "02:77:01:01:00:00"
    ip:
      description: Its address.
      type: str
      sample: 10.77.1.11
    name:
      description: Its device name.
      type: str
      sample: VYR-H1
    firmware_version:
      description: Its firmware version.
      type: int
      sample: 2002
    dest:
      description: Its backup file on the controller.
      returned: when it was read
      type: str
      sample: backups/site1/027701010000.ini
    backup:
      description: C(created) (no file before), C(changed) (the content differs) or C(unchanged).
      returned: when it was read
      type: str
      sample: unchanged
    outcome:
      description: vyrctl's outcome for the module, C(done) or C(failed).
      type: str
    changed:
      description: True when its controller file was (or, in check mode, would be) created or
        changed.
      type: bool
    failed:
      description: True when it could not be read.
      type: bool
    msg:
      description: Why it failed, in vyrctl's words.
      returned: when failed
      type: str
      sample: 027701090000 did not answer the search
    rc:
      description: The module's exit code in vyrctl's terms.
      type: int
rc:
  description: vyrctl's exit code.
  returned: always
  type: int
  sample: 0
cmd:
  description: The command line run (never with the password).
  returned: always
  type: list
  elements: str
"""

import io
import os

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import (
    common_argument_spec,
    exit_failure,
    run_vyrctl,
)
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup import BACKUP_ENCODING, backup_results
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import fleet_verdict, mac_digits


def argument_spec():
    options = common_argument_spec()
    options.update(
        dest=dict(type='path', default='backups'),  # the action plugin's; unused here
        macs=dict(type='list', elements='str'),
        jobs=dict(type='int'),
    )
    return options


def backup_args(folder, macs, jobs):
    """vyrctl backup's arguments: every module (--all), or the MACs, into folder."""
    args = ['backup'] + ([mac_digits(m) for m in macs] if macs else ['--all']) + [folder, '--yes']
    if jobs:
        args += ['--jobs', str(jobs)]
    return args


def read_text(path):
    with io.open(path, encoding=BACKUP_ENCODING) as handle:
        return handle.read()


def main():
    module = AnsibleModule(argument_spec=argument_spec(), supports_check_mode=True)
    params = module.params
    for mac in params['macs'] or []:
        if not mac_digits(mac):
            module.fail_json(msg='%s is not a MAC (write it as 02:77:01:01:00:00 or 027701010000)' % mac)
    # A backup only reads the modules, so check mode runs it too. The folder, with the sealed
    # passwords, goes with the module's temporary folder when the module exits.
    folder = os.path.join(module.tmpdir, 'backup')
    run = run_vyrctl(module, backup_args(folder, params['macs'], params['jobs']))
    doc = run.doc or {}
    if doc.get('document') != 'backup' or 'modules' not in doc:
        module.fail_json(msg=exit_failure(run) or 'vyrctl printed no backup document', rc=run.rc, cmd=run.cmd,
                         modules=[])
    results = backup_results(doc, read_text)
    if not results:
        module.fail_json(msg='no module answered the search', rc=run.rc, cmd=run.cmd, modules=[])
    # The action plugin decides `changed` from the controller's files and the task's verdict after.
    _, failure = fleet_verdict(results)
    module.exit_json(changed=False, modules=results, rc=run.rc, cmd=run.cmd, failure=failure)


if __name__ == '__main__':
    main()
