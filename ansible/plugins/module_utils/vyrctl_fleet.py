# -*- coding: utf-8 -*-
# Pure mapping from vyrctl's JSON documents to the per-module results of the firmware, backup and
# restore modules. Nothing here runs vyrctl or touches the network, so the unit tests call it with
# literal documents.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os
import re

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import (
    failure_summary,
    fleet_result,
    format_mac,
)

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


# ---- firmware ----------------------------------------------------------------------------------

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


# ---- backup and restore ------------------------------------------------------------------------

PASSWORD_NOTE = ("; The module's password (sealed for the site host's user) was left out: "
                 "a restore keeps the module's own password.")


def strip_password(text):
    """A backup file without its sealed password and without the header's words about it.

    vyrctl seals the password with a key that never leaves the site host; the controller's copy
    holds no credential at all, and (the seal being new on each backup) stays byte-identical while
    the module's settings do not change.
    """
    lines, section = [], ''
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith('['):
            section = stripped.strip('[]').strip().lower()
        key = stripped.split('=', 1)[0].strip().lower() if '=' in stripped else ''
        if section == 'base' and key == 'password':
            continue
        if stripped.startswith(';') and 'password' in stripped.lower():
            continue
        lines.append(line)
    if lines and lines[0].startswith(';'):
        lines.insert(1, PASSWORD_NOTE)
    else:
        lines.insert(0, PASSWORD_NOTE)
    return '\n'.join(lines) + '\n'


def backup_file_name(mac):
    """The file name vyrctl gives a module's backup (and that restore --from reads): 027701010000.ini."""
    return mac_digits(mac) + '.ini'


def backup_path(dest, inventory_hostname, mac):
    """Where a module's backup lives on the controller: DEST/<site host>/<MAC>.ini."""
    return os.path.join(dest, inventory_hostname, backup_file_name(mac))


def backup_change(old_text, new_text):
    """'created' (no file yet), 'changed' (content differs) or 'unchanged'."""
    if old_text is None:
        return 'created'
    return 'unchanged' if old_text == new_text else 'changed'


def backup_results(doc, read_text):
    """A fleet backup document -> results carrying each file's content, its password left out.

    read_text(path) returns the text of a file vyrctl wrote (on the site host)."""
    results = []
    for entry in doc.get('modules', []):
        result = fleet_result(entry)
        result.pop('reason', None)  # "written to <temporary folder>": of no use to anyone
        module = entry.get('module') or {}
        result['firmware_version'] = module.get('firmwareVersion') if module.get('ip') else None
        if not result['failed']:
            if entry.get('file'):
                result['content'] = strip_password(read_text(entry['file']))
            else:
                result.update(failed=True, msg='vyrctl named no backup file')
        results.append(result)
    return sorted(results, key=lambda r: r['mac'])


def field_name(name, port=None):
    """A field as vyrctl set names it, as the settings module reports changes: a port field
    carries its port's digit (BaudRate of port 0 -> BaudRate0)."""
    return name if port is None else '%s%d' % (name, port)


def change_item(change):
    """vyrctl's change {field, port?, before, after} -> {field (set's name), before, after}."""
    return dict(field=field_name(change.get('field'), change.get('port')), before=change.get('before'),
                after=change.get('after'))


def restore_results(doc):
    """A fleet restore document -> results: changed when a block was sent (outcome "changed")."""
    results = []
    for entry in doc.get('modules', []):
        result = fleet_result(entry)
        result['changes'] = [change_item(c) for c in entry.get('changes', [])]
        result['changed'] = not result['failed'] and entry.get('outcome') == 'changed'
        results.append(result)
    return results


def reset_failures(docs, macs):
    """Why each of the reset modules (MAC digits) failed: {MAC digits: message}, empty when all
    restarted. vyrctl reset prints a fleet document for several modules, the single "reset"
    document (or an error document) for one."""
    doc = docs[-1] if docs else {}
    if doc.get('document') == 'reset' and 'modules' in doc:
        failures = {}
        for entry in doc['modules']:
            result = fleet_result(entry)
            if result['failed']:
                failures[mac_digits(result['mac'])] = result['msg']
        reported = set(mac_digits((e.get('module') or {}).get('mac')) for e in doc['modules'])
        failures.update((m, 'vyrctl reported nothing about it') for m in macs if m not in reported)
        return failures
    if doc.get('document') == 'reset' and len(macs) == 1:
        return {}
    message = (doc.get('error') or {}).get('message') or 'vyrctl printed no reset document'
    return dict((m, message) for m in macs)


def ini_values(text):
    """{(section, key): value} of an INI text; comments and blank lines ignored."""
    values, section = {}, ''
    for line in text.splitlines():
        stripped = line.strip()
        if not stripped or stripped[0] in ';#':
            continue
        if stripped.startswith('[') and stripped.endswith(']'):
            section = stripped[1:-1].strip()
            continue
        if '=' in stripped:
            key, value = stripped.split('=', 1)
            values[(section, key.strip())] = value.strip()
    return values


PORT_SECTION = re.compile(r'^Port(\d)$')


def ini_change(section, key, before, after):
    """A difference between two backup files, named as vyrctl set names the field. The files name
    port fields with their digit (BaudRate0 in [Port0]), except TCPSvrCount and TCPStyle."""
    match = PORT_SECTION.match(section)
    if match and not key.endswith(match.group(1)):
        key = field_name(key, int(match.group(1)))
    return dict(field=key, before=before, after=after)


def restore_preview(wanted_text, current_text):
    """Check mode: the fields a restore of wanted_text would change on a module whose backup of
    now is current_text. Keys the wanted file lacks keep the module's value, and the password
    (sealed anew on every backup) is never compared."""
    wanted, current = ini_values(wanted_text), ini_values(current_text)
    changes = []
    for (section, key), value in wanted.items():
        if section.lower() == 'base' and key.lower() == 'password':
            continue
        before = current.get((section, key))
        if before != value:
            changes.append(ini_change(section, key, before, value))
    return changes


def preview_results(backup_doc, wanted, read_text):
    """Check mode of a restore: a fleet backup document of the modules as they are now, compared with
    the wanted files' texts ({MAC digits: text}) -> results with outcome "would change" or
    "unchanged" and the changes a restore would make."""
    results = []
    for result in backup_results(backup_doc, read_text):
        result.pop('firmware_version', None)
        current = result.pop('content', None)
        if current is not None:
            changes = restore_preview(wanted.get(mac_digits(result['mac']), ''), current)
            result.update(outcome='would change' if changes else 'unchanged', changed=bool(changes), changes=changes)
        results.append(result)
    return results


def changes_diff(mac, changes):
    """Ansible's diff of one module: before and after as 'field: value' lines."""
    return dict(before_header=format_mac(mac), after_header=format_mac(mac),
                before=''.join('%s: %s\n' % (c['field'], c['before']) for c in changes),
                after=''.join('%s: %s\n' % (c['field'], c['after']) for c in changes))
