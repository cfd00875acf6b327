#!/usr/bin/python
# -*- coding: utf-8 -*-
# Firmware of the modules on the site host's LAN: a search picks the modules below the wanted
# version, one `vyrctl upgrade` stream upgrades them. The action plugin of the same name brings the
# image from the controller.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: firmware
short_description: Upgrade the VYR-SX1900-KM3 modules below a wanted firmware version
description:
  - Copies the firmware image C(src) from the controller to a temporary file on the site host (the
    action plugin does; the file is removed afterwards), searches the site host's LAN with
    C(vyrctl search --json) and upgrades, with one C(vyrctl upgrade IMAGE MAC... --jobs N --yes --json)
    run, only the modules whose firmware version is below C(version). The others are reported as
    C(skipped), so a second run with the same version changes nothing.
  - Each module's result carries its version before and after, read from its search replies before
    and after the upgrade.
  - Whether the image goes plain or enciphered is decided per module from its search replies, as
    vyrctl does; when its replies disagree, vyrctl sends nothing to it and the module's result
    fails with vyrctl's message. C(form) forces one form for every module.
  - One module's failure never stops the others; the task fails when any module failed (or none
    answered the search) and still returns every module's result.
  - In check mode nothing is copied or sent; the result says which modules would be upgraded.
  - vyrctl binds UDP ports 67 and 69 for the upgrade; the remote user must be root, or vyrctl must
    have the capability to bind them (the Debian package grants it when setcap is installed).
version_added: 1.0.0
author: vyrconfig developers
extends_documentation_fragment:
  - vyrconfig.sx1900.vyrctl
