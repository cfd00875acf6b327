#!/usr/bin/python
# -*- coding: utf-8 -*-
# Restores the modules from their backup files: the action plugin copies the controller's
# SRC/<inventory_hostname>/<MAC>.ini into a temporary folder on the site host, this module runs
# `vyrctl restore --from` on it (and `vyrctl reset` for the modules it changed, when asked).

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: restore
short_description: Restore the VYR-SX1900-KM3 modules' settings from backups on the controller
description:
  - Copies the backup files C(SRC/<inventory_hostname>/<MAC>.ini) that M(vyrconfig.sx1900.backup)
    keeps on the controller (all of them, or those of C(macs)) into a temporary folder on the site
    host (the action plugin does; the folder is removed afterwards), and runs
    C(vyrctl restore --from FOLDER --yes --json) there.
  - vyrctl checks every file before anything is sent, then sends each module the blocks that differ
    from its running settings. A module is C(changed) only when a block was sent, so a second run
    changes nothing. Keys a file lacks keep the module's values; the controller's backups hold no
    password, so each module keeps its own.
  - C(store) makes the restored settings the stored ones; C(reset) then restarts the modules that
    were changed (C(vyrctl reset)), so that a restored address or name takes effect.
  - vyrctl's restore has no check mode of its own. In check mode the module reads the modules'
    running settings (C(vyrctl read MAC... --temporary), which sends nothing) and compares each
    wanted file with them key by key, as the restore does before it sends a block; the result says
    which fields a restore would change.
  - With C(--diff) the fields changed (or that would change) are shown before and after, per module.
  - One module's failure never stops the others; the task fails when any module failed (a module
    that does not answer, a file vyrctl refuses, a MAC of C(macs) without a file) and still returns
    every module's result.
version_added: 1.0.0
author: vyrconfig developers
extends_documentation_fragment:
  - vyrconfig.sx1900.vyrctl
