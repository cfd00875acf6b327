# -*- coding: utf-8 -*-
# The firmware module's mapping: which modules of a search get the image, and the upgrade stream
# (JSON Lines) turned into per-module results. Nothing here runs vyrctl.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import fleet_result, format_mac
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import mac_digits, module_failed


def plan_upgrade(search_doc, version, macs=None):
    """Which modules of a search document get the image.

    Returns (to_upgrade, planned): to_upgrade the search's module objects whose firmware is below
    `version`; planned one (MAC digits, result) pair per chosen module, in the order chosen (the
    given macs, else by MAC), the result None for a module to upgrade (the stream tells),
    else its skipped or failed result.
    """
    found = {}
    for module in search_doc.get('modules', []):
        found.setdefault(mac_digits(module.get('mac')), module)
    # The search's order is the order the replies arrived: by MAC, the report reads the same each run.
    chosen = [mac_digits(mac) or mac for mac in macs] if macs else sorted(found)
    to_upgrade, planned = [], []
    for key in chosen:
        module = found.get(key)
        if module is None:
            planned.append((key, module_failed(key, '', 'did not answer the search; nothing was sent',
                                               old_version=None, new_version=None)))
            continue
        current = module.get('firmwareVersion')
        if isinstance(current, int) and current >= version:
            planned.append((key, dict(mac=format_mac(key), ip=module.get('ip', ''), name=module.get('name', ''),
                                      old_version=current, new_version=current, outcome='skipped',
                                      changed=False, failed=False,
                                      reason='firmware %d is not below %d' % (current, version))))
        else:
            to_upgrade.append(module)
            planned.append((key, None))
    return to_upgrade, planned


def would_upgrade(module, version):
    """The check-mode result of a module that a real run would upgrade."""
    return dict(mac=format_mac(module.get('mac')), ip=module.get('ip', ''), name=module.get('name', ''),
                old_version=module.get('firmwareVersion'), new_version=None, outcome='would upgrade',
                changed=True, failed=False,
                reason='firmware %s is below %d' % (module.get('firmwareVersion'), version))


def upgrade_result(entry, version):
    """One result object of the upgrade stream (a "result" event, or an item of "end") -> ours."""
    result = fleet_result(entry)
    result.update(old_version=entry.get('oldVersion'), new_version=entry.get('newVersion'),
                  changed=entry.get('outcome') == 'upgraded')
    if entry.get('image'):
        result['image'] = entry['image']
    new_version = result['new_version']
    if not result['failed'] and result['changed'] and isinstance(new_version, int) and new_version < version:
        # A second run would upgrade it again: the image does not bring the wanted version.
        result['failed'] = True
        result['msg'] = ('upgraded, but it reports firmware %d, below the wanted %d: does the image hold that '
                         'version?' % (new_version, version))
    return result


def stream_results(docs):
    """The per-module result objects of an upgrade stream by MAC digits (the "end" line wins), and
    the message of an error document (vyrctl refused before any module: a bad image, ...)."""
    by_mac, error = {}, None
    for doc in docs:
        if doc.get('document') == 'error':
            error = (doc.get('error') or {}).get('message') or 'vyrctl failed'
        elif doc.get('event') == 'result':
            entry = doc.get('result') or {}
            by_mac[mac_digits((entry.get('module') or {}).get('mac'))] = entry
        elif doc.get('event') == 'end':
            for entry in doc.get('modules', []):
                by_mac[mac_digits((entry.get('module') or {}).get('mac'))] = entry
    return by_mac, error


def firmware_results(planned, docs, version, rc):
    """The plan merged with the stream: every chosen module once, in the order chosen."""
    by_mac, error = stream_results(docs)
    results = []
    for key, result in planned:
        if result is not None:
            results.append(result)
        elif key in by_mac:
            results.append(upgrade_result(by_mac[key], version))
        else:
            msg = error or 'vyrctl ended (exit code %s) without a result for this module' % rc
            results.append(module_failed(key, '', msg, old_version=None, new_version=None, rc=rc))
    return results
