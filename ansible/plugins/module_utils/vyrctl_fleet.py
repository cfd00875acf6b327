# -*- coding: utf-8 -*-
# What the firmware, backup and restore modules share: MACs as vyrctl names files and modules, and
# the task's verdict over per-module results. Their mappings are in vyrctl_firmware.py and
# vyrctl_backup.py; nothing here runs vyrctl, so the unit tests call it with literal documents.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import failure_summary, format_mac

HEX_MAC = re.compile(r'^[0-9A-Fa-f]{12}$')


def mac_digits(text):
    """'02 77 01 01 00 00', '02:77:01:01:00:00' or '027701010000' -> '027701010000'; '' when no MAC."""
    digits = re.sub(r'[ :-]', '', (text or '').strip())
    return digits.upper() if HEX_MAC.match(digits) else ''


def module_failed(mac, ip, msg, **extra):
    """A module's failed result when vyrctl gave none for it (never found, the run ended early)."""
    result = dict(mac=format_mac(mac), ip=ip or '', outcome='failed', changed=False, failed=True, msg=msg)
    result.update(extra)
    return result


def fleet_verdict(results, run=None):
    """The task's verdict over the per-module results: (changed, failure message or None)."""
    return any(r.get('changed') for r in results), failure_summary(results, run)
