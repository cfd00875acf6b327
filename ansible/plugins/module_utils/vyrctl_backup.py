# -*- coding: utf-8 -*-
# The backup and restore modules' mapping: vyrctl's backup files (password left out on the way to
# the controller), their paths there, the fleet backup/restore/reset documents to per-module
# results, and check mode's key-by-key comparison of two backup files. Nothing here runs vyrctl.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os
import re

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl import fleet_result, format_mac
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import mac_digits

# vyrctl writes a backup's values in the modules' code page (a name in Chinese is GBK), and restore
# reads them so: the files are read and written in it, never as UTF-8, so they stay byte for byte.
BACKUP_ENCODING = 'gbk'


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
                try:
                    result['content'] = strip_password(read_text(entry['file']))
                except (IOError, OSError, ValueError) as error:
                    result.update(failed=True, msg='cannot read the backup vyrctl wrote: %s' % error)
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


def fleet_entries(docs, name, macs):
    """The per-module entries of a command run on macs (MAC digits), whatever vyrctl printed: the
    fleet document for several modules, the command's own document for one, an error document when
    it failed before any module. A module it said nothing about gets a failed entry."""
    doc = docs[-1] if docs else {}
    entries, error = [], doc.get('error') or {}
    message = error.get('message') or 'vyrctl printed no %s document' % name
    if doc.get('document') == name and 'modules' in doc:
        entries, message = list(doc['modules']), 'vyrctl reported nothing about it'
    elif doc.get('document') == name and 'module' in doc and len(macs) == 1:
        entries = [dict(doc, outcome='done', exitCode=0)]
    code = error.get('exitCode', 1)
    reported = set(mac_digits((e.get('module') or {}).get('mac')) for e in entries)
    entries += [dict(module=dict(mac=m), outcome='failed', exitCode=code, error=dict(exitCode=code, message=message))
                for m in macs if m not in reported]
    return entries


def reset_failures(docs, macs):
    """Why each of the reset modules (MAC digits) failed: {MAC digits: message}, empty when all
    restarted."""
    results = [fleet_result(entry) for entry in fleet_entries(docs, 'reset', macs)]
    return dict((mac_digits(r['mac']), r['msg']) for r in results if r['failed'])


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
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] and value[0] in '"\'':
                value = value[1:-1]  # vyrctl quotes a value with spaces at either end
            values[(section, key.strip())] = value
    return values


PORT_SECTION = re.compile(r'^Port(\d)$')


def ini_change(section, key, before, after):
    """A difference between two backup files, named as vyrctl set names the field. The files name
    port fields with their digit (BaudRate0 in [Port0]), except TCPSvrCount and TCPStyle."""
    match = PORT_SECTION.match(section)
    if match and not key.endswith(match.group(1)):
        key = field_name(key, int(match.group(1)))
    return dict(field=key, before=before, after=after)


# The port fields that a backup file names without the port's digit (the section says it).
PORT_KEYS_WITHOUT_DIGIT = ('TCPSvrCount', 'TCPStyle')


def value_text(value):
    """A value of vyrctl's settings object as a backup file writes it."""
    if isinstance(value, bool):
        return '1' if value else '0'
    return None if value is None else '%s' % value


def settings_values(settings):
    """vyrctl's settings object -> {(section, key): text}, keyed as a backup file is."""
    values = {}
    for key, value in (settings.get('base') or {}).items():
        values[('Base', key)] = value_text(value)
    for port in settings.get('ports') or []:
        number = port.get('port')
        for key, value in port.items():
            if key != 'port':
                ini_key = key if key in PORT_KEYS_WITHOUT_DIGIT else field_name(key, number)
                values[('Port%d' % number, ini_key)] = value_text(value)
    return values


def restore_preview(wanted_text, current):
    """Check mode: the fields a restore of wanted_text would change on a module whose running
    settings are current ({(section, key): text}). Keys the file lacks keep the module's value;
    the password (never shown by vyrctl, left out of the controller's files) is not compared."""
    changes = []
    for (section, key), value in ini_values(wanted_text).items():
        if section.lower() == 'base' and key.lower() == 'password':
            continue
        before = current.get((section, key))
        if before != value:
            changes.append(ini_change(section, key, before, value))
    return changes


def preview_results(entries, wanted):
    """Check mode of a restore: the entries of a read of the running settings (fleet_entries of
    `vyrctl read MAC... --temporary`) and the wanted files' texts ({MAC digits: text}) -> results
    with outcome "would change" or "unchanged" and the changes a restore would make."""
    results = []
    for entry in entries:
        result = fleet_result(entry)
        result.pop('reason', None)
        if not result['failed']:
            current = settings_values(entry.get('settings') or {})
            changes = restore_preview(wanted.get(mac_digits(result['mac']), ''), current)
            result.update(outcome='would change' if changes else 'unchanged', changed=bool(changes))
        else:
            changes = []
        result['changes'] = changes
        results.append(result)
    return results


def changes_diff(mac, changes):
    """Ansible's diff of one module: before and after as 'field: value' lines."""
    return dict(before_header=format_mac(mac), after_header=format_mac(mac),
                before=''.join('%s: %s\n' % (c['field'], c['before']) for c in changes),
                after=''.join('%s: %s\n' % (c['field'], c['after']) for c in changes))
