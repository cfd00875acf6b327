# -*- coding: utf-8 -*-
# The restore module's controller side: copies SRC/<inventory_hostname>/<MAC>.ini (all, or those of
# `macs`) into a temporary folder on the site host, runs the module on it, removes the folder.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

from ansible.plugins.action import ActionBase

from ansible_collections.vyrconfig.sx1900.plugins.module_utils.vyrctl_backup_files import local_backups


class ActionModule(ActionBase):
    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        task_vars = task_vars or {}
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        src = args.pop('src', None) or 'backups'
        try:
            if not args.get('site_dir'):
                if not os.path.isabs(src):
                    src = self._loader.path_dwim(src)
                host = task_vars.get('inventory_hostname') or self._play_context.remote_addr
                folder = os.path.join(src, host)
                macs = args.get('macs') or []
                if isinstance(macs, str):  # k=v arguments: the module's own option parsing splits them later
                    macs = [m.strip() for m in macs.split(',') if m.strip()]
                files = local_backups(folder, macs)
                if not files and not macs:
                    return dict(result, failed=True, changed=False, modules=[],
                                msg='no backup files named by MAC (027701010000.ini) in %s' % folder)
                tmpdir = self._connection._shell.tmpdir
                remote_dir = self._connection._shell.join_path(tmpdir, 'backups')
                made = self._low_level_execute_command('mkdir -m 0700 %s' % self._connection._shell.quote(remote_dir))
                if made['rc'] != 0:
                    return dict(result, failed=True, changed=False, modules=[],
                                msg='cannot make %s on the site host: %s' % (remote_dir, made['stderr'].strip()))
                remote_files = [remote_dir]
                for name, path in sorted(files.items()):
                    remote = self._connection._shell.join_path(remote_dir, name)
                    self._transfer_file(path, remote)
                    remote_files.append(remote)
                self._fixup_perms2([tmpdir] + remote_files)
                args['site_dir'] = remote_dir
            result.update(self._execute_module(module_args=args, task_vars=task_vars))
            return result
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
