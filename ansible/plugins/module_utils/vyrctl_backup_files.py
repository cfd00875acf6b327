# -*- coding: utf-8 -*-
# The backups on the controller, DEST/<inventory_hostname>/<MAC>.ini: which files a restore copies,
# reading one, and writing one whole. Used by the backup and restore action plugins (controller side).

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import io
import os
import tempfile

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup import BACKUP_ENCODING, backup_file_name
from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_fleet import mac_digits


def local_backups(folder, macs):
    """The controller's backup files to copy: {file name: path}; a MAC of macs without a file is
    left for the module to report."""
    if not os.path.isdir(folder):
        return {}
    names = [backup_file_name(m) for m in macs if mac_digits(m)] if macs else sorted(os.listdir(folder))
    return dict((name, os.path.join(folder, name)) for name in names
                if name.endswith('.ini') and mac_digits(name[:-4]) and os.path.isfile(os.path.join(folder, name)))


def read_existing(path):
    """The text of the controller's file, None when there is none (a file vyrctl could not have
    written, edited in another encoding, reads with replacements: it differs, so it is rewritten)."""
    try:
        with io.open(path, encoding=BACKUP_ENCODING, errors='replace') as handle:
            return handle.read()
    except (IOError, OSError):
        return None


def write_atomically(path, text):
    """The new file replaces the old one whole; private, like vyrctl's own backups."""
    folder = os.path.dirname(path)
    if not os.path.isdir(folder):
        os.makedirs(folder, 0o700)
    handle, temp = tempfile.mkstemp(dir=folder, prefix='.vyr-backup-')
    try:
        with os.fdopen(handle, 'w', encoding=BACKUP_ENCODING) as out:
            out.write(text)
        os.chmod(temp, 0o600)
        os.rename(temp, path)
    except BaseException:
        os.unlink(temp)
        raise