options:
  src:
    description:
      - The folder on the controller that holds the backups, one subfolder per site host (its
        inventory name), as M(vyrconfig.sx1900.backup) writes them. A relative path is taken from
        the playbook's folder.
    type: path
    default: backups
  site_dir:
    description:
      - A folder of backup files (C(<MAC>.ini)) already on the site host, used instead of C(src)
        (nothing is copied). The action plugin sets it to its temporary folder otherwise.
    type: path
  macs:
    description:
      - The modules to restore, by MAC (any form vyrctl takes). Default every module that has a
        file; a module with a file that does not answer fails.
    type: list
    elements: str
  store:
    description:
      - Make the restored settings the stored settings (C(--store)).
    type: bool
    default: false
  reset:
    description:
      - Restart each module that was changed (C(vyrctl reset)), so that its stored settings take
        effect. Needs C(store), else the restart would drop what was restored.
    type: bool
    default: false
  jobs:
    description:
      - Modules restored at once (vyrctl's C(--jobs)); vyrctl's default is 32.
    type: int
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: Put each site's modules back as backups/<site>/ holds them, stored and restarted
  vyrconfig.sx1900.restore:
    store: true
    reset: true
    password: "{{ vyr_password }}"

- name: What would a restore of one module change (nothing is sent)
  vyrconfig.sx1900.restore:
    src: /srv/vyr-backups/2026-12-01
    macs: ["02:77:01:01:00:00"]
  check_mode: true
  diff: true
"""

RETURN = r"""
modules:
  description: One result per module restored (or named), by MAC.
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
    outcome:
      description: C(changed), C(unchanged), C(would change) (check mode) or C(failed).
      type: str
      sample: changed
    changes:
      description: The fields that differed, each with C(field) (as vyrctl set names it, a serial
        port's field with the port's digit), C(before) and C(after). In check mode the values are
        texts, as the backup files write them.
      type: list
      elements: dict
      sample: [{"field": "BaudRate0", "before": 9600, "after": 115200}]
    reset:
      description: True when the module was restarted after the restore.
      returned: when reset was asked
      type: bool
    changed:
      description: True when a block was sent (or would be, in check mode).
      type: bool
    failed:
      description: True when the module failed.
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
  description: vyrctl's exit code (the worst of its runs).
  returned: always
  type: int
  sample: 0
cmd:
  description: The command lines run (never with the password).
  returned: always
  type: list
  elements: list
"""

import io
import os

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import (
    common_argument_spec,
    exit_failure,
    run_vyrctl,
)
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup import (
    BACKUP_ENCODING,
    changes_diff,
    fleet_entries,
    preview_results,
    reset_failures,
    restore_results,
)
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import (
    fleet_verdict,
    mac_digits,
    module_failed,
)


def argument_spec():
    options = common_argument_spec()
    options.update(
        src=dict(type='path', default='backups'),  # the action plugin's; unused here
        site_dir=dict(type='path'),
        macs=dict(type='list', elements='str'),
        store=dict(type='bool', default=False),
        reset=dict(type='bool', default=False),
        jobs=dict(type='int'),
    )
    return options


def read_text(path):
    with io.open(path, encoding=BACKUP_ENCODING, errors='replace') as handle:
        return handle.read()


def backup_files(folder):
    """{MAC digits: path} of the files named by MAC in folder, as vyrctl restore --from reads them."""
    files = {}
    for name in sorted(os.listdir(folder)):
        base, ext = os.path.splitext(name)
        if ext == '.ini' and mac_digits(base) and os.path.isfile(os.path.join(folder, name)):
            files[mac_digits(base)] = os.path.join(folder, name)
    return files


def with_jobs(args, jobs):
    return args + ['--jobs', str(jobs)] if jobs else args


def fleet_doc(module, run, name, cmds):
    """The fleet document of a run, or the task fails with vyrctl's message."""
    doc = run.doc or {}
    if doc.get('document') != name or 'modules' not in doc:
        module.fail_json(msg=exit_failure(run) or 'vyrctl printed no %s document' % name, rc=run.rc, cmd=cmds,
                         modules=[])
    return doc


def reset_changed(module, results, cmds):
    """Restarts the modules the restore changed; a failed restart fails that module's result."""
    changed = [mac_digits(r['mac']) for r in results if r['changed']]
    for result in results:
        result['reset'] = False
    if not changed:
        return 0
    run = run_vyrctl(module, with_jobs(['reset'] + changed + ['--yes'], module.params['jobs']))
    cmds.append(run.cmd)
    failures = reset_failures(run.docs, changed)
    for result in results:
        key = mac_digits(result['mac'])
        if key in failures:
            result.update(failed=True, msg='restored, but the reset failed: %s' % failures[key])
        elif key in changed:
            result['reset'] = True
    return run.rc


def main():
    module = AnsibleModule(argument_spec=argument_spec(), supports_check_mode=True)
    params = module.params
    if params['reset'] and not params['store']:
        module.fail_json(msg='reset needs store: a restart drops running settings that were not stored')
    folder = params['site_dir']
    if not folder or not os.path.isdir(folder):
        module.fail_json(msg='no folder of backup files on the site host: %s' % (folder or 'give src or site_dir'))
    files = backup_files(folder)
    wanted = [mac_digits(m) for m in params['macs']] if params['macs'] else sorted(files)
    if not wanted:
        module.fail_json(msg='no backup files named by MAC (027701010000.ini) to restore')
    bad = [m for m in (params['macs'] or []) if not mac_digits(m)]
    if bad:
        module.fail_json(msg='%s is not a MAC (write it as 02:77:01:01:00:00 or 027701010000)' % bad[0])
    missing = [module_failed(m, '', 'no backup file %s.ini for it' % m, changes=[]) for m in wanted if m not in files]
    present = [m for m in wanted if m in files]

    cmds, rc, results = [], 0, []
    if present and module.check_mode:
        # The running settings, as the restore compares with them; a read sends nothing.
        run = run_vyrctl(module, with_jobs(['read'] + present + ['--temporary', '--yes'], params['jobs']))
        cmds.append(run.cmd)
        rc = run.rc
        texts = dict((m, read_text(files[m])) for m in present)
        results = preview_results(fleet_entries(run.docs, 'read', present), texts)
    elif present:
        args = ['restore', '--from', folder] + present + ['--yes'] + (['--store'] if params['store'] else [])
        run = run_vyrctl(module, with_jobs(args, params['jobs']))
        cmds.append(run.cmd)
        rc = run.rc
        results = restore_results(fleet_doc(module, run, 'restore', cmds))
        if params['reset']:
            rc = max(rc, reset_changed(module, results, cmds))
    results = sorted(results + missing, key=lambda r: r['mac'])

    changed, failure = fleet_verdict(results)
    extra = {}
    if module._diff:
        extra['diff'] = [changes_diff(r['mac'], r['changes']) for r in results if r.get('changes')]
    if failure:
        module.fail_json(msg=failure, changed=changed, modules=results, rc=rc, cmd=cmds, **extra)
    module.exit_json(changed=changed, modules=results, rc=rc, cmd=cmds,
                     msg='%d of %d module(s) %s' % (sum(1 for r in results if r['changed']), len(results),
                                                    'would change' if module.check_mode else 'changed'), **extra)


if __name__ == '__main__':
    main()