options:
  src:
    description:
      - The firmware image on the controller (a path, or a file of the role's or playbook's
        C(files) folder). Copied to a temporary file on the site host for the run.
      - One of C(src) and C(image) is needed, except in check mode.
    type: path
  image:
    description:
      - A firmware image already on the site host, used instead of C(src) (nothing is copied).
    type: path
  version:
    description:
      - The wanted firmware version, the one the image brings. Modules whose version is below it
        are upgraded; the others are skipped.
      - A module that reports a version still below it after its upgrade fails (the image does not
        bring that version, and every run would upgrade it again).
    type: int
    required: true
  macs:
    description:
      - The modules to consider, by MAC (any form vyrctl takes, C(02:77:01:01:00:00) or
        C(027701010000)). Default every module that answers the search.
      - A MAC that does not answer the search gets a failed result.
    type: list
    elements: str
  jobs:
    description:
      - Modules upgraded at once (vyrctl's C(--jobs)); modules that share an address go one after
        another. vyrctl's default is 32.
    type: int
  form:
    description:
      - How the image goes. C(auto) lets each module's search replies decide, as vyrctl does by
        default. C(plain) and C(enciphered) force one form for every module (C(--plain),
        C(--cipher)).
    type: str
    choices: [auto, plain, enciphered]
    default: auto
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: Bring every module of each site to firmware 2003
  vyrconfig.sx1900.firmware:
    src: files/sx1900-2003.bin
    version: 2003
    jobs: 8
    password: "{{ vyr_password }}"
  register: upgrade

- name: Report the versions
  ansible.builtin.debug:
    msg: "{{ item.mac }}: {{ item.old_version }} -> {{ item.new_version }} ({{ item.outcome }})"
  loop: "{{ upgrade.modules }}"

- name: Two modules only, with an image already on the site host, forced plain
  vyrconfig.sx1900.firmware:
    image: /srv/firmware/sx1900-2003.bin
    version: 2003
    macs: ["02:77:01:01:00:00", "027701020000"]
    form: plain
"""

RETURN = r"""
modules:
  description: One result per module considered, by MAC (or in the order of C(macs)).
  returned: always
  type: list
  elements: dict
  contains:
    mac:
      description: Its MAC, upper-case pairs joined by colons.
      type: str
      sample: "02:77:01:01:00:00"
    ip:
      description: Its address (where it answered after the upgrade).
      type: str
      sample: 10.77.1.11
    name:
      description: Its device name.
      type: str
      sample: VYR-H1
    old_version:
      description: Its firmware version before; null when it did not answer the search.
      type: int
      sample: 2002
    new_version:
      description: Its firmware version after; null when it was not found again or nothing was done
        (check mode).
      type: int
      sample: 2003
    outcome:
      description: C(upgraded), C(skipped) (already at or above C(version)), C(would upgrade)
        (check mode) or C(failed).
      type: str
      sample: upgraded
    image:
      description: How the image went, C(enciphered) or C(plain).
      returned: when data was sent
      type: str
      sample: enciphered
    changed:
      description: True when the module was upgraded (or would be, in check mode).
      type: bool
    failed:
      description: True when its upgrade failed.
      type: bool
    msg:
      description: Why it failed, in vyrctl's words.
      returned: when failed
      type: str
      sample: its search replies disagree on whether the image goes enciphered; nothing was sent
    reason:
      description: Why it was skipped or would be upgraded.
      returned: when skipped or in check mode
      type: str
      sample: firmware 2003 is not below 2003
    rc:
      description: The module's exit code in vyrctl's terms (0 done, 1 module error, 3 no reply, ...).
      returned: when vyrctl reported the module
      type: int
rc:
  description: vyrctl's exit code (of the upgrade, or of the search when nothing was upgraded).
  returned: always
  type: int
  sample: 0
cmd:
  description: The command lines run (never with the password).
  returned: always
  type: list
  elements: list
"""

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import (
    common_argument_spec,
    exit_failure,
    run_vyrctl,
)
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_firmware import (
    firmware_results,
    plan_upgrade,
    would_upgrade,
)
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import fleet_verdict, mac_digits

FORM_FLAGS = {'auto': [], 'plain': ['--plain'], 'enciphered': ['--cipher']}


def argument_spec():
    options = common_argument_spec()
    options.update(
        src=dict(type='path'),
        image=dict(type='path'),
        version=dict(type='int', required=True),
        macs=dict(type='list', elements='str'),
        jobs=dict(type='int'),
        form=dict(type='str', choices=list(FORM_FLAGS), default='auto'),
    )
    return options


def upgrade_args(image, modules, jobs, form):
    """vyrctl upgrade's arguments for these search module objects (by MAC: an address may be shared)."""
    args = ['upgrade', image] + [mac_digits(m.get('mac')) for m in modules] + ['--yes'] + FORM_FLAGS[form]
    if jobs:
        args += ['--jobs', str(jobs)]
    return args


def main():
    module = AnsibleModule(argument_spec=argument_spec(), supports_check_mode=True)
    params = module.params
    version = params['version']
    for mac in params['macs'] or []:
        if not mac_digits(mac):
            module.fail_json(msg='%s is not a MAC (write it as 02:77:01:01:00:00 or 027701010000)' % mac)
    if not params['image'] and not module.check_mode:
        module.fail_json(msg='no image: give src (on the controller) or image (on the site host)')

    search = run_vyrctl(module, ['search'])
    cmds = [search.cmd]
    doc = search.doc or {}
    if doc.get('document') != 'search':
        module.fail_json(msg='search: %s' % (exit_failure(search) or 'vyrctl printed no search document'),
                         rc=search.rc, cmd=cmds, modules=[])
    if not doc.get('modules') and not params['macs']:
        module.fail_json(msg='no module answered the search', rc=search.rc, cmd=cmds, modules=[])

    to_upgrade, planned = plan_upgrade(doc, version, params['macs'])
    rc = search.rc
    if module.check_mode:
        pending = iter(to_upgrade)
        results = [result if result is not None else would_upgrade(next(pending), version) for _, result in planned]
    elif to_upgrade:
        upgrade = run_vyrctl(module, upgrade_args(params['image'], to_upgrade, params['jobs'], params['form']),
                             stream=True)
        cmds.append(upgrade.cmd)
        rc = upgrade.rc
        results = firmware_results(planned, upgrade.docs, version, upgrade.rc)
    else:
        results = [result for _, result in planned]

    changed, failure = fleet_verdict(results)
    if failure:
        module.fail_json(msg=failure, changed=changed, modules=results, rc=rc, cmd=cmds)
    upgraded = sum(1 for r in results if r['changed'])
    module.exit_json(changed=changed, modules=results, rc=rc, cmd=cmds,
                     msg='%d of %d module(s) %s' % (upgraded, len(results),
                                                     'would be upgraded' if module.check_mode else 'upgraded'))


if __name__ == '__main__':
    main()
